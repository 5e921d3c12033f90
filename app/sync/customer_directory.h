// The account's customer records as looked up at Stripe and kept with the
// cache, and the look-ups under way.
#pragma once

#include "core/story.h"
#include "sync/account_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zephlow {

struct CustomerDirectory {
    // By customer id; an empty record for a customer Stripe no longer knows.
    QHash<QString, CustomerInfo> records;
    QSet<QString> fetching;

    // The text to show for a customer: its record's, else the name its
    // charges carry (inlineNames); absent when neither has one.
    [[nodiscard]] std::optional<QString> name(
        const std::optional<QString> &customer, const QHash<QString, QString> &inlineNames) const;
    // Up to limit customers of the stories, those of stories with more than
    // payments first, that have no record and are not being looked up.
    [[nodiscard]] QStringList toFetch(const QList<Story> &stories, int limit) const;
    // The Stripe path of a customer's record.
    [[nodiscard]] static QString path(const QString &customer);
};

} // namespace zephlow
