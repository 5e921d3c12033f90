// The one easing curve of the kit's animations: a damped spring released
// at rest from 0 toward 1.
#pragma once

#include <QRectF>
#include <QtGlobal>

namespace zephlow {

struct Spring {
    qreal response = 0.28; // seconds per undamped oscillation
    qreal dampingFraction = 0.85; // 1 is critically damped, below 1 overshoots a little

    // How far the value has come after t seconds: 0 at the start (and
    // before it), settling on 1, slightly past 1 on the way when underdamped.
    [[nodiscard]] qreal progress(qreal seconds) const;
    // When the remaining swing is below tolerance for good; an animation can
    // end there and snap to 1.
    [[nodiscard]] qreal settleTime(qreal tolerance = 0.001) const;

    // A rectangle moved and resized from one frame to another by progress.
    [[nodiscard]] static QRectF interpolate(const QRectF &from, const QRectF &to, qreal progress);
};

} // namespace zephlow
