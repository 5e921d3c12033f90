// What the figures take from the engines' ledgers, kept from one recompute to
// the next. Walking a few hundred thousand ledger entries costs more than all
// the rest of a recompute, and most recomputes follow changes that leave every
// ledger as it was. Everything kept is keyed on all it was made from, so a
// kept value is always the value a fresh walk would give.
#pragma once

#include "core/converter.h"
#include "core/rate_book.h"
#include "core/summarizer.h"
#include "sync/account_engine.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

namespace zephlow {

// Names the content of an engine's ledger without walking it. An engine only
// ever adds entries to its ledger (then sorts the whole), never edits or drops
// one, so for as long as one engine lives, where its entries are stored and
// how many there are tell one content from another. The entries at both ends
// are compared as well, as a cheap guard.
class LedgerMark {
public:
    LedgerMark() = default;
    explicit LedgerMark(const AccountEngine &engine);

    friend bool operator==(const LedgerMark &a, const LedgerMark &b);

private:
    // Null once the engine is gone: a later engine at the same address is
    // another one.
    QPointer<const AccountEngine> m_engine;
    const LedgerEntry *m_entries = nullptr;
    qsizetype m_size = 0;
    QString m_firstId;
    QString m_lastId;
    qint64 m_firstCreated = 0;
    qint64 m_lastCreated = 0;
};

class LedgerCache {
public:
    struct Currency {
        QString code;
        // Charges customers paid in this currency.
        qint64 charges = 0;
    };

    // What follows from an engine's ledger alone.
    struct Ledger {
        // Every code an entry is in or was paid in, each once, in order of
        // first appearance.
        QList<Currency> currencies;
        std::optional<QString> balanceCurrency;
        // The rates this ledger alone holds.
        RateBook rates;
    };

    // An engine's sales in a display currency. Which customer a sale belongs
    // to is not kept: no figure reads it.
    struct Sales {
        SaleIndex index;
        // Sales no rate converts.
        qint64 unconverted = 0;
    };

    [[nodiscard]] const Ledger &ledger(const AccountEngine &engine);
    [[nodiscard]] const Sales &sales(const AccountEngine &engine, const QString &display, const RateBook &rates);
    // The rate book of the engines' ledgers joined in this order.
    [[nodiscard]] const RateBook &rates(const QList<AccountEngine *> &engines);

    // Make what ledger(), and sales() with display and rates, would for each
    // of the engines, the engines side by side: a first recompute then walks
    // their ledgers at once instead of one after another.
    void prepareLedgers(const QList<AccountEngine *> &engines);
    void prepareSales(const QList<AccountEngine *> &engines, const QString &display, const RateBook &rates);

    // The same work in two steps, so that it can run on another thread: work()
    // takes what it needs from the engines (shares of their ledgers) on this
    // thread, Work::run() makes it anywhere, and takeIn() keeps, back on this
    // thread, what was made from ledgers that are still as they were.
    class Work {
    public:
        // Ledger entries to walk.
        [[nodiscard]] qsizetype entries() const;
        void run();

    private:
        friend class LedgerCache;
        struct Item {
            const AccountEngine *engine;
            LedgerMark mark;
            QList<LedgerEntry> ledger;
            std::optional<Ledger> made;
            // Sales are made when display is set.
            std::optional<Sales> sales;
            QList<SaleConverter::Currency> conversions;
        };
        QList<Item> m_items;
        std::optional<QString> m_display;
        RateBook m_rates;
    };
    [[nodiscard]] Work ledgerWork(const QList<AccountEngine *> &engines);
    [[nodiscard]] Work salesWork(const QList<AccountEngine *> &engines, const QString &display, const RateBook &rates);
    // Only the work of the engines listed (all of them alive) is kept.
    void takeIn(Work &&work, const QList<AccountEngine *> &engines);

    // Forgets the engines that are not listed.
    void keepOnly(const QList<AccountEngine *> &engines);

private:
    struct Entry {
        LedgerMark ledgerMark;
        std::optional<Ledger> ledger;

        LedgerMark salesMark;
        QString display;
        // All the sales read of the rate book.
        QList<SaleConverter::Currency> conversions;
        std::optional<Sales> sales;
    };

    struct Stale;
    [[nodiscard]] static Ledger makeLedger(const QList<LedgerEntry> &entries);
    [[nodiscard]] static Sales makeSales(const QList<LedgerEntry> &entries, SaleIndex reuse, const QString &display,
        const RateBook &rates, QList<SaleConverter::Currency> &conversions);
    // The sales of the engine into entry, reusing the memory of its index;
    // mark is the engine's ledger's.
    static void makeSales(Entry &entry, const AccountEngine &engine, const LedgerMark &mark, const QString &display,
        const RateBook &rates);
    [[nodiscard]] bool salesKept(const Entry &entry, const AccountEngine &engine, const QString &display,
        const RateBook &rates) const;

    QHash<const AccountEngine *, Entry> m_entries;
    QList<LedgerMark> m_ratesMarks;
    RateBook m_rates;
};

} // namespace zephlow
