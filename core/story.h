// What one customer did within a short stretch of time.
#pragma once

#include "core/compact_text.h"
#include "core/fact.h"
#include "core/id_text.h"
#include "core/index_iterator.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <iterator>
#include <optional>

namespace zephlow {

// The facts of one story, read as a list. A story made by StoryBuilder holds
// no copies: it shares the list of facts it was cut from, with every other
// story cut from it, and knows where its own facts stand in that list.
class StoryFacts {
    struct Book;

public:
    // Positions among all the book's stories' facts.
    using const_iterator = IndexIterator<Book, Fact>;
    using value_type = Fact;
    using iterator = const_iterator;

    StoryFacts() = default;
    StoryFacts(std::initializer_list<Fact> facts);
    StoryFacts(QList<Fact> facts);

    [[nodiscard]] qsizetype size() const { return m_count; }
    [[nodiscard]] qsizetype count() const { return m_count; }
    [[nodiscard]] bool isEmpty() const { return m_count == 0; }
    [[nodiscard]] const Fact &at(qsizetype i) const;
    const Fact &operator[](qsizetype i) const { return at(i); }
    [[nodiscard]] const Fact &first() const { return at(0); }
    [[nodiscard]] const Fact &last() const { return at(m_count - 1); }
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
    [[nodiscard]] const_iterator cbegin() const;
    [[nodiscard]] const_iterator cend() const;
    [[nodiscard]] QList<Fact> toList() const;

    // Adding to a story gives it a list of its own.
    void append(const Fact &fact);
    StoryFacts &operator<<(const Fact &fact)
    {
        append(fact);
        return *this;
    }

private:
    friend struct StoryBuilder;

    // What the stories cut from one list of facts share: that list, and the
    // positions of each story's facts, one story after another.
    struct Book : QSharedData {
        QList<Fact> facts;
        // Empty when the facts stand in their own order, as in a story's own list.
        QList<qint32> order;

        [[nodiscard]] const Fact &at(qsizetype at) const;
    };

    StoryFacts(QExplicitlySharedDataPointer<Book> book, qint32 from, qint32 count);

    QExplicitlySharedDataPointer<Book> m_book;
    qint32 m_from = 0;
    qint32 m_count = 0;
};

inline const Fact &StoryFacts::Book::at(qsizetype at) const
{
    return facts.at(order.isEmpty() ? at : order.at(at));
}

inline StoryFacts::const_iterator StoryFacts::begin() const
{
    return const_iterator(m_book.data(), m_from);
}

inline StoryFacts::const_iterator StoryFacts::end() const
{
    return const_iterator(m_book.data(), m_from + m_count);
}

inline StoryFacts::const_iterator StoryFacts::cbegin() const
{
    return begin();
}

inline StoryFacts::const_iterator StoryFacts::cend() const
{
    return end();
}

inline const Fact &StoryFacts::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < m_count);
    return m_book->at(m_from + i);
}

// A run of one customer's facts whose dates follow each other without a long
// pause. Everything but the fields is derived from the facts on each read;
// start, end, headline, currency and title need at least one fact, which
// every story StoryBuilder makes has.
struct Story {
    // The account id, ":" and the id of the first fact.
    IdText id;
    CompactText accountId;
    // The first fact's customer; absent for a fact without one.
    OptionalText customerId;
    // Ascending by date.
    StoryFacts facts;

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
