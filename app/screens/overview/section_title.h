// The small bold label over a section ("Latest", a day's title).
#pragma once

#include "ui/palette.h"

#include <QFont>
#include <QString>

class QPainter;
class QRectF;

namespace zephlow {

struct PaintContext;

struct SectionTitleStyle {
    qreal fontSize = 11;
    QFont::Weight weight = QFont::DemiBold;
};

struct SectionTitle {
    using Style = SectionTitleStyle;

    QString text;

    [[nodiscard]] static QFont font(const Style &st = {});
    [[nodiscard]] qreal width(const Style &st = {}) const;
    [[nodiscard]] static qreal height(const Style &st = {});
    // In the secondary colour, left-aligned and centred vertically in r.
    void paint(QPainter &p, const QRectF &r, const PaintContext &ctx, const Style &st = {}) const;

    bool operator==(const SectionTitle &) const = default;
};

} // namespace zephlow
