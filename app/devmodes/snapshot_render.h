// Pictures of the panel's screens for the screenshot mode: a screen is built as the panel shows it, given
// time to settle, then drawn offscreen or photographed as a window on the X11 display.
#pragma once

#include "core/story.h"
#include "devmodes/snapshot_plan.h"
#include "ui/palette.h"

#include <QImage>
#include <chrono>
#include <memory>
#include <optional>

class QWidget;

namespace zephlow {

class ScreenTable;
class Store;

struct SnapshotRenderStyle {
    int width = 400; // the panel's width in points
    qreal pixelRatio = 2; // offscreen pictures, as on a high-density screen
    int settleTurns = 3; // turns of the event loop before a picture
    std::chrono::milliseconds turn { 250 };
    std::chrono::milliseconds onScreen { 900 }; // a live window's wait before the grab
    QPoint liveOffset { 80, 20 }; // from the top left of the screen's free area
    QRect noScreen { 0, 0, 1440, 900 }; // the free area assumed without a screen
};

struct SnapshotRender {
    using Style = SnapshotRenderStyle;

    // What a screen needs besides its store: the chosen story and the
    // customer detail it shows as loaded.
    struct Extras {
        std::optional<Story> story;
        CustomerDetail detail;
    };

    // The shot's screen from the table's factory (its picture variant where
    // the row has one), in the panel frame with the chrome of its row, or
    // alone at the panel's width and its own height; null when the table has
    // no such screen (or no story to show). Its scheme is forced on it.
    [[nodiscard]] static std::unique_ptr<QWidget> build(const ScreenTable &table, const SnapshotShot &shot,
        Store &store, const Extras &extras, Scheme scheme);
    // Lets the widget settle off every screen, then draws it at the style's
    // pixel ratio.
    [[nodiscard]] static QImage offscreen(QWidget &root, Scheme scheme, const Style &st = {});
    // Shows the widget as a frameless window over the others, lets it settle
    // and grabs the window from the display; null when the display gives no
    // picture.
    [[nodiscard]] static QImage live(QWidget &root, const Style &st = {});
};

} // namespace zephlow
