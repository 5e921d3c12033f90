// H.264 video in an MP4 file, made from opaque 32-bit images and written
// through a seekable device the caller owns: where the bytes land (a
// temporary file, say) stays the caller's business. One writer makes one
// file, on one thread.
#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QIODevice;
class QImage;

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace zephlow {

// Defaults are the card video's.
struct Mp4Settings {
    QSize frame; // even in both dimensions
    int fps = 30;
    qint64 bitRate = 30'000'000; // average, bits per second
    // The encoder's own names; a benchmark's command line uses the same.
    const char *profile = "high";
    const char *preset = "medium";
};

class Mp4Writer {
public:
    explicit Mp4Writer(QIODevice &device);
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer &) = delete;
    Mp4Writer &operator=(const Mp4Writer &) = delete;

    // Every step gives nothing on success, or the error's description: the
    // file's or the encoder's own, or notStarted() when the encoder itself
    // could not be set up.
    [[nodiscard]] std::optional<QString> start(const Mp4Settings &settings);
    // The image (frame-sized, any 32-bit RGB format) presented at index / fps.
    [[nodiscard]] std::optional<QString> append(const QImage &image, qint64 index);
    // The last appended image once more, presented at index / fps.
    [[nodiscard]] std::optional<QString> appendAgain(qint64 index);
    // Drains the encoder and completes the file. The device is then flushed
    // but left open.
    [[nodiscard]] std::optional<QString> finish();

    [[nodiscard]] static QString notStarted();

private:
    [[nodiscard]] std::optional<QString> send(const AVFrame *frame);
    [[nodiscard]] std::optional<QString> drain();
    // The file's own error when it made the call fail, else FFmpeg's text.
    [[nodiscard]] QString errorText(int error) const;

    // FFmpeg's output callbacks, in mp4_writer.cpp.
    friend struct Mp4WriterIo;
    int writeBytes(const uint8_t *data, int size);
    int64_t seekTo(int64_t offset, int whence);

    QIODevice &m_device;
    QString m_deviceError;
    AVFormatContext *m_format = nullptr;
    AVIOContext *m_io = nullptr;
    AVStream *m_stream = nullptr;
    AVCodecContext *m_codec = nullptr;
    SwsContext *m_convert = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    bool m_hasFrame = false;
};

} // namespace zephlow
