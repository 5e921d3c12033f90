/*
 * Polls an appcast over HTTP and reports a release newer than the running version. start() arms
 * the timer and runs a first check at once; each tick runs another. check() downloads the feed,
 * newest() reduces it to its highest release that has a web page, compareVersions() decides
 * whether that beats this version, and the result goes to the show callback. The checking flag
 * keeps two downloads from overlapping.
 */
#include "shell/updater.h"

#include "core/build_info.h"
#include "core/endpoints.h"

#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QXmlStreamReader>
#include <memory>

namespace zephlow {

namespace {

constexpr int kTimeoutMs = 20000;

// The page is later handed to the desktop to open, so other schemes, such as file:, and addresses
// without a host are refused here.
bool isWebPage(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

} // namespace

Updater::Updater(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    // Only an unset feed falls back to the build's; one set to an empty string stays empty and
    // makes available() false.
    if (!m_parts.feed)
        m_parts.feed = BuildInfo::updateFeed().trimmed();
    if (m_parts.version.isEmpty())
        m_parts.version = BuildInfo::version();
    if (!m_parts.show)
        m_parts.show = &Updater::showDialog;
    m_timer.setInterval(m_parts.interval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A QCoro task runs on after its handle is dropped, so the check outlives this lambda.
        QCoro::Task<void> daily = check(false);
        Q_UNUSED(daily);
    });
}

bool Updater::available() const
{
    return !m_parts.demo && m_parts.feed && !m_parts.feed->isEmpty();
}

void Updater::start()
{
    // The running timer doubles as the started flag, so a second call neither restarts the
    // interval nor checks again.
    if (!available() || m_timer.isActive())
        return;
    m_timer.start();
    QCoro::Task<void> first = check(false);
    Q_UNUSED(first);
}

QCoro::Task<void> Updater::check(bool userInitiated)
{
    if (!available() || !m_parts.network || m_checking)
        co_return;
    const QUrl feed(*m_parts.feed);
    if (!feed.isValid() || !(feed.scheme() == u"https" || Endpoints::isLoopback(feed)))
        co_return;
    m_checking = true;
    // The updater may be destroyed while the download is awaited; members may be touched again
    // only after this pointer has been tested.
    QPointer<Updater> self(this);
    QNetworkRequest request(feed);
    request.setTransferTimeout(kTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(co_await m_parts.network->get(request));
    if (!self)
        co_return;
    m_checking = false;
    // A failed check is silent; the next one tries again.
    if (reply->error() != QNetworkReply::NoError)
        co_return;
    const std::optional<Release> release = newest(reply->readAll());
    const bool newer = release && compareVersions(release->version, m_parts.version) > 0;
    if (newer || userInitiated)
        m_parts.show(newer ? release : std::nullopt, userInitiated);
}

std::optional<Release> Updater::newest(const QByteArray &appcast)
{
    std::optional<Release> best;
    QXmlStreamReader xml(appcast);
    Release item;
    bool inItem = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Copied, because the reader's name view does not outlast the reads further down.
        const QString name = xml.qualifiedName().toString();
        if (xml.isStartElement()) {
            if (name == u"item") {
                inItem = true;
                item = {};
            } else if (inItem && (name == u"sparkle:shortVersionString" || name == u"sparkle:version")) {
                const QString text = xml.readElementText().trimmed();
                // The short version string wins in either order: with sparkle:version 120 and a
                // short version 1.4, the item ends as 1.4.
                if (item.version.isEmpty() || name == u"sparkle:shortVersionString")
                    item.version = text;
            } else if (inItem && name == u"link") {
                item.page = QUrl(xml.readElementText().trimmed());
            } else if (inItem && name == u"enclosure") {
                // Enclosure attributes only fill gaps; a link element replaces the enclosure's
                // address even when it comes later.
                const QXmlStreamAttributes attributes = xml.attributes();
                if (item.version.isEmpty())
                    item.version = attributes.value(QStringLiteral("sparkle:shortVersionString")).toString();
                if (item.version.isEmpty())
                    item.version = attributes.value(QStringLiteral("sparkle:version")).toString();
                if (item.page.isEmpty())
                    item.page = QUrl(attributes.value(QStringLiteral("url")).toString());
            }
        } else if (xml.isEndElement() && name == u"item") {
            inItem = false;
            // Only a release with a web page can be offered.
            if (!item.version.isEmpty() && isWebPage(item.page)
                && (!best || compareVersions(item.version, best->version) > 0))
                best = item;
        }
    }
    // A malformed or truncated feed yields nothing, even if complete items were read before the
    // error.
    if (xml.hasError())
        return std::nullopt;
    return best;
}

int Updater::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Missing parts count as 0, so "1.2" equals "1.2.0"; a part that isn't a number also reads
        // as 0.
        const qlonglong x = i < left.size() ? left[i].toLongLong() : 0;
        const qlonglong y = i < right.size() ? right[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void Updater::showDialog(const std::optional<Release> &newer, bool userInitiated)
{
    Q_UNUSED(userInitiated);
    // check() passes no release only when the user asked, so the daily check never brings up this
    // message.
    if (!newer) {
        QMessageBox::information(nullptr, QStringLiteral("Zephlow"), tr("You're up to date."));
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zephlow"),
        tr("Zephlow %1 is available.").arg(newer->version));
    box.setInformativeText(tr("Update it through your package manager, or get it from its release page."));
    QPushButton *open = box.addButton(tr("Open Release Page"), QMessageBox::AcceptRole);
    box.addButton(tr("Later"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(newer->page);
}

} // namespace zephlow
