#include "core/money.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace zephlow {

namespace {

// A three-letter code in one number, so the scale look-up needs no allocation.
constexpr quint32 pack(const char (&code)[4])
{
    return quint32(code[0]) << 16 | quint32(code[1]) << 8 | quint32(code[2]);
}

// The code lower-cased and packed, when it is three ASCII characters.
std::optional<quint32> packed(QStringView code)
{
    if (code.size() != 3)
        return std::nullopt;
    quint32 key = 0;
    for (const QChar c : code) {
        char16_t u = c.unicode();
        if (u >= 0x80)
            return std::nullopt;
        if (u >= u'A' && u <= u'Z')
            u += u'a' - u'A';
        key = key << 8 | u;
    }
    return key;
}

bool isZeroDecimal(quint32 code)
{
    static constexpr std::array codes = {
        pack("bif"), pack("clp"), pack("djf"), pack("gnf"), pack("jpy"), pack("kmf"), pack("krw"), pack("mga"),
        pack("pyg"), pack("rwf"), pack("ugx"), pack("vnd"), pack("vuv"), pack("xaf"), pack("xof"), pack("xpf"),
    };
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool isThreeDecimal(quint32 code)
{
    static constexpr std::array codes = {
        pack("bhd"), pack("jod"), pack("kwd"), pack("omr"), pack("tnd"),
    };
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

double Money::scale(const QString &currency)
{
    // Codes come as lower-case ASCII; anything else gets Unicode's lower case
    // first, as a few other characters lower to ASCII letters (the Kelvin sign
    // to "k").
    const bool ascii = std::all_of(currency.cbegin(), currency.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const std::optional<quint32> code = ascii ? packed(currency) : packed(currency.toLower());
    if (!code)
        return 100;
    if (isZeroDecimal(*code))
        return 1;
    if (isThreeDecimal(*code))
        return 1000;
    return 100;
}

bool Money::isWhole(qint64 amount, const QString &currency)
{
    return amount % qint64(scale(currency)) == 0;
}

} // namespace zephlow
