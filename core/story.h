// What one customer did within a short stretch of time.
#pragma once

#include "core/fact.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zephlow {

// A run of one customer's facts whose dates follow each other without a long
// pause. Everything but the fields is derived from the facts on each read;
// start, end, headline, currency and title need at least one fact, which
// every story StoryBuilder makes has.
struct Story {
    // The account id, ":" and the id of the first fact.
    QString id;
    QString accountId;
    // The first fact's customer; absent for a fact without one.
    std::optional<QString> customerId;
    // Ascending by date.
    QList<Fact> facts;

    [[nodiscard]] qint64 start() const;
    [[nodiscard]] qint64 end() const;
    // The fact of the most important kind; the earliest among equals.
    [[nodiscard]] const Fact &headline() const;
    // Sum over all facts as they stand, whatever their currencies.
    [[nodiscard]] qint64 mrrDelta() const;
    // The headline's currency.
    [[nodiscard]] QString currency() const;
    // True when every fact is a payment (and for no facts at all).
    [[nodiscard]] bool isPaymentsOnly() const;
    // The headline kind's title, with " +N" for N further kinds besides payments.
    [[nodiscard]] QString title() const;
    // One sentence telling the story, without a final full stop.
    [[nodiscard]] QString summary() const;
};

struct StoryBuilder {
    // The gap of the activity feed's stories: twelve hours.
    static constexpr double kGap = 43200;

    // Cuts facts, in any order, into stories per customer: a fact more than
    // gap seconds after the previous fact of its customer starts a new story.
    // Each fact without a customer is a story of its own. Newest last fact
    // first; stories whose last facts share a date keep the order in which
    // their customers first appear among the facts.
    [[nodiscard]] static QList<Story> stories(const QList<Fact> &facts, const QString &accountId, double gap);
};

} // namespace zephlow
