// The phrases, links and dates of facts.
#include "core/date_format.h"
#include "core/endpoints.h"
#include "core/fact_builder.h"
#include "core/sentence.h"
#include "core/str.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <string_view>

namespace zephlow {

namespace {

using namespace std::string_view_literals;

// Largest monthly value first; items of equal value keep their order.
QList<SubItem> byValue(QList<SubItem> items)
{
    // The list came in by value, so sorting it leaves the caller's order untouched.
    std::stable_sort(items.begin(), items.end(),
        [](const SubItem &a, const SubItem &b) { return a.monthly() > b.monthly(); });
    return items;
}

// The adjective of a billing interval: "monthly", "daily". A price without an
// interval is billed once.
QString billingWord(const std::optional<QString> &interval)
{
    // A missing interval and an empty one mean the same here, so the code below can rely on having
    // a word to extend.
    if (!interval || interval->isEmpty())
        return QStringLiteral("one-time");
    // Adding "ly" works for month, week and year, but would turn "day" into "dayly", so that one
    // is spelled out.
    if (*interval == QLatin1String("day"))
        return QStringLiteral("daily");
    return *interval + QStringLiteral("ly");
}

// Makes exactly one fact per call. The interval test comes before the comparison of values, so a
// plan that keeps its name but moves from month to year reads "switched Pro to yearly billing",
// whichever monthly value is larger. Without a known name, or with a new one, the monthly values
// decide, and equal values make a neutral switch.
void priceChange(
    const SubItem &old, const SubItem &now, const Catalog &catalog, const FactBuilder::AddFact &add)
{
    const std::optional<QString> name = catalog.phraseName(old);
    if (name && catalog.name(old) == catalog.name(now) && old.interval != now.interval) {
        add(FactKind::planSwitch,
            QStringLiteral("switched ") + *name + QStringLiteral(" to ") + billingWord(now.interval)
                + QStringLiteral(" billing"));
        return;
    }
    const QString labels = catalog.label(old) + QStringLiteral(" to ") + catalog.label(now);
    const double before = old.monthly();
    const double after = now.monthly();
    if (after > before)
        add(FactKind::upgrade, QStringLiteral("upgraded from ") + labels);
    else if (after < before)
        add(FactKind::downgrade, QStringLiteral("downgraded from ") + labels);
    else
        add(FactKind::planSwitch, QStringLiteral("switched from ") + labels);
}

// Expects the two quantities to differ, as itemFacts checks: equal ones would be told as a
// reduction. Going from 3 to 5 gives "increased Seats from 3 to 5".
void quantityChange(
    const SubItem &prior, const SubItem &item, const Catalog &catalog, const FactBuilder::AddFact &add)
{
    QString name;
    if (auto known = catalog.phraseName(item)) {
        name = *known;
    } else {
        // An item without a name is called by its price. The price is asked for a copy with
        // quantity 1, so that the name speaks of one unit and the quantities appear only in "from
        // 3 to 5".
        SubItem one = item;
        one.quantity = 1;
        name = QStringLiteral("a ") + catalog.price(one) + QStringLiteral(" item");
    }
    const bool more = prior.quantity < item.quantity;
    add(more ? FactKind::moreSeats : FactKind::fewerSeats,
        (more ? QStringLiteral("increased ") : QStringLiteral("reduced ")) + name + QStringLiteral(" from ")
            + QString::number(prior.quantity) + QStringLiteral(" to ") + QString::number(item.quantity));
}

// The text of a JSON value as Str::nonEmpty reads it, or none.
std::optional<std::string_view> idView(const std::optional<JsonValue> &value)
{
    // Stripe gives a reference either as a bare id or, when expanded, as the whole object, so both
    // shapes lead to the id. Empty text counts as no id, which lets the caller fall back to
    // another.
    if (!value)
        return std::nullopt;
    if (auto text = value->textView())
        return text->empty() ? std::nullopt : text;
    if (auto object = value->object())
        return object->textView("id");
    return std::nullopt;
}

} // namespace

QString FactBuilder::signupPhrase(const JsonObject &subscription, const Catalog &catalog, bool trial)
{
    return signupPhrase(SubItem::items(subscription), catalog, trial);
}

QString FactBuilder::signupPhrase(const QList<SubItem> &subscriptionItems, const Catalog &catalog, bool trial)
{
    const QList<SubItem> items = byValue(subscriptionItems);
    // Must come before first(), which needs at least one item.
    if (items.isEmpty())
        return trial ? QStringLiteral("started a trial") : QStringLiteral("subscribed");

    // The item with the largest monthly value leads the phrase and gets the full label; the others
    // follow in their short form. Items worth 5 and 99 a month name the 99 one first, then the
    // other after "with".
    QString phrase = (trial ? QStringLiteral("started a trial of ") : QStringLiteral("subscribed to "))
        + catalog.label(items.first());
    if (items.size() > 1) {
        QStringList rest;
        for (qsizetype i = 1; i < items.size(); ++i)
            rest.append(catalog.shortText(items[i]));
        phrase += QStringLiteral(" with ") + Sentence::join(rest);
    }
    return phrase;
}

// Items are matched by their id, not by place in the list or by price. The hash and the two lists
// below hold pointers into old and items, so neither list may change before this returns.
void FactBuilder::itemFacts(
    const QList<SubItem> &old, const QList<SubItem> &items, const Catalog &catalog, const AddFact &add)
{
    QHash<QString, const SubItem *> oldById;
    oldById.reserve(old.size());
    for (const SubItem &item : old) {
        // If an id occurs twice, the first item stands for it; a plain insert would let the last
        // one win.
        if (!oldById.contains(item.id))
            oldById.insert(item.id, &item);
    }
    QSet<QString> newIds;
    newIds.reserve(items.size());
    for (const SubItem &item : items)
        newIds.insert(item.id);

    QList<const SubItem *> added;
    QList<const SubItem *> removed;
    for (const SubItem &item : items) {
        if (!oldById.contains(item.id))
            added.append(&item);
    }
    for (const SubItem &item : old) {
        if (!newIds.contains(item.id))
            removed.append(&item);
    }

    // Kept items are reported in the order of the new list. A changed price takes precedence over
    // a changed quantity, so an item with both yields one fact, from priceChange. An id unknown to
    // the hash gives a null pointer and is left to the steps below.
    for (const SubItem &item : items) {
        const SubItem *prior = oldById.value(item.id);
        if (!prior)
            continue;
        if (prior->priceId != item.priceId)
            priceChange(*prior, item, catalog, add);
        else if (prior->quantity != item.quantity)
            quantityChange(*prior, item, catalog, add);
    }

    // One item out and one in is a new price for the same place in the plan.
    if (added.size() == 1 && removed.size() == 1) {
        // The removed item is the "before" and the added one the "after"; swapping them would turn
        // upgrades into downgrades. With other counts, such as one out and two in, there is no
        // single pair, and each item gets its own fact.
        priceChange(*removed.first(), *added.first(), catalog, add);
        return;
    }
    for (const SubItem *item : std::as_const(added)) {
        const QString shortText = catalog.shortText(*item);
        const QString price = catalog.price(*item);
        QString phrase = QStringLiteral("added ") + shortText;
        // The short text can already contain the price, as in "a $5/mo add-on"; it is then not
        // repeated in parentheses.
        if (!shortText.contains(price))
            phrase += QStringLiteral(" (") + price + u')';
        add(FactKind::addOn, phrase);
    }
    for (const SubItem *item : std::as_const(removed))
        add(FactKind::removedAddOn, QStringLiteral("removed ") + catalog.shortText(*item));
}

QString FactBuilder::dashboardRoot()
{
    return Endpoints::stripeDashboard().toString(QUrl::FullyEncoded) + u'/';
}

std::optional<QUrl> FactBuilder::dashboardURL(const StripeEvent &event)
{
    return dashboardURL(event, dashboardRoot());
}

std::optional<QUrl> FactBuilder::dashboardURL(const StripeEvent &event, const QString &root)
{
    const auto [id, kind, paymentIntent] = event.object.values({ "id", "object", "payment_intent" });
    return dashboardURL(event.livemode, id, kind, paymentIntent, root);
}

std::optional<QUrl> FactBuilder::dashboardURL(bool livemode, const std::optional<JsonValue> &idValue,
    const std::optional<JsonValue> &kindValue, const std::optional<JsonValue> &paymentIntent, const QString &root)
{
    // A single link has no other facts to share its texts with, so the table lives only for this
    // call.
    FactTexts texts;
    return dashboardLink(livemode, idValue, kindValue, paymentIntent, root, texts).toOptional();
}

FactLink FactBuilder::dashboardLink(bool livemode, const std::optional<JsonValue> &idValue,
    const std::optional<JsonValue> &kindValue, const std::optional<JsonValue> &paymentIntent,
    const QString &root, FactTexts &texts)
{
    // Without a textual id there is no link at all, not even one to the dashboard's root.
    const std::optional<std::string_view> id = idValue ? idValue->textView() : std::nullopt;
    if (!id)
        return {};

    QVarLengthArray<char16_t, 128> start;
    const auto add = [&start](QStringView part) { start.append(part.utf16(), part.size()); };
    add(root);
    // Goes between the root and the section, giving root, "test/", "invoices/" and then the id.
    if (!livemode)
        add(u"test/");
    const auto kind = kindValue ? kindValue->textView() : std::nullopt;
    // Reads the buffer when called, so each branch must add its section first.
    const auto startText = [&] { return texts.text(QStringView(start.data(), start.size())); };
    if (kind == "subscription"sv) {
        add(u"subscriptions/");
        // The subscription's id, which its facts hold already.
        return FactLink(startText(), texts.utf8(*id));
    }
    if (kind == "invoice"sv) {
        add(u"invoices/");
        return FactLink(startText(), texts.single(*id));
    }
    if (kind == "charge"sv) {
        add(u"payments/");
        // A charge is linked through its payment intent when it has one, and through its own id
        // otherwise.
        return FactLink(startText(), texts.single(idView(paymentIntent).value_or(*id)));
    }
    // Any other kind, or none, links to the root alone, with "test/" in test mode, and carries no
    // id.
    return FactLink(startText(), std::nullopt);
}

QString FactBuilder::shortDate(qint64 seconds)
{
    return DateTexts::format(u"MMMd", seconds);
}

} // namespace zephlow
