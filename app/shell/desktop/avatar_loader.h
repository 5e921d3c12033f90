// Customers' pictures: a photo from the e-mail-hash avatar service, else a
// generated avatar, kept in memory and on disk. Only the e-mail's hash ever
// leaves the machine; an address without a photo is asked for again at most
// once a week; simultaneous requests for one picture share one fetch.
#pragma once

#include "panel/avatar_source.h"
#include "store/settings.h"

#include <QCache>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zephlow {

// One fetch in flight; later callers for its key wait for finished.
class AvatarFetch : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    std::optional<QImage> result;

Q_SIGNALS:
    void finished();
};

class AvatarLoader : public QObject, public AvatarSource
{
    Q_OBJECT

public:
    struct Parts {
        // The disk cache folder; made when missing.
        QString dir;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
        // The shared client when null.
        QNetworkAccessManager *network = nullptr;
        // How long a fetch may go without any data arriving.
        std::chrono::milliseconds timeout{10000};
        // How long a fetch may take in all, redirects included.
        std::chrono::milliseconds deadline{20000};
        // The most bytes read of an answer or a cached file; a real avatar
        // is a few kilobytes.
        qint64 maxBytes = qint64(5) << 20;
        // The longest side, in pixels, a picture is decoded at: larger ones
        // are scaled down as they are read.
        int maxSide = 160;
        // The most bytes of decoded pictures kept in memory.
        qint64 memoryBytes = qint64(16) << 20;
    };

    // How long an e-mail without a photo is not asked for again.
    static constexpr qint64 missSeconds = 604800;

    explicit AvatarLoader(Parts parts, QObject *parent = nullptr);
    ~AvatarLoader() override;

    // The largest an avatar is drawn, in points (the customer story's).
    static constexpr qreal largestDrawn = 42;

    // The one loader of the process, caching under $XDG_CACHE_HOME/<BuildInfo::folderName()>/avatars.
    [[nodiscard]] static AvatarLoader &shared();
    [[nodiscard]] static QString defaultDir();

    // The customer's picture, or none; never fails.
    [[nodiscard]] QCoro::Task<std::optional<QImage>> image(std::optional<QString> email, QString seed,
                                                           AvatarStyle style, bool gravatar) override;

    // Lower-case hexadecimal SHA-256 of the UTF-8 text.
    [[nodiscard]] static QString sha256(const QString &text);
    // Trimmed and lower-cased.
    [[nodiscard]] static QString normalisedEmail(const QString &email);
    // 20 hex digits standing for the seed.
    [[nodiscard]] static QString seedKey(const QString &seed);
    [[nodiscard]] static QUrl gravatarURL(const QString &hash);
    [[nodiscard]] static QUrl generatedURL(AvatarStyle style, const QString &seedKey);

    [[nodiscard]] qsizetype inFlight() const { return m_inFlight.size(); }
    // Pictures held in memory.
    [[nodiscard]] qsizetype inMemory() const { return m_memory.size(); }

private:
    using Pending = AvatarFetch;

    [[nodiscard]] QCoro::Task<std::optional<QImage>> load(QString key, bool missable, QUrl url);
    static QCoro::Task<void> fetch(QPointer<AvatarLoader> self, Parts parts, std::shared_ptr<Pending> pending,
                                   QString key, bool missable, QUrl url);
    [[nodiscard]] QString file(const QString &key, const char *extension) const;
    void remember(const QString &key, const QImage &image);

    Parts m_parts;
    // Bounded by the pictures' bytes; the disk keeps every one.
    QCache<QString, QImage> m_memory;
    QHash<QString, std::shared_ptr<Pending>> m_inFlight;
};

} // namespace zephlow
