// Symbol names of the screens, drawn with glyphs of the Material Icons font.
#pragma once

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <optional>

class QBrush;
class QColor;
class QIcon;
class QPainter;
class QPointF;
class QRectF;

namespace zephlow {

struct Symbols {
    struct Entry {
        const char *name; // the name the screens use
        const char *material; // the Material Icons glyph standing in for it
        char32_t codepoint;
    };

    // Every name the screens use, with its glyph.
    [[nodiscard]] static const QList<Entry> &table();
    [[nodiscard]] static std::optional<char32_t> codepoint(QStringView name);

    // The glyph of a name at a symbol size and weight, centred on center.
    // The size is that of the text the symbol stands in; the weight thickens
    // the one-weight glyphs. An unknown name draws nothing.
    static void draw(QPainter &p, QStringView name, const QPointF &center, qreal size, QFont::Weight weight,
                     const QBrush &brush);
    // The outline draw() fills at regular weight, centred on the origin;
    // empty for an unknown name.
    [[nodiscard]] static QPainterPath outline(QStringView name, qreal size);
    // The square a symbol of that size takes.
    [[nodiscard]] static qreal extent(qreal size);
    // A symbol as the icon of a menu item, sharp on plain and dense screens.
    [[nodiscard]] static QIcon menuIcon(QStringView name, const QColor &color);
    // Any drawing as a menu item's icon, centred on the point it is given.
    [[nodiscard]] static QIcon menuIcon(const std::function<void(QPainter &, const QPointF &)> &draw);
};

} // namespace zephlow
