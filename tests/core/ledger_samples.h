// Two ledger entries for reading and writing tests: one with every field,
// one with only the fields always written; and ledger texts edited as people
// and other programs may leave them.
#pragma once

#include "core/ledger_entry.h"

#include <QByteArray>

#include <string>
#include <string_view>

namespace zephlow::test {

inline const LedgerEntry kFull = {
    .id = QStringLiteral("txn_1"),
    .created = 1700000000,
    .amount = 2200,
    .fee = 94,
    .net = 2106,
    .customer = QStringLiteral("cus_1"),
    .chargeId = QStringLiteral("ch_1"),
    .description = QStringLiteral("Subscription creation"),
    .exchangeRate = 1.0987654321,
    .sourceAmount = 2000,
    .category = QStringLiteral("charge"),
    .currency = QStringLiteral("usd"),
    .sourceCurrency = QStringLiteral("eur"),
};

inline const LedgerEntry kBare = {
    .id = QStringLiteral("txn_2"),
    .created = 1700000100,
    .amount = -5000,
    .fee = 0,
    .net = -5000,
    .category = QStringLiteral("payout"),
    .currency = QStringLiteral("usd"),
};

// The entry in its stored form.
inline QByteArray storedText(const LedgerEntry &entry)
{
    QByteArray out;
    entry.writeStored(out);
    return out;
}

// Every occurrence of from in text replaced with to.
inline std::string replaced(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    size_t done = 0;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
        out.append(text.substr(done, at - done)).append(to);
        done = at + from.size();
    }
    return out.append(text.substr(done));
}

// The list with a space after each comma between entries.
inline std::string spaced(const std::string &list)
{
    return replaced(list, R"(},{"id":)", R"(}, {"id":)");
}

// The file laid out as people lay JSON out: an entry a line, a space after
// each colon and comma.
inline std::string laidOut(const std::string &file)
{
    return replaced(replaced(replaced(file, R"(},{)", "},\n  {"), R"(":)", R"(": )"), R"(,")", R"(, ")");
}

// An entry's text with its amount damaged as a hand edit may leave it.
inline std::string damagedAmount(std::string text)
{
    const size_t at = text.find(R"("amount":)") + 9;
    return text.replace(at, text.find(',', at) - at, "1.5.");
}

} // namespace zephlow::test
