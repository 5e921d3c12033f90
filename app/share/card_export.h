// The still exports of a card: the finished card at 3000 pixels on its long
// side as PNG, for the clipboard or a file in the Downloads folder, and the
// names exported files carry.
#pragma once

#include "share/share_data.h"
#include "share/share_design.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QClipboard;
class QMimeData;

namespace zephlow {

struct CardExport {
    // Pixels of a still image's long side.
    static constexpr qreal kLongSide = 3000;

    // "Zephlow MRR March 2025 Breakdown 5x4": the month in the user's
    // locale, the design's label and the size's label with "x" for ":".
    [[nodiscard]] static QString fileBase(qint64 month, ShareDesign design, ShareSize size);

    // The finished card at 3000 pixels on its long side; its physical size
    // is the card's size in points.
    [[nodiscard]] static QImage stillImage(ShareDesign design, ShareSize size, const ShareData &data);
    // PNG bytes of an image; empty when it cannot be encoded.
    [[nodiscard]] static QByteArray png(const QImage &image);

    // The user's Downloads folder, made when missing; none when it cannot
    // be made.
    [[nodiscard]] static std::optional<QString> downloadsFolder();
    // Writes the bytes atomically, replacing a file of that name; the
    // error's description when that fails.
    [[nodiscard]] static std::optional<QString> write(const QByteArray &bytes, const QString &path);

    // TIFF bytes of an image; empty when the image plugins cannot write it.
    [[nodiscard]] static QByteArray tiff(const QImage &image);
    // One clipboard item with the PNG first, then the TIFF when there is one.
    [[nodiscard]] static QMimeData *clipboardData(const QByteArray &png, const QByteArray &tiff);
};

} // namespace zephlow
