// The screenshot mode: every screen of the panel in the light and the dark
// scheme, the share cards and, on request, the card video, written into one
// folder from sample stores. It needs no display (unless live), no key store
// and no network, and its stores keep what they save in a scratch settings
// file of their own, so the user's settings and caches stay as they are.
#pragma once

#include "devmodes/snapshot_plan.h"
#include "devmodes/snapshot_render.h"
#include "store/store.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

namespace zephlow {

class ScreenTable;

struct Snapshot {
    struct Options {
        QString dir;
        // The demo account instead of the two preview accounts.
        bool demo = false;
        // Photograph windows on the display instead of drawing offscreen.
        bool live = false;
        // Also write the card video.
        bool video = false;

        bool operator==(const Options &) const = default;
    };

    struct Parts {
        // The settings every sample store reads and writes.
        std::shared_ptr<Settings> settings;
        Store::Clock clock;
        std::FILE *out = stdout;
        std::FILE *err = stderr;
        SnapshotRender::Style style;
    };

    // "--snapshot" followed by a folder, with "--demo" and "--live" anywhere
    // (whole and with case); none without a folder after the switch. The
    // video is asked for by the environment variable ZEPHLOW_SNAPSHOT_VIDEO,
    // set to anything.
    [[nodiscard]] static std::optional<Options> options(const QStringList &arguments, bool videoVariable);
    // Why live pictures cannot be taken here, or none: they need an X11
    // display (XWayland under Wayland).
    [[nodiscard]] static std::optional<QString> liveUnavailable(bool hasX11Display, bool hasWayland);

    // Writes every picture into the folder, which must exist, listing on out
    // each screen's picture written, one path a line, and then a failed
    // video as "video: " and why. Gives 0, or 1 when a file could not be
    // written (a picture's said on err). Needs the application object. No
    // customer's picture is fetched from then on: the screens draw initials.
    [[nodiscard]] static int run(const Options &options, const ScreenTable &table, Parts parts);

    // The whole mode as the program runs it: the folder made and checked, the
    // display chosen, the application made, and the sample stores' settings
    // seeded from a copy of the user's.
    [[nodiscard]] static int main(int argc, char **argv, const Options &options);
};

} // namespace zephlow
