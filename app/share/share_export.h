// The card as a five-second MP4 video: the card's animation from its start
// state to the finished card, then held. Used by the share tab and the
// screenshot mode.
#pragma once

#include "share/share_data.h"
#include "share/share_design.h"

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <optional>

namespace zephlow::ShareExport {

inline constexpr int kVideoFrames = 150, kVideoFps = 30;

// Even frame size of a card size's video: 3000 px on the long side, each
// side 2 × round(side·s / 2).
[[nodiscard]] QSize videoFrameSize(ShareSize size);
// Animation progress of frame f (0..149): 0 below 15, then min(1, (f − 15) / 75).
[[nodiscard]] qreal videoProgress(int frame);

// Writes the card's 5-second MP4 to path, replacing a file there. The video
// is made in a temporary file in the same folder and renamed on success, so
// a failed export leaves no partial file under path (and an earlier file
// there untouched). Frames are painted and encoded on a worker thread; the
// calling thread, which must be the application's main thread, stays free.
// Gives nothing on success, or the error's description: "the video encoder
// didn't start" when the encoder itself could not start, else the file's or
// the encoder's error text. A folder in the file's place is told before
// anything is encoded.
[[nodiscard]] QCoro::Task<std::optional<QString>> video(
    ShareDesign design, ShareSize size, ShareData data, QString path);

namespace detail {

// The same at another long side, so tests and benchmarks can make smaller
// videos through the same road.
[[nodiscard]] QSize videoFrameSize(ShareSize size, int longSide);
[[nodiscard]] QCoro::Task<std::optional<QString>> video(
    ShareDesign design, ShareSize size, ShareData data, QString path, int longSide);
// Stops the exports under way and waits for their threads; their temporary
// files are removed and their callers never resume. Runs by itself when the
// application quits.
void stopAll();

} // namespace detail

} // namespace zephlow::ShareExport
