// Update checks against the build's appcast feed: read once a day and when
// the user asks; a newer release is offered with a link to its page.
// Packages of the distribution update themselves, so nothing is installed.
#pragma once

#include "core/http_get.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zephlow {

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
        std::chrono::milliseconds interval { 24 * 3600 * 1000 };
        // A real appcast is a few kilobytes.
        HttpGet::Limits limits { std::chrono::seconds(20), std::chrono::seconds(60), qint64(4) << 20, 5 };
    };

    explicit Updater(Parts parts, QObject *parent = nullptr);

    // Checks are possible: a feed and not the demo build.
    [[nodiscard]] bool available() const;
    // Checks now and then every day; once.
    void start();
    [[nodiscard]] bool started() const { return m_timer.isActive(); }
    // A check is waiting for the feed; another is not started meanwhile.
    [[nodiscard]] bool checking() const { return m_checking; }
    // One check; the user's shows its answer also when there is nothing new
    // or the check failed. Asked for while another check runs, it waits for
    // that one and shows its answer.
    QCoro::Task<void> check(bool userInitiated);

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
    static void showDialog(const UpdateAnswer &answer, bool userInitiated);

    Parts m_parts;
    QTimer m_timer;
    bool m_checking = false;
    // The user asked while the running check was under way.
    bool m_userAsked = false;
};

} // namespace zephlow
