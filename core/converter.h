// Turns ledger entries into sales in the display currency and reads which
// currencies a set of ledgers uses.
#pragma once

#include "core/ledger_entry.h"
#include "core/rate_book.h"
#include "core/text_index.h"

#include <QList>
#include <QString>

#include <optional>

namespace zephlow {

// Charge id to customer id over a ledger, from the charges that carry both;
// the last entry of a charge wins. Keeps a share of the ledger it was made
// from and places in it, not copies of the ids: drop it before changing that
// ledger, or the change copies the whole list.
class ChargeCustomers {
public:
    ChargeCustomers() = default;
    explicit ChargeCustomers(const QList<LedgerEntry> &ledger);

    [[nodiscard]] std::optional<QString> customer(QAnyStringView chargeId) const;
    // How many charges have a customer.
    [[nodiscard]] qsizetype size() const { return m_charges.size(); }

private:
    [[nodiscard]] QAnyStringView chargeAt(qsizetype i) const { return m_ledger.at(i).chargeId->view(); }

    QList<LedgerEntry> m_ledger;
    // Each charge id at the last entry of it.
    TextIndex m_charges;
};

struct Converter {
    // The currency customers paid most charges in (sourceCurrency, else
    // currency); absent without charges. A tie goes to the code that sorts
    // first, so the answer does not depend on the order of the entries.
    [[nodiscard]] static std::optional<QString> preferredCurrency(const QList<LedgerEntry> &entries);
    // The most frequent balance currency over all entries; absent for none.
    // Ties as above.
    [[nodiscard]] static std::optional<QString> balanceCurrency(const QList<LedgerEntry> &entries);

    // The entry's money in display minor units: as stored when the entry is
    // in the display currency; what the customer paid when they paid in it
    // (a fee without a usable rate then counts as 0); else converted through
    // rates. Absent when that conversion has no rate, and when a gross or net
    // would leave the signed 64-bit range (only absurd amounts get there).
    [[nodiscard]] static std::optional<Sale> sale(const LedgerEntry &entry, const QString &display,
                                                  const RateBook &rates,
                                                  const ChargeCustomers &chargeCustomers);

    // A charge that started a subscription.
    [[nodiscard]] static bool isNewSubscription(const LedgerEntry &entry);
};

// The money of ledger entries in one display currency, by the rules of
// Converter::sale, for many entries in a row: the rates and scales of each
// currency are looked up once, not for every entry. Keeps what it needs of the
// rate book.
class SaleConverter {
public:
    struct Amounts {
        qint64 gross = 0;
        qint64 fee = 0;
        qint64 net = 0;
    };

    SaleConverter(const QString &display, const RateBook &rates);

    // Absent exactly when Converter::sale is.
    [[nodiscard]] std::optional<Amounts> amounts(const LedgerEntry &entry);

    // The conversion of each balance currency the amounts so far came from,
    // when that is not the display currency: the amounts stay the same under
    // any rate book that converts these currencies alike.
    struct Currency {
        QString code;
        double scale = 0;
        RateBook::Conversion conversion;
    };
    [[nodiscard]] const QList<Currency> &used() const { return m_currencies; }

private:
    Currency &currency(QStringView code);

    QString m_display;
    double m_displayScale = 0;
    RateBook m_rates;
    // A ledger holds few currencies, most entries in one of them.
    QList<Currency> m_currencies;
    qsizetype m_last = -1;
};

} // namespace zephlow
