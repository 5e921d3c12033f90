// What every painter takes besides the painter: the scheme, the pixel density
// and, where an animation drives the drawing, its progress. Painters read
// colours through it instead of asking the application, so an offscreen
// render (a dark card while the app is light) needs no global switch.
#pragma once

#include "ui/palette.h"

#include <optional>

class QWidget;

namespace zephlow {

struct PaintContext {
    Scheme scheme = Scheme::light;
    qreal devicePixelRatio = 1;
    // 0 to 1; 1 is the finished state, which is also what still pictures show.
    qreal progress = 1;

    [[nodiscard]] QColor color(const ThemeColor &c) const { return c.at(scheme); }
    [[nodiscard]] QColor color(const ThemeColor &c, qreal opacity) const { return c.at(scheme, opacity); }

    // The context a widget paints in: the scheme forced on it or on one of
    // its ancestors (an offscreen render), else the application's.
    [[nodiscard]] static PaintContext of(const QWidget *widget);
    // Forces a scheme on a widget and everything inside it; none lets it
    // follow the application again.
    static void force(QWidget *widget, std::optional<Scheme> scheme);
    // The scheme forced on this widget itself, if any.
    [[nodiscard]] static std::optional<Scheme> forced(const QWidget *widget);

    bool operator==(const PaintContext &) const = default;
};

} // namespace zephlow
