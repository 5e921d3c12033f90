#include "share/card_export.h"

#include "core/atomic_file.h"
#include "core/background_work.h"
#include "share/share_canvas.h"
#include "ui/fmt.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QMimeData>
#include <QStandardPaths>

namespace zephlow {

namespace {

constexpr qreal kPointsPerInch = 72;
constexpr qreal kInchesPerMeter = 1 / 0.0254;

// Not begun once the work is stopped. An encoder is never stopped half way:
// the image plug-ins leave it by a long jump, past the destructors of what
// they made meanwhile.
QByteArray encoded(const QImage &image, const char *format)
{
    if (WorkStop::stopped())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

QString CardExport::fileBase(qint64 month, ShareDesign design, ShareSize size)
{
    QString label = ShareSizes::label(size);
    label.replace(u':', u'x');
    return QStringLiteral("Zephlow MRR ") + Fmt::monthYear(month) + u' ' + ShareDesigns::title(design)
        + u' ' + label;
}

QImage CardExport::stillImage(ShareDesign design, ShareSize size, const ShareData &data)
{
    const qreal scale = ShareCanvas::scaleFor(size, kLongSide);
    if (WorkStop::stopped())
        return {};
    QImage image = ShareCanvas::render(ShareCanvas::layout(design, size, data), scale, 1);
    // A card drawn while its work was stopped may lack its blurs.
    if (image.isNull() || WorkStop::stopped())
        return {};
    // So that viewers show it at the card's size in points.
    const int dotsPerMeter = qRound(scale * kPointsPerInch * kInchesPerMeter);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.setDevicePixelRatio(1);
    return image;
}

QByteArray CardExport::png(const QImage &image)
{
    return image.isNull() ? QByteArray() : encoded(image, "png");
}

std::optional<QString> CardExport::downloadsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

std::optional<QString> CardExport::write(const QByteArray &bytes, const QString &path)
{
    return AtomicFile::write(path, bytes, AtomicFile::Access::user);
}

QByteArray CardExport::tiff(const QImage &image)
{
    if (image.isNull() || !QImageWriter::supportedImageFormats().contains("tiff"))
        return {};
    return encoded(image, "tiff");
}

QMimeData *CardExport::clipboardData(const QByteArray &png, const QByteArray &tiff)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    if (!tiff.isEmpty())
        data->setData(QStringLiteral("image/tiff"), tiff);
    return data;
}

} // namespace zephlow
