#include "core/money.h"

#include <gtest/gtest.h>

using namespace zephlow;

TEST(MoneyScale, MinorUnitsPerCode)
{
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("usd"), 100},
        {QStringLiteral("eur"), 100},
        {QStringLiteral("jpy"), 1},
        {QStringLiteral("krw"), 1},
        {QStringLiteral("xpf"), 1},
        {QStringLiteral("bif"), 1},
        {QStringLiteral("kwd"), 1000},
        {QStringLiteral("tnd"), 1000},
        {QStringLiteral("bhd"), 1000},
        // Looked up in lower case.
        {QStringLiteral("JPY"), 1},
        {QStringLiteral("KwD"), 1000},
        {QStringLiteral("USD"), 100},
        // U+212A KELVIN SIGN lowers to "k".
        {QStringLiteral("\u212Amf"), 1},
        {QStringLiteral("j\u00e9y"), 100},
        // Anything that is not a known code has two decimals.
        {QString(), 100},
        {QStringLiteral("jp"), 100},
        {QStringLiteral("jpyy"), 100},
        {QStringLiteral(" jpy"), 100},
    };
    for (const auto &[code, scale] : cases)
        EXPECT_EQ(Money::scale(code), scale) << code.toStdString();
}
