// Readable gtest output for ledger values.
#pragma once

#include "core/ledger_entry.h"

#include <ostream>
#include <optional>

namespace zephlow {

namespace printers {

// The quotes set text apart from a missing value: an empty text prints as "" and an absent one as
// a bare none.
inline void print(std::ostream *os, const QString &text)
{
    *os << '"' << text.toStdString() << '"';
}

inline void print(std::ostream *os, const CompactText &text)
{
    print(os, text.toString());
}

inline void print(std::ostream *os, const OptionalText &text)
{
    if (text)
        print(os, *text);
    else
        *os << "none";
}

inline void print(std::ostream *os, const IdText &text)
{
    print(os, text.toString());
}

inline void print(std::ostream *os, const OptionalIdText &text)
{
    if (text)
        print(os, *text);
    else
        *os << "none";
}

inline void print(std::ostream *os, const InternedText &text)
{
    print(os, text.toString());
}

inline void print(std::ostream *os, const OptionalInternedText &text)
{
    if (text)
        print(os, *text);
    else
        *os << "none";
}

// Values are streamed without quotes, so T needs an operator<< for std::ostream. A present zero
// prints as 0, not as none.
template<typename T>
void print(std::ostream *os, const PackedOptional<T> &value)
{
    if (value)
        *os << *value;
    else
        *os << "none";
}

template<typename T>
void print(std::ostream *os, const std::optional<T> &value)
{
    if (!value) {
        *os << "none";
        return;
    }
    // QString has no operator<< for std::ostream. The choice has to be made at compile time, since
    // with a plain if the streaming branch would be compiled for QString as well and fail.
    if constexpr (std::is_same_v<T, QString>)
        print(os, *value);
    else
        *os << *value;
}

} // namespace printers

// GoogleTest finds PrintTo through the namespace of its argument, so this has to stay in the
// namespace of LedgerEntry. A test file that compares entries needs this header, or its failures
// fall back to GoogleTest's generic output.
inline void PrintTo(const LedgerEntry &e, std::ostream *os)
{
    using printers::print;
    *os << "{id ";
    print(os, e.id);
    *os << ", created " << e.created << ", category ";
    print(os, e.category);
    *os << ", currency ";
    print(os, e.currency);
    *os << ", amount " << e.amount << ", fee " << e.fee << ", net " << e.net << ", exchangeRate ";
    print(os, e.exchangeRate);
    *os << ", sourceCurrency ";
    print(os, e.sourceCurrency);
    *os << ", sourceAmount ";
    print(os, e.sourceAmount);
    *os << ", customer ";
    print(os, e.customer);
    *os << ", chargeId ";
    print(os, e.chargeId);
    *os << ", description ";
    print(os, e.description);
    *os << '}';
}

// Found in the same way as the printer for LedgerEntry. Numbers are streamed directly, while
// category and customer go through print for its quotes and its none.
inline void PrintTo(const Sale &s, std::ostream *os)
{
    using printers::print;
    *os << "{created " << s.created << ", category ";
    print(os, s.category);
    *os << ", gross " << s.gross << ", fee " << s.fee << ", net " << s.net << ", customer ";
    print(os, s.customer);
    *os << ", isNewSubscription " << s.isNewSubscription << '}';
}

} // namespace zephlow
