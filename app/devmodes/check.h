// The sync check: brings every account of a store fully up to date with
// Stripe and prints what the system computes from it as one JSON document.
#pragma once

#include "store/dashboard_data.h"
#include "store/store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdio>

namespace zephlow {

struct Check {
    // Marks the store quiet, runs the check and waits for it in 0.1-second
    // turns of the event loop; the report goes to out.
    static void run(Store &store, std::FILE *out = stdout, Store::Clock clock = &AccountEngine::systemTime);
    // For each account in turn: its key, awaited while the key store goes
    // on answering, then a forced sync and a backfill of its engine; then a
    // recompute, and the report with one line break.
    static QCoro::Task<void> task(Store &store, std::FILE *out, Store::Clock clock);
    // The indented JSON text of the store as it stands; changes nothing.
    [[nodiscard]] static QByteArray report(const Store &store, const QDateTime &now);
    // The same, with the figures of the synced engines only: every other
    // account is listed in its place with no figures and an error that says
    // why it was not synced.
    [[nodiscard]] static QByteArray report(
        const Store &store, const QDateTime &now, const QList<AccountEngine *> &synced);
    [[nodiscard]] static QJsonObject block(const DashboardData &data);
    // What standard error says of a settings file at path that could not be
    // read, for the mode named.
    [[nodiscard]] static QString unreadSettingsText(
        const QString &path, QStringView mode = QStringView(u"--check"));
    // Says on standard error what keeps the store from reading its settings,
    // if anything does: a report run then lists no accounts.
    static void tellUnreadSettings(const Store &store, QStringView mode);
    // The accounts a report lists: each id once, by its first record, as the
    // store takes it.
    [[nodiscard]] static QList<AccountConfig> listedAccounts(const Store &store);
    // The lines standard error gets for the saved accounts a report leaves
    // out: records that could not be read, and the later records of an id.
    [[nodiscard]] static QStringList leftOutText(const Store &store, QStringView mode);
    // Says them on standard error.
    static void tellLeftOut(const Store &store, QStringView mode);
    // The account's engine once its key has come, awaited while the key
    // store goes on answering; null when the key never came.
    static QCoro::Task<AccountEngine *> keyedEngine(Store &store, QString id);
    // Why an account that was not synced has no figures of its own.
    [[nodiscard]] static QString unsyncedText(const Store &store, const QString &id);
    // Nearest integer, halves away from zero.
    [[nodiscard]] static qint64 rounded(double value);
    // RFC 3339 in UTC to the second: "2024-03-01T12:00:00Z".
    [[nodiscard]] static QString date(const QDateTime &at);
};

// Turns the event loop in 0.1-second slices until the task has finished: how
// the command-line modes wait for their work before the application exists.
void runToEnd(QCoro::Task<void> task);

// Writes text and one line break, and flushes.
void printLine(std::FILE *out, const QByteArray &text);

} // namespace zephlow
