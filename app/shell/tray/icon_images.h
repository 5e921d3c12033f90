// The tray icon's images: the asterisk, the asterisk with the blue unread dot,
// the warning sign, and every frame of the spin and pop animation. Drawn on
// demand for a scheme and a pixel density, in points.
#pragma once

#include "ui/palette.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zephlow {

// One drawing of the asterisk: turned clockwise by angle degrees and scaled
// about its centre. With a dot it sits on the wide canvas that has room for
// the unread dot, drawn at that fraction of its full size (0: none yet).
struct IconPose {
    qreal angle = 0;
    qreal scale = 1;
    std::optional<qreal> dot;

    friend bool operator==(const IconPose &, const IconPose &) = default;
};

struct MenuIcon {
    // Where things sit on the dotted canvas, y pointing down.
    struct Geometry {
        QSizeF canvas;
        QRectF symbol;
        QRectF dot; // the full-size dot

        friend bool operator==(const Geometry &, const Geometry &) = default;
    };

    struct Colors {
        QColor glyph;
        QColor dotFill;
        QColor dotRim;
    };

    // The square the asterisk takes.
    [[nodiscard]] static QSizeF symbolSize();
    [[nodiscard]] static Geometry geometry(QSizeF symbol = symbolSize());
    // The full dot scaled by d about its own centre.
    [[nodiscard]] static QRectF dotRect(const Geometry &geometry, qreal d);
    [[nodiscard]] static Colors colors(Scheme scheme);
    // The image's size in points.
    [[nodiscard]] static QSizeF size(const IconPose &pose);

    // A new image of the pose; devicePixelRatio pixels per point.
    [[nodiscard]] static QImage render(const IconPose &pose, Scheme scheme, qreal devicePixelRatio = 1);
    [[nodiscard]] static QImage plain(Scheme scheme, qreal devicePixelRatio = 1);
    [[nodiscard]] static QImage dotted(Scheme scheme, qreal devicePixelRatio = 1);
    // The warning sign shown while accounts fail and no figures exist.
    [[nodiscard]] static QImage warning(Scheme scheme, qreal devicePixelRatio = 1);
    // The image with a thin halo of the other tone around all it draws, for
    // hosts that show pixmaps untinted on a bar whose colour the program
    // cannot know: drawn for a light scheme the black glyph gets a light
    // rim that keeps it apart from a dark bar, and the other way round.
    [[nodiscard]] static QImage haloed(const QImage &image, Scheme scheme);
    // The pixels a canvas needs on each side for the halo to go round
    // ink that reaches the canvas's edge.
    [[nodiscard]] static int haloMargin(qreal devicePixelRatio);
    // The halo's colour for a scheme: the opposite tone to the glyph.
    [[nodiscard]] static QColor haloColor(Scheme scheme);

    // The plain asterisk or the warning sign as a symbolic SVG icon on a
    // square of the dotted canvas's height: one path in the text colour, for
    // hosts that tint icons to their panel as a template image is tinted;
    // those that do not show it in the colour the glyph has in scheme.
    [[nodiscard]] static QByteArray symbolicSvg(bool warning, Scheme scheme);
};

} // namespace zephlow
