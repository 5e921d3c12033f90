// Every screen the panel can show, one row each: its name for usage events,
// the chrome around it and the factory that makes it. The panel window reads
// only the rows; the screens above it give the factories when main starts.
#pragma once

#include "panel/route.h"

#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace zephlow {

class Store;
struct CustomerDetail;
struct Story;

// What a screen gets: the store, and the panel's navigation.
struct ScreenContext {
    Store &store;
    // Pushes a route (or selects the tab of a tab route).
    std::function<void(const Route &)> go;
    // Goes back one screen.
    std::function<void()> back;
    // The route shown, with its story id.
    Route route;
};

// What a still picture of a screen is made with: the screen's context and
// what the picture shows as already loaded.
struct PictureContext {
    ScreenContext screen;
    // The story a story screen shows; null when none was chosen.
    const Story *story = nullptr;
    // The customer detail a story screen shows.
    const CustomerDetail &detail;
};

struct ScreenChrome {
    bool mainHeader = false;
    bool tabBar = false;
    // Pushed screens scroll within the panel's fixed height; the first-run
    // screen takes its own height.
    bool ownHeight = false;
};

struct ScreenRow {
    Route::Kind kind;
    // The name usage events give when the screen is pushed; empty for tabs,
    // which report the tab instead.
    QString name;
    ScreenChrome chrome;
    // Makes the screen; an empty area while none is given.
    std::function<QWidget *(const ScreenContext &)> make;
    // Makes it as a picture wants it, for the screens where that differs
    // from make; null when it has nothing to show.
    std::function<QWidget *(const PictureContext &)> picture;
};

class ScreenTable
{
public:
    // The rows of every route kind, with empty areas for screens.
    [[nodiscard]] static ScreenTable standard();
    // The table the panel uses; the program fills in its factories at start.
    [[nodiscard]] static ScreenTable &shared();

    [[nodiscard]] const ScreenRow &row(Route::Kind kind) const { return m_rows[size_t(kind)]; }
    // Gives a screen its factory.
    void provide(Route::Kind kind, std::function<QWidget *(const ScreenContext &)> make);
    // Gives a screen its picture variant.
    void providePicture(Route::Kind kind, std::function<QWidget *(const PictureContext &)> picture);
    // A new screen of the route's kind.
    [[nodiscard]] QWidget *make(const ScreenContext &context) const;

private:
    std::array<ScreenRow, Route::kindCount> m_rows;
};

} // namespace zephlow
