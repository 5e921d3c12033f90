/*
 * Encodes pictures to H.264 and muxes them into an MP4 that is written through a QIODevice. Calls
 * go in the order start, append or appendAgain as often as needed, then finish. Each picture is
 * converted into one reused YUV frame, sent to the encoder, and any packets that are ready go on
 * to the muxer, whose output comes back through the write and seek callbacks. A device failure is
 * remembered as text on the way, so that the step that fails can report it in place of FFmpeg's
 * own message.
 */
#include "share/mp4_writer.h"

#include <QIODevice>
#include <QImage>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zephlow {

namespace {

// One mebibyte, so that the muxer's many small writes reach the device in large pieces.
constexpr int kIoBufferSize = 1 << 20;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const uint8_t *;
#else
using WrittenBytes = uint8_t *;
#endif

} // namespace

// Bridges FFmpeg's C callbacks to the writer. The opaque pointer is the one handed to
// avio_alloc_context in start, so the writer must stay at its address while the context exists.
struct Mp4WriterIo {
    static int write(void *opaque, WrittenBytes data, int size)
    {
        return static_cast<Mp4Writer *>(opaque)->writeBytes(data, size);
    }
    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        return static_cast<Mp4Writer *>(opaque)->seekTo(offset, whence);
    }
};

// Only a reference is kept, so the device has to outlive every call that writes.
Mp4Writer::Mp4Writer(QIODevice &device)
    : m_device(device)
{
}

Mp4Writer::~Mp4Writer()
{
    // The codec first: freeing it ends the encoder's own threads.
    avcodec_free_context(&m_codec);
    sws_freeContext(m_convert);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    // Frees the stream along with the context, so m_stream needs no call of its own.
    avformat_free_context(m_format);
    // The buffer is reached through the context because libavformat may have replaced the one
    // allocated in start. The check is needed as start can fail before there is a context, while
    // the other calls here accept null.
    if (m_io)
        av_freep(&m_io->buffer);
    avio_context_free(&m_io);
}

QString Mp4Writer::notStarted()
{
    return QStringLiteral("the video encoder didn't start");
}

// Call it once per writer. On an early return, whatever was already allocated stays in the members
// for the destructor to free.
std::optional<QString> Mp4Writer::start(const Mp4Settings &settings)
{
    // The application prints nothing; failures come back as text.
    av_log_set_level(AV_LOG_QUIET);

    const QSize size = settings.frame;
    // The 4:2:0 format stores colour at half size both ways, so 1080 by 1350 works and 1081 by
    // 1350 is refused.
    if (size.isEmpty() || size.width() % 2 || size.height() % 2)
        return notStarted();
    const AVCodec *encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder || avformat_alloc_output_context2(&m_format, nullptr, "mp4", nullptr) < 0)
        return notStarted();

    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (!buffer)
        return notStarted();
    // From here the context holds the buffer, so it is freed by hand only when this call fails.
    // The seek callback lets the muxer go back and fill in sizes it learns later.
    m_io = avio_alloc_context(
        buffer, kIoBufferSize, 1, this, nullptr, &Mp4WriterIo::write, &Mp4WriterIo::seek);
    if (!m_io) {
        av_free(buffer);
        return notStarted();
    }
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;

    m_stream = avformat_new_stream(m_format, nullptr);
    m_codec = avcodec_alloc_context3(encoder);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_stream || !m_codec || !m_frame || !m_packet)
        return notStarted();

    m_codec->width = size.width();
    m_codec->height = size.height();
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a picture's index serves directly as its timestamp: index 45 at 30
    // fps is shown at 1.5 seconds.
    m_codec->time_base = AVRational { 1, settings.fps };
    m_codec->framerate = AVRational { settings.fps, 1 };
    m_codec->bit_rate = settings.bitRate;
    m_codec->thread_count = 0; // as many as the encoder sees processors
    // Players read a picture this large as BT.709 unless told otherwise, so
    // it is converted as such and says so.
    m_codec->color_primaries = AVCOL_PRI_BT709;
    m_codec->color_trc = AVCOL_TRC_BT709;
    m_codec->colorspace = AVCOL_SPC_BT709;
    m_codec->color_range = AVCOL_RANGE_MPEG;
    // MP4 keeps the parameter sets in its header, not before every key frame.
    m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These are the encoder's private options and only count if set before it is opened.
    if (av_opt_set(m_codec->priv_data, "profile", settings.profile, 0) < 0
        || av_opt_set(m_codec->priv_data, "preset", settings.preset, 0) < 0
        || avcodec_open2(m_codec, encoder, nullptr) < 0)
        return notStarted();

    // Copied after opening, because the parameter sets for the header exist only then.
    if (avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0)
        return notStarted();
    // Merely a request: writing the header may settle on another time base, which is why drain
    // rescales every packet.
    m_stream->time_base = m_codec->time_base;
    m_stream->avg_frame_rate = m_codec->framerate;

    m_frame->format = m_codec->pix_fmt;
    m_frame->width = size.width();
    m_frame->height = size.height();
    m_convert = sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGB32, size.width(), size.height(),
        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_convert || av_frame_get_buffer(m_frame, 0) < 0)
        return notStarted();
    // Full-range RGB goes in and limited-range YUV comes out, matching the tags set on the codec.
    // The last three values leave brightness, contrast and saturation unchanged.
    const int *const bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(m_convert, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    if (const int error = avformat_write_header(m_format, nullptr); error < 0)
        return errorText(error);
    return std::nullopt;
}

std::optional<QString> Mp4Writer::append(const QImage &image, qint64 index)
{
    Q_ASSERT(m_codec && image.width() == m_codec->width && image.height() == m_codec->height);
    // Qt's 0xAARRGGBB words; the cards are opaque, so premultiplied or not
    // makes no difference.
    const bool words = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        || image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage pixels = words ? image : image.convertToFormat(QImage::Format_RGB32);
    // The encoder may still hold the previous picture.
    if (const int error = av_frame_make_writable(m_frame); error < 0)
        return errorText(error);
    // The scaler reads four planes' pointers and strides, used or not.
    const uint8_t *const source[4] = { pixels.constBits(), nullptr, nullptr, nullptr };
    const int stride[4] = { int(pixels.bytesPerLine()), 0, 0, 0 };
    sws_scale(m_convert, source, stride, 0, pixels.height(), m_frame->data, m_frame->linesize);
    m_hasFrame = true;
    return appendAgain(index);
}

// Sends the converted pixels again under a new time, which saves the conversion. Indexes must rise
// from call to call, whichever of the two methods is used.
std::optional<QString> Mp4Writer::appendAgain(qint64 index)
{
    Q_ASSERT(m_hasFrame);
    m_frame->pts = index;
    return send(m_frame);
}

std::optional<QString> Mp4Writer::finish()
{
    // A null frame tells the encoder that no more input follows, so nothing can be appended
    // afterwards. Its last packets must be written before the trailer.
    if (auto error = send(nullptr))
        return error;
    if (const int error = av_write_trailer(m_format); error < 0)
        return errorText(error);
    avio_flush(m_io);
    // Buffered bytes may fail only when flushed, and the flush returns nothing, so the context's
    // error has to be read here.
    if (m_io->error < 0)
        return errorText(m_io->error);
    return std::nullopt;
}

std::optional<QString> Mp4Writer::send(const AVFrame *frame)
{
    int error = avcodec_send_frame(m_codec, frame);
    // Packets not yet taken out block the input: take them, then try once
    // more. A second refusal is a fault, not a reason to wait.
    if (error == AVERROR(EAGAIN)) {
        if (auto drained = drain())
            return drained;
        error = avcodec_send_frame(m_codec, frame);
    }
    if (error < 0)
        return errorText(error);
    return drain();
}

std::optional<QString> Mp4Writer::drain()
{
    for (;;) {
        int error = avcodec_receive_packet(m_codec, m_packet);
        // The first code means that the encoder wants more input, the second that it is empty
        // after the final null frame. Neither is a failure.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return std::nullopt;
        if (error < 0)
            return errorText(error);
        m_packet->duration = 1; // one frame, in the codec's time base
        // If the stream counted in 1/15360 of a second, index 2 at 30 fps would become 1024.
        av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // Takes over the packet's data and leaves it blank, so the same packet can be filled
        // again.
        error = av_interleaved_write_frame(m_format, m_packet);
        if (error < 0)
            return errorText(error);
    }
}

QString Mp4Writer::errorText(int error) const
{
    if (!m_deviceError.isEmpty())
        return m_deviceError;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

int Mp4Writer::writeBytes(const uint8_t *data, int size)
{
    // A short write says nothing of why; the next one fails with the reason.
    for (int done = 0; done < size;) {
        const qint64 written = m_device.write(reinterpret_cast<const char *>(data) + done, size - done);
        if (written <= 0) {
            m_deviceError = m_device.errorString();
            return AVERROR(EIO);
        }
        done += int(written);
    }
    return size;
}

// Returns the new position, or for a size query the device's size without moving. The force flag
// is masked off first, as it may be combined with any of the modes.
int64_t Mp4Writer::seekTo(int64_t offset, int whence)
{
    const qint64 size = m_device.size();
    qint64 target = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        target += m_device.pos();
        break;
    case SEEK_END:
        target += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || !m_device.seek(target)) {
        m_deviceError = m_device.errorString();
        return AVERROR(EIO);
    }
    return target;
}

} // namespace zephlow
