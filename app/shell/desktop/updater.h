// Update checks against the build's appcast feed: read at most once a day,
// also across starts, and when the user asks; a newer release is offered
// with a link to its page, to be skipped or left for the next day's check.
// Packages of the distribution update themselves, so nothing is installed.
#pragma once

#include "core/boot_clock.h"
#include "core/http_get.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QNetworkAccessManager;

namespace zephlow {

class Settings;

struct Release {
    QString version;
    // The release's page, http(s) only.
    QUrl page;

    bool operator==(const Release &) const = default;
};

// What one check found.
struct UpdateAnswer {
    // A release newer than this program.
    std::optional<Release> newer;
    // Why the check failed, in words for the user; none when the feed was read.
    std::optional<QString> failure;

    bool operator==(const UpdateAnswer &) const = default;
};

class Updater : public QObject {
    Q_OBJECT

public:
    struct Parts {
        // The feed; the build's when absent. An empty one still counts as a
        // feed, whose checks fail.
        std::optional<QString> feed;
        bool demo = false;
        // This program's version; the build's when empty.
        QString version;
        // The shared client when null.
        QNetworkAccessManager *network = nullptr;
        // Shows a newer release, or for a check the user asked for also that
        // there is none or that the check failed; a dialog when empty.
        std::function<void(const UpdateAnswer &answer, bool userInitiated)> show;
        // Keeps the last check's time and the skipped release; the user's
        // settings when null.
        std::shared_ptr<Settings> settings;
        // The time the last check is dated by; the system's when empty.
        std::function<QDateTime()> clock;
        // Measures the wait for the next check, which counts on while the
        // computer sleeps; the kernel's when null.
        BootClock *bootClock = nullptr;
        // The least time between two scheduled checks.
        std::chrono::milliseconds interval { 24 * 3600 * 1000 };
        // A real appcast is a few kilobytes.
        HttpGet::Limits limits { std::chrono::seconds(20), std::chrono::seconds(60), qint64(4) << 20, 5 };
    };

    explicit Updater(Parts parts, QObject *parent = nullptr);

    // Checks are possible: a feed and not the demo build.
    [[nodiscard]] bool available() const;
    // Checks once the last check is a day old (at once when there was none
    // or it is dated in the future), and from then on a day after each
    // check; once.
    void start();
    [[nodiscard]] bool started() const { return m_started; }
    // A check is waiting for the feed; another is not started meanwhile.
    [[nodiscard]] bool checking() const { return m_checking; }
    // One check; the user's shows its answer also when there is nothing new
    // or the check failed. Asked for while another check runs, it waits for
    // that one and shows its answer. A check the user did not ask for
    // offers no release the user skipped, only a newer one.
    QCoro::Task<void> check(bool userInitiated);
    // The user's "Skip This Version": scheduled checks offer this release
    // no more.
    void skip(const QString &version);
    // The release the user skipped, if any.
    [[nodiscard]] std::optional<QString> skipped() const;

    // An appcast's newest release, none when it lists none; no value at all
    // when the text is no appcast.
    [[nodiscard]] static std::optional<std::optional<Release>> newest(const QByteArray &appcast);
    // Compares dotted versions number by number ("1.10" is after "1.9").
    [[nodiscard]] static int compareVersions(const QString &a, const QString &b);

Q_SIGNALS:
    // A check ended and its answer was shown where it is shown.
    void checked();

private:
    [[nodiscard]] QCoro::Task<UpdateAnswer> ask();
    // The wait for the next scheduled check; none when it is due.
    [[nodiscard]] std::chrono::milliseconds untilDue() const;
    // Sets the alarm for the next scheduled check.
    void schedule();
    void showDialog(const UpdateAnswer &answer, bool userInitiated);

    Parts m_parts;
    std::unique_ptr<BootClock::Alarm> m_alarm;
    bool m_started = false;
    // The dialog last shown; a new answer takes its place.
    QPointer<QDialog> m_dialog;
    bool m_checking = false;
    // The user asked while the running check was under way.
    bool m_userAsked = false;
};

} // namespace zephlow
