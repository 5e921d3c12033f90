#include "core/catalog.h"

#include "core/bidi_text.h"
#include "core/money.h"

namespace zephlow {

namespace {

QString unitWord(const QString &interval)
{
    if (interval == QLatin1String("week"))
        return QStringLiteral("wk");
    if (interval == QLatin1String("month"))
        return QStringLiteral("mo");
    if (interval == QLatin1String("year"))
        return QStringLiteral("yr");
    // "day" and any interval we don't know name themselves.
    return interval;
}

// The most of a name a phrase takes: more than a story's longest paragraph
// shows, so that a huge name (Stripe keeps what it is given) costs each of
// the many phrases that hold it no more than that.
constexpr qsizetype kNameInPhrase = 1000;

QString namePart(const QString &name)
{
    if (name.size() <= kNameInPhrase)
        return name;
    // Never half a character, nor a letter without its marks.
    qsizetype at = kNameInPhrase;
    while (at > 0 && (name[at].isLowSurrogate() || name[at].isMark()))
        --at;
    return name.left(at) + QChar(0x2026);
}

} // namespace

std::optional<QString> Catalog::name(const SubItem &item) const
{
    if (item.productId) {
        if (auto it = products.constFind(*item.productId); it != products.constEnd())
            return *it;
    }
    return item.nickname;
}

QString Catalog::price(const SubItem &item) const
{
    if (item.metered || !item.unitAmount)
        return QStringLiteral("usage-based");
    const qint64 amount = item.periodAmount();
    // A whole amount of the currency drops its fraction: whole dollars, whole
    // dinars (a thousand fils), every amount of yen.
    // Isolated: the price always sits inside an English phrase.
    const QString text
        = BidiText::amount(Money::format(amount, item.currency, Money::isWhole(amount, item.currency), true));
    if (!item.interval)
        return text;
    const QString unit = unitWord(*item.interval);
    if (item.intervalCount >= 2)
        return text + QStringLiteral(" every ") + QString::number(item.intervalCount) + u' ' + unit;
    return text + u'/' + unit;
}

std::optional<QString> Catalog::phraseName(const SubItem &item) const
{
    // Isolated like the price: a product named in Hebrew or Arabic would
    // otherwise turn the English phrase around it.
    if (auto n = name(item))
        return BidiText::isolated(namePart(*n));
    return std::nullopt;
}

QString Catalog::label(const SubItem &item) const
{
    if (auto n = phraseName(item))
        return *n + QStringLiteral(" (") + price(item) + u')';
    return QStringLiteral("the ") + price(item) + QStringLiteral(" plan");
}

QString Catalog::shortText(const SubItem &item) const
{
    if (auto n = phraseName(item)) {
        if (item.quantity < 2)
            return *n;
        return *n + QStringLiteral(" \u00d7") + QString::number(item.quantity);
    }
    return QStringLiteral("a ") + price(item) + QStringLiteral(" add-on");
}

} // namespace zephlow
