// Update checks against the build's appcast feed: read once a day and when
// the user asks; a newer release is offered with a link to its page.
// Packages of the distribution update themselves, so nothing is installed.
#pragma once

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

class Updater : public QObject {
    Q_OBJECT

public:
    struct Parts {
        // The feed; the build's when empty.
        std::optional<QString> feed;
        bool demo = false;
        // This program's version; the build's when empty.
        QString version;
        QNetworkAccessManager *network = nullptr;
        // Shows a newer release (or, for a check the user asked for, that
        // there is none); a dialog when empty.
        std::function<void(const std::optional<Release> &newer, bool userInitiated)> show;
        std::chrono::milliseconds interval { 24 * 3600 * 1000 };
    };

    explicit Updater(Parts parts, QObject *parent = nullptr);

    // Checks are possible: a feed and not the demo build.
    [[nodiscard]] bool available() const;
    // Checks now and then every day; once.
    void start();
    [[nodiscard]] bool started() const { return m_timer.isActive(); }
    // A check is waiting for the feed; another is not started meanwhile.
    [[nodiscard]] bool checking() const { return m_checking; }
    // One check; the user's shows its answer also when there is nothing new.
    QCoro::Task<void> check(bool userInitiated);

    // The newest release an appcast lists; none when it lists none.
    [[nodiscard]] static std::optional<Release> newest(const QByteArray &appcast);
    // Compares dotted versions number by number ("1.10" is after "1.9").
    [[nodiscard]] static int compareVersions(const QString &a, const QString &b);

private:
    static void showDialog(const std::optional<Release> &newer, bool userInitiated);

    Parts m_parts;
    QTimer m_timer;
    bool m_checking = false;
};

} // namespace zephlow
