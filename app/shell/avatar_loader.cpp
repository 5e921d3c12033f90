/*
 * Finds a picture for an email or a seed and keeps it in memory and on disk. image tries Gravatar
 * first and then the generated picture, both through load, which looks in memory, in the picture
 * file and, for Gravatar, at a marker of a recent miss before it goes to the network. Calls for
 * one key that overlap share a single Pending in m_inFlight. fetch fills it, stores the answer and
 * wakes the waiting callers.
 */
#include "shell/avatar_loader.h"

#include "core/build_info.h"
#include "core/endpoints.h"
#include "core/network.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace zephlow {

namespace {

// A picture from a source other than an encrypted or local one could be
// anyone's: only HTTPS, or plain HTTP to this machine.
bool allowed(const QUrl &url)
{
    return url.scheme() == QLatin1StringView("https")
        || (url.scheme() == QLatin1StringView("http") && Endpoints::isLoopback(url));
}

std::optional<QImage> decoded(const QByteArray &bytes)
{
    QImage image;
    // Bytes that Qt can't read as an image give none, so an error page sent as a picture is
    // neither kept nor shown.
    if (bytes.isEmpty() || !image.loadFromData(bytes) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

AvatarLoader::AvatarLoader(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    QDir().mkpath(m_parts.dir);
}

AvatarLoader::~AvatarLoader() = default;

QString AvatarLoader::defaultDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' + BuildInfo::folderName()
        + QStringLiteral("/avatars");
}

AvatarLoader &AvatarLoader::shared()
{
    // Never deleted, so no destructor runs at exit, when the application object may already be
    // gone.
    static AvatarLoader *loader = new AvatarLoader(Parts{defaultDir()});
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
    // The first 20 hex digits of the hash, 80 bits, name both the file and the remote seed, so the
    // seed's own text appears in neither.
    return sha256(QStringLiteral("zephlow:") + seed).left(20);
}

QUrl AvatarLoader::gravatarURL(const QString &hash)
{
    QUrl url = Endpoints::gravatar();
    url.setPath(url.path() + QStringLiteral("/avatar/") + hash);
    // With d=404 Gravatar answers 404 for an unknown hash instead of sending a default picture.
    // fetch relies on that to record a miss.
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

// The arguments are taken by value because the coroutine can outlive the caller's variables. An
// email without an @ skips Gravatar, and a failed photo falls through to the generated picture.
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
    // This style has no remote picture: none is returned and nothing is requested.
    if (style == AvatarStyle::initials)
        co_return std::nullopt;
    const QString key = seedKey(seed);
    co_return co_await load(Settings::rawValue(style) + QLatin1Char('-') + key, false, generatedURL(style, key));
}

QCoro::Task<std::optional<QImage>> AvatarLoader::load(QString key, bool missable, QUrl url)
{
    if (const auto it = m_memory.constFind(key); it != m_memory.cend())
        co_return *it;

    QFile picture(file(key, ".png"));
    if (picture.open(QIODevice::ReadOnly)) {
        // A file that is not a picture counts as a miss and is fetched again.
        if (std::optional<QImage> image = decoded(picture.readAll())) {
            m_memory.insert(key, *image);
            co_return image;
        }
    }

    if (missable) {
        // The marker's age is its whole message. One younger than missSeconds answers none without
        // a request; an older one is ignored and a new fetch follows.
        const QFileInfo marker(file(key, ".none"));
        const QDateTime modified = marker.exists() ? marker.lastModified() : QDateTime();
        if (modified.isValid() && modified.secsTo(m_parts.clock()) < missSeconds)
            co_return std::nullopt;
    }

    std::shared_ptr<Pending> pending = m_inFlight.value(key);
    if (!pending) {
        pending = std::make_shared<Pending>();
        // Entered before fetch is called, because fetch runs at once up to its first wait and
        // removes the key at its end. The other order could leave a finished Pending in the map.
        m_inFlight.insert(key, pending);
        // Runs to its end even when every caller has gone, so the answer
        // still reaches the disk cache.
        QCoro::Task<void> task = fetch(this, pending, key, missable, url);
        Q_UNUSED(task);
    }
    // fetch may already have ended, for example when the URL isn't allowed. Its signal has then
    // been sent, and waiting for it would never end.
    if (!pending->done)
        co_await qCoro(pending.get(), &Pending::finished);
    co_return pending->result;
}

QCoro::Task<void> AvatarLoader::fetch(QPointer<AvatarLoader> self, std::shared_ptr<Pending> pending, QString key,
                                      bool missable, QUrl url)
{
    // The paths and the network manager are read before the first wait, as the loader may be
    // deleted during the request. After it, self is used only once checked.
    const QString pictureFile = self->file(key, ".png");
    const QString markerFile = self->file(key, ".none");
    QNetworkAccessManager *network = self->m_parts.network ? self->m_parts.network : Network::shared();
    std::optional<QImage> result;
    if (allowed(url)) {
        QNetworkRequest request(url);
        request.setTransferTimeout(int(self->m_parts.timeout.count()));
        // Qt's own HTTP cache is passed over, so the files and markers here alone decide what is
        // reused.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        std::unique_ptr<QNetworkReply> reply(co_await network->get(request));
        // No status means that no HTTP answer came, as after a timeout. No marker is written then,
        // so a later call tries again.
        const QVariant status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        if (status.isValid()) {
            // Only a 404 for a missable key is remembered as a miss. Other errors leave nothing on
            // disk.
            if (status.toInt() == 404 && missable) {
                QFile marker(markerFile);
                if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    marker.close();
                    // Reopening an existing empty file may keep its old time.
                    marker.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
                }
            } else if (status.toInt() == 200 && reply->error() == QNetworkReply::NoError) {
                // The body is written as received, but only after it has decoded, so the file
                // holds the original bytes.
                const QByteArray body = reply->readAll();
                result = decoded(body);
                if (result) {
                    // QSaveFile puts the file in place only at commit, so a reader doesn't meet
                    // half a picture. If writing fails, the picture is still returned and kept in
                    // memory.
                    QSaveFile out(pictureFile);
                    if (out.open(QIODevice::WriteOnly)) {
                        out.write(body);
                        out.commit();
                    }
                }
            }
        }
    }
    if (self) {
        // Removed after failures too, so the next call for this key can start a new fetch.
        self->m_inFlight.remove(key);
        if (result)
            self->m_memory.insert(key, *result);
    }
    // The result and done are set before the signal, because the woken callers read the result
    // from pending. A failure gives them all none.
    pending->result = result;
    pending->done = true;
    Q_EMIT pending->finished();
}

} // namespace zephlow
