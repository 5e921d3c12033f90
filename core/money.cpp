#include "money.h"

#include <QSet>

namespace zephlow {

namespace {

bool isZeroDecimal(const QString &code)
{
    static const QSet<QString> codes = {
        QStringLiteral("bif"), QStringLiteral("clp"), QStringLiteral("djf"), QStringLiteral("gnf"),
        QStringLiteral("jpy"), QStringLiteral("kmf"), QStringLiteral("krw"), QStringLiteral("mga"),
        QStringLiteral("pyg"), QStringLiteral("rwf"), QStringLiteral("ugx"), QStringLiteral("vnd"),
        QStringLiteral("vuv"), QStringLiteral("xaf"), QStringLiteral("xof"), QStringLiteral("xpf"),
    };
    return codes.contains(code);
}

bool isThreeDecimal(const QString &code)
{
    static const QSet<QString> codes = {
        QStringLiteral("bhd"), QStringLiteral("jod"), QStringLiteral("kwd"),
        QStringLiteral("omr"), QStringLiteral("tnd"),
    };
    return codes.contains(code);
}

} // namespace

double Money::scale(const QString &currency)
{
    const QString code = currency.toLower();
    if (isZeroDecimal(code))
        return 1;
    if (isThreeDecimal(code))
        return 1000;
    return 100;
}

} // namespace zephlow
