#include "ui/spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zephlow {

namespace {

qreal naturalFrequency(const Spring &s)
{
    return 2 * std::numbers::pi / std::max<qreal>(s.response, 1e-6);
}

} // namespace

qreal Spring::progress(qreal t) const
{
    if (t <= 0)
        return 0;
    const qreal w0 = naturalFrequency(*this);
    const qreal zeta = std::max<qreal>(dampingFraction, 0);
    if (zeta >= 1) {
        // Critically and over-damped springs are drawn critically damped:
        // the fastest approach that never passes the target.
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    }
    const qreal wd = w0 * std::sqrt(1 - zeta * zeta);
    const qreal decay = std::exp(-zeta * w0 * t);
    return 1 - decay * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
}

qreal Spring::settleTime(qreal tolerance) const
{
    const qreal w0 = naturalFrequency(*this);
    const qreal zeta = std::clamp<qreal>(dampingFraction, 0.01, 1);
    if (zeta >= 1) {
        // (1 + w0 t) e^(-w0 t) falls below tolerance; step until it does.
        qreal t = 0;
        while ((1 + w0 * t) * std::exp(-w0 * t) > tolerance)
            t += 0.001;
        return t;
    }
    // The swing stays within its envelope e^(-zeta w0 t) / sqrt(1 - zeta^2).
    return std::log(1 / (tolerance * std::sqrt(1 - zeta * zeta))) / (zeta * w0);
}

QRectF Spring::interpolate(const QRectF &from, const QRectF &to, qreal p)
{
    const auto mix = [p](qreal a, qreal b) { return a + (b - a) * p; };
    const QPointF c(mix(from.center().x(), to.center().x()), mix(from.center().y(), to.center().y()));
    const QSizeF size(mix(from.width(), to.width()), mix(from.height(), to.height()));
    return {c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height()};
}

} // namespace zephlow
