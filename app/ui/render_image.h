// Drawing into images: a widget, or any painter callback, at a pixel density
// and in a paint context of the caller's choosing. Tests, the tray icon's
// frames, share exports, video frames and screenshots all draw through here.
#pragma once

#include "ui/paint_context.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <functional>
#include <optional>

class QPainter;
class QWidget;

namespace zephlow {

using PaintCallback = std::function<void(QPainter &, const PaintContext &)>;

// A transparent image of size points at the context's density, fonts sized
// as on screen. With a background it is filled with that colour instead.
[[nodiscard]] QImage blankImage(QSizeF points, const PaintContext &context,
                                const std::optional<QColor> &background = std::nullopt);

// paint() draws, antialiased, on a blank image of size points.
[[nodiscard]] QImage renderToImage(QSizeF points, const PaintContext &context, const PaintCallback &paint,
                                   const std::optional<QColor> &background = std::nullopt);

// The widget and its children at their current size, in the context's
// scheme whatever the application's; the widget is left as it was.
[[nodiscard]] QImage renderToImage(QWidget &widget, const PaintContext &context,
                                   const std::optional<QColor> &background = std::nullopt);

} // namespace zephlow
