#include "shell/desktop/avatar_loader.h"

#include "core/atomic_file.h"
#include "core/background_work.h"
#include "core/build_info.h"
#include "core/endpoints.h"
#include "core/http_get.h"
#include "core/private_files.h"
#include "core/regular_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QStandardPaths>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <cmath>

namespace zephlow {

namespace {

// The picture in bytes, read at most maxSide pixels on its longer side, or
// none when they are no picture.
std::optional<QImage> decoded(QByteArray bytes, int maxSide)
{
    QBuffer buffer(&bytes);
    if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Decodes on another thread: a large picture would hold the UI.
QCoro::Task<std::optional<QImage>> decodedAside(QByteArray bytes, int maxSide)
{
    auto result = std::make_shared<std::optional<QImage>>();
    // Named: GCC 12 may destroy a temporary awaited task twice.
    QCoro::Task<void> decoding = aside([bytes = std::move(bytes), maxSide, result] { *result = decoded(bytes, maxSide); });
    co_await std::move(decoding);
    co_return std::move(*result);
}

// The cached file's bytes; none when it is missing, a link, no regular
// file, or larger than an answer may be.
std::optional<QByteArray> readCached(const QString &path, qint64 maxBytes)
{
    return RegularFile::read(path, RegularFile::Links::refuse, maxBytes);
}

// An empty miss marker made now, replacing an older one or a link.
void writeMarker(const QString &path)
{
    QFile::remove(path);
    QFile marker(path);
    if (marker.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        PrivateFiles::restrict(marker);
}

} // namespace

AvatarLoader::AvatarLoader(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    m_memory.setMaxCost(qsizetype(m_parts.memoryBytes));
    // Its files are named after customers' e-mails: the folder and the one
    // above it are the user's alone.
    PrivateFiles::makeFolder(QFileInfo(m_parts.dir).path());
    PrivateFiles::makeFolder(m_parts.dir);
}

AvatarLoader::~AvatarLoader() = default;

QString AvatarLoader::defaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' + BuildInfo::folderName()
        + QStringLiteral("/avatars");
}

AvatarLoader &AvatarLoader::shared()
{
    static AvatarLoader *loader = [] {
        // Pictures are drawn on the sharpest screen, and at two pixels per
        // point in exported pictures.
        qreal ratio = 2;
        for (const QScreen *screen : QGuiApplication::screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
        Parts parts{defaultDir()};
        parts.maxSide = int(std::ceil(largestDrawn * ratio));
        return new AvatarLoader(std::move(parts));
    }();
    return *loader;
}

QString AvatarLoader::sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AvatarLoader::normalisedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

QString AvatarLoader::seedKey(const QString &seed)
{
    return sha256(QStringLiteral("zephlow:") + seed).left(20);
}

QUrl AvatarLoader::gravatarURL(const QString &hash)
{
    QUrl url = Endpoints::gravatar();
    url.setPath(url.path() + QStringLiteral("/avatar/") + hash);
    url.setQuery(QStringLiteral("s=160&d=404"));
    return url;
}

QUrl AvatarLoader::generatedURL(AvatarStyle style, const QString &key)
{
    QUrl url = Endpoints::avatars();
    url.setPath(url.path() + QStringLiteral("/9.x/") + Settings::rawValue(style) + QStringLiteral("/png"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("seed"), key);
    query.addQueryItem(QStringLiteral("size"), QStringLiteral("160"));
    if (style == AvatarStyle::lorelei)
        query.addQueryItem(QStringLiteral("backgroundColor"), QStringLiteral("b6e3f4,c0aede,d1d4f9,ffd5dc,ffdfbf"));
    url.setQuery(query);
    return url;
}

QString AvatarLoader::file(const QString &key, const char *extension) const
{
    return m_parts.dir + QLatin1Char('/') + key + QLatin1StringView(extension);
}

QCoro::Task<std::optional<QImage>> AvatarLoader::image(std::optional<QString> email, QString seed, AvatarStyle style,
                                                       bool gravatar)
{
    if (gravatar && email) {
        const QString normal = normalisedEmail(*email);
        if (normal.contains(QLatin1Char('@'))) {
            const QString hash = sha256(normal);
            if (std::optional<QImage> photo = co_await load(QStringLiteral("g-") + hash, true, gravatarURL(hash)))
                co_return photo;
        }
    }
    if (style == AvatarStyle::initials)
        co_return std::nullopt;
    const QString key = seedKey(seed);
    co_return co_await load(Settings::rawValue(style) + QLatin1Char('-') + key, false, generatedURL(style, key));
}

void AvatarLoader::remember(const QString &key, const QImage &image)
{
    m_memory.insert(key, new QImage(image), qsizetype(image.sizeInBytes()));
}

QCoro::Task<std::optional<QImage>> AvatarLoader::load(QString key, bool missable, QUrl url)
{
    if (const QImage *image = m_memory.object(key))
        co_return *image;

    const QPointer<AvatarLoader> self(this);
    // A file that is not a picture counts as a miss and is fetched again.
    if (std::optional<QByteArray> bytes = readCached(file(key, ".png"), m_parts.maxBytes)) {
        QCoro::Task<std::optional<QImage>> decoding = decodedAside(std::move(*bytes), m_parts.maxSide);
        std::optional<QImage> image = co_await std::move(decoding);
        if (!self)
            co_return image;
        if (image) {
            remember(key, *image);
            co_return image;
        }
    }

    if (missable) {
        const QFileInfo marker(file(key, ".none"));
        const QDateTime modified = marker.isFile() && !marker.isSymLink() ? marker.lastModified() : QDateTime();
        if (modified.isValid() && modified.secsTo(m_parts.clock()) < missSeconds)
            co_return std::nullopt;
    }

    std::shared_ptr<Pending> pending = m_inFlight.value(key);
    if (!pending) {
        pending = std::make_shared<Pending>();
        m_inFlight.insert(key, pending);
        // Runs to its end even when every caller has gone, so the answer
        // still reaches the disk cache.
        QCoro::Task<void> task = fetch(this, m_parts, pending, key, missable, url);
        Q_UNUSED(task);
    }
    if (!pending->done)
        co_await qCoro(pending.get(), &Pending::finished);
    co_return pending->result;
}

QCoro::Task<void> AvatarLoader::fetch(QPointer<AvatarLoader> self, Parts parts, std::shared_ptr<Pending> pending,
                                      QString key, bool missable, QUrl url)
{
    const QString pictureFile = self->file(key, ".png");
    const QString markerFile = self->file(key, ".none");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const HttpGet::Limits limits{parts.timeout, parts.deadline, parts.maxBytes, 5};
    QCoro::Task<HttpGet::Answer> getting = HttpGet::get(request, limits, parts.network);
    const HttpGet::Answer answer = co_await std::move(getting);
    std::optional<QImage> result;
    if (answer.status == 404 && missable && answer.stopped == HttpGet::Stopped::no) {
        writeMarker(markerFile);
    } else if (answer.status == 200 && answer.ok()) {
        QCoro::Task<std::optional<QImage>> decoding = decodedAside(answer.body, parts.maxSide);
        result = co_await std::move(decoding);
        // The disk is waited for aside; a failure keeps the old file.
        if (result) {
            QCoro::Task<void> writing
                = aside([pictureFile, body = answer.body] { (void)AtomicFile::write(pictureFile, body); });
            co_await std::move(writing);
        }
    }
    if (self) {
        self->m_inFlight.remove(key);
        if (result)
            self->remember(key, *result);
    }
    pending->result = result;
    pending->done = true;
    Q_EMIT pending->finished();
}

} // namespace zephlow
