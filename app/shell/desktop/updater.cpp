#include "shell/desktop/updater.h"

#include "core/background_work.h"
#include "core/build_info.h"
#include "core/endpoints.h"
#include "panel/links.h"
#include "panel/open_failure.h"
#include "store/settings.h"
#include "ui/appearance.h"
#include "ui/paint_context.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QXmlStreamReader>
#include <memory>
#include <utility>

namespace zephlow {

namespace {

bool isWebPage(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

QString failureText(const HttpGet::Answer &answer, const HttpGet::Limits &limits)
{
    if (answer.stopped == HttpGet::Stopped::tooLarge)
        return Updater::tr("The update feed was larger than %1 MB. Zephlow stopped reading it.")
            .arg(double(limits.maxBytes) / (1 << 20));
    if (answer.stopped == HttpGet::Stopped::tooLong || answer.error == QNetworkReply::OperationCanceledError)
        return Updater::tr("The update feed took too long to answer. Try again later.");
    if (answer.status == 0)
        return Updater::tr("Zephlow couldn't reach the update feed. Check your connection and try again.");
    if (answer.status < 200 || answer.status >= 300)
        return Updater::tr("The update feed returned HTTP %1. Try again later.").arg(answer.status);
    return Updater::tr("The update feed couldn't be read. Try again later.");
}

// The offer of a newer release, laid out as the toolkit's message boxes are.
// Its main button puts it away while the browser is asked for the page; it
// goes once one took it and comes back with the address to copy when none
// did. "Skip This Version" stands apart on the left, away from the Return
// key's button; "Remind Me Later", as Escape and closing the window, only
// puts the offer away until the next check.
class ReleaseOffer : public QDialog {
public:
    ReleaseOffer(const Release &release, std::function<void()> skip)
        : m_page(release.page)
        , m_skip(std::move(skip))
    {
        setWindowTitle(QStringLiteral("Zephlow"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto *grid = new QGridLayout(this);
        grid->setSizeConstraint(QLayout::SetFixedSize);
        auto *icon = new QLabel(this);
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(side, side));
        grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
        // The feed's version is shown as it is, never as markup.
        auto *text = new QLabel(Updater::tr("Zephlow %1 is available.").arg(release.version), this);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        grid->addWidget(text, 0, 1);
        auto *informative = new QLabel(
            Updater::tr("Update it through your package manager, or get it from its release page."), this);
        informative->setTextFormat(Qt::PlainText);
        informative->setWordWrap(true);
        informative->setMinimumWidth(kTextWidth);
        grid->addWidget(informative, 1, 1);
        m_failure = new OpenFailure(this);
        grid->addWidget(m_failure, 2, 1);
        auto *row = new QHBoxLayout;
        auto *skipButton = new QPushButton(Updater::tr("Skip This Version"), this);
        skipButton->setObjectName(QStringLiteral("skipThisVersion"));
        row->addWidget(skipButton);
        row->addStretch();
        auto *buttons = new QDialogButtonBox(this);
        QPushButton *later = buttons->addButton(Updater::tr("Remind Me Later"), QDialogButtonBox::RejectRole);
        later->setObjectName(QStringLiteral("remindMeLater"));
        QPushButton *open
            = buttons->addButton(Updater::tr("Open Release Page"), QDialogButtonBox::AcceptRole);
        open->setObjectName(QStringLiteral("openReleasePage"));
        open->setDefault(true);
        row->addWidget(buttons);
        grid->addLayout(row, 3, 0, 1, 2);
        // Return opens the page, never skips: the focus starts there.
        open->setFocus();
        connect(open, &QPushButton::clicked, this, &ReleaseOffer::openPage);
        connect(skipButton, &QPushButton::clicked, this, [this] {
            m_skip();
            close();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        matchPalette();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QDialog::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            matchPalette();
    }

private:
    static constexpr int kTextWidth = 360;

    // The dialog is drawn in the desktop's palette, which need not be in
    // the scheme the panel follows: the report takes the dialog's, or its
    // address could be white on white.
    void matchPalette()
    {
        PaintContext::force(this, Appearance::fromWindowColor(palette().color(QPalette::Window)));
    }

    void openPage()
    {
        hide();
        Links::shared().open(m_page, [self = QPointer<ReleaseOffer>(this)](bool opened) {
            if (!self)
                return;
            if (opened) {
                self->deleteLater();
                return;
            }
            self->m_failure->setFailed(self->m_page);
            self->show();
            // To the front once shown, as the user's own click brought it.
            QTimer::singleShot(0, self, [self] {
                self->raise();
                self->activateWindow();
            });
        });
    }

    QUrl m_page;
    std::function<void()> m_skip;
    OpenFailure *m_failure = nullptr;
};

} // namespace

Updater::Updater(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    if (!m_parts.feed) {
        // An empty build option is how a build says it has no feed.
        const QString feed = BuildInfo::updateFeed().trimmed();
        if (!feed.isEmpty())
            m_parts.feed = feed;
    }
    if (m_parts.version.isEmpty())
        m_parts.version = BuildInfo::version();
    if (!m_parts.show)
        m_parts.show
            = [this](const UpdateAnswer &answer, bool userInitiated) { showDialog(answer, userInitiated); };
    if (!m_parts.settings)
        m_parts.settings = std::make_shared<Settings>();
    if (!m_parts.clock)
        m_parts.clock = &QDateTime::currentDateTimeUtc;
    if (!m_parts.bootClock)
        m_parts.bootClock = &BootClock::system();
}

bool Updater::available() const
{
    return !m_parts.demo && m_parts.feed.has_value();
}

void Updater::start()
{
    if (!available() || m_started)
        return;
    m_started = true;
    if (untilDue() > std::chrono::milliseconds(0)) {
        schedule();
        return;
    }
    // The check sets the alarm for the next.
    QCoro::Task<void> first = check(false);
    Q_UNUSED(first);
}

std::chrono::milliseconds Updater::untilDue() const
{
    using namespace std::chrono;
    const QDateTime now = m_parts.clock();
    // A check dated in the future tells of a clock set back since: it
    // counts as none, or the next check could be years away.
    const std::optional<QDateTime> last = m_parts.settings->value(SettingKeys::lastUpdateCheck);
    if (!last || *last > now)
        return milliseconds(0);
    return std::max(m_parts.interval - milliseconds(last->msecsTo(now)), milliseconds(0));
}

void Updater::schedule()
{
    BootClock &clock = *m_parts.bootClock;
    m_alarm = clock.alarm(clock.now() + untilDue(), [this] {
        QCoro::Task<void> scheduled = check(false);
        Q_UNUSED(scheduled);
    });
}

void Updater::skip(const QString &version)
{
    m_parts.settings->setValue(SettingKeys::skippedVersion, std::optional<QString>(version));
}

std::optional<QString> Updater::skipped() const
{
    return m_parts.settings->value(SettingKeys::skippedVersion);
}

QCoro::Task<void> Updater::check(bool userInitiated)
{
    if (!available())
        co_return;
    if (m_checking) {
        if (userInitiated) {
            m_userAsked = true;
            co_await qCoro(this, &Updater::checked);
        }
        co_return;
    }
    m_checking = true;
    m_userAsked = userInitiated;
    // Every check counts, the user's too: the next scheduled one comes a
    // day after it, whatever it found.
    m_parts.settings->setValue(SettingKeys::lastUpdateCheck, std::optional<QDateTime>(m_parts.clock()));
    if (m_started)
        schedule();
    QPointer<Updater> self(this);
    QCoro::Task<UpdateAnswer> asking = ask();
    const UpdateAnswer answer = co_await std::move(asking);
    if (!self)
        co_return;
    m_checking = false;
    const bool user = std::exchange(m_userAsked, false);
    const std::optional<QString> skippedVersion = skipped();
    const bool wasSkipped
        = answer.newer && skippedVersion && compareVersions(answer.newer->version, *skippedVersion) <= 0;
    // A failed check the user did not ask for is silent; the next one tries
    // again. So is one that found only what the user skipped.
    if ((answer.newer && !wasSkipped) || user)
        m_parts.show(answer, user);
    Q_EMIT checked();
}

QCoro::Task<UpdateAnswer> Updater::ask()
{
    const QUrl feed(*m_parts.feed);
    if (!feed.isValid() || !Endpoints::isSafeForSecrets(feed))
        co_return UpdateAnswer { std::nullopt, tr("This build's update feed isn't an HTTPS address.") };
    QCoro::Task<HttpGet::Answer> getting = HttpGet::get(QNetworkRequest(feed), m_parts.limits, m_parts.network);
    const HttpGet::Answer answer = co_await std::move(getting);
    if (!answer.ok())
        co_return UpdateAnswer { std::nullopt, failureText(answer, m_parts.limits) };
    // Read aside: a feed of a few megabytes would hold the UI for a while.
    auto read = std::make_shared<std::optional<std::optional<Release>>>();
    QCoro::Task<void> reading = aside([body = answer.body, read] { *read = newest(body); });
    co_await std::move(reading);
    if (!*read)
        co_return UpdateAnswer { std::nullopt, failureText(answer, m_parts.limits) };
    const std::optional<Release> &release = **read;
    if (release && compareVersions(release->version, m_parts.version) > 0)
        co_return UpdateAnswer { release, std::nullopt };
    co_return UpdateAnswer {};
}

std::optional<std::optional<Release>> Updater::newest(const QByteArray &appcast)
{
    std::optional<Release> best;
    QXmlStreamReader xml(appcast);
    Release item;
    bool inItem = false;
    bool rss = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.qualifiedName().toString();
        if (xml.isStartElement()) {
            if (!rss && name != u"rss")
                return std::nullopt;
            rss = true;
            if (name == u"item") {
                inItem = true;
                item = {};
            } else if (inItem && (name == u"sparkle:shortVersionString" || name == u"sparkle:version")) {
                const QString text = xml.readElementText().trimmed();
                if (item.version.isEmpty() || name == u"sparkle:shortVersionString")
                    item.version = text;
            } else if (inItem && name == u"link") {
                item.page = QUrl(xml.readElementText().trimmed());
            } else if (inItem && name == u"enclosure") {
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
    // A cut-off feed, or a page that is no appcast.
    if (xml.hasError() || !rss)
        return std::nullopt;
    return best;
}

int Updater::compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qlonglong x = i < left.size() ? left[i].toLongLong() : 0;
        const qlonglong y = i < right.size() ? right[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void Updater::showDialog(const UpdateAnswer &answer, bool userInitiated)
{
    // One answer at a time: yesterday's offer, left open, gives way.
    if (m_dialog)
        m_dialog->close();
    QDialog *dialog = nullptr;
    if (answer.newer) {
        dialog = new ReleaseOffer(
            *answer.newer, [self = QPointer<Updater>(this), version = answer.newer->version] {
                if (self)
                    self->skip(version);
            });
    } else {
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Zephlow"), QString());
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The feed's texts are shown as they are, never as markup.
        box->setTextFormat(Qt::PlainText);
        if (answer.failure) {
            box->setIcon(QMessageBox::Warning);
            box->setText(tr("Zephlow couldn't check for updates."));
            box->setInformativeText(*answer.failure);
        } else {
            box->setText(tr("You're up to date."));
        }
        dialog = box;
    }
    m_dialog = dialog;
    dialog->show();
    // The answer to the user's own click comes to the front, once shown;
    // a daily check's leaves the desktop's focus where it is.
    if (userInitiated) {
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->raise();
            dialog->activateWindow();
        });
    }
}

} // namespace zephlow
