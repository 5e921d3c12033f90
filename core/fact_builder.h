// Turns one Stripe event into the facts that the feed, the customer stories,
// the MRR movement and the notifications are made of.
#pragma once

#include "core/catalog.h"
#include "core/compact_text.h"
#include "core/fact_texts.h"
#include "core/fact.h"
#include "core/json.h"
#include "core/stripe_event.h"
#include "core/sub_item.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace zephlow {

struct FactBuilder {
    using AddFact = std::function<void(FactKind kind, const QString &phrase)>;

    // The facts of one event, in the order they are made; none for an event
    // type that says nothing about a customer. Pure: the same arguments give
    // the same facts. now is when time-limited discounts are judged.
    [[nodiscard]] static QList<Fact> facts(
        const StripeEvent &event, const Catalog &catalog, bool churnOnSchedule, const QDateTime &now);
    // The same with the dashboard root read beforehand, for many events.
    [[nodiscard]] static QList<Fact> facts(const StripeEvent &event, const Catalog &catalog,
        bool churnOnSchedule, const QDateTime &now, const QString &dashboardRoot);
    // The same sharing their texts with the other facts made with texts.
    [[nodiscard]] static QList<Fact> facts(const StripeEvent &event, const Catalog &catalog,
        bool churnOnSchedule, const QDateTime &now, const QString &dashboardRoot, FactTexts &texts);

    // "subscribed to Pro ($99/mo) with Seats ×3 and a $5/mo add-on", or
    // "started a trial of ..." when trial.
    [[nodiscard]] static QString signupPhrase(
        const JsonObject &subscription, const Catalog &catalog, bool trial);
    // The same from the subscription's items, read already.
    [[nodiscard]] static QString signupPhrase(const QList<SubItem> &items, const Catalog &catalog, bool trial);

    // Compares the items before and after an update and hands every change
    // found to add, in order: kept items, then one replaced price, or the
    // added and then the removed items.
    static void itemFacts(
        const QList<SubItem> &old, const QList<SubItem> &items, const Catalog &catalog, const AddFact &add);

    // The page of the event's object in the Stripe dashboard; test-mode
    // events link into the dashboard's test data.
    [[nodiscard]] static std::optional<QUrl> dashboardURL(const StripeEvent &event);
    [[nodiscard]] static std::optional<QUrl> dashboardURL(const StripeEvent &event, const QString &root);
    // The same from the object's "id", "object" and "payment_intent", read already.
    [[nodiscard]] static std::optional<QUrl> dashboardURL(bool livemode, const std::optional<JsonValue> &id,
        const std::optional<JsonValue> &kind, const std::optional<JsonValue> &paymentIntent, const QString &root);
    // The same as a fact keeps it.
    [[nodiscard]] static FactLink dashboardLink(bool livemode, const std::optional<JsonValue> &id,
        const std::optional<JsonValue> &kind, const std::optional<JsonValue> &paymentIntent,
        const QString &root, FactTexts &texts);
    // What every dashboard link starts with: the configured dashboard and a
    // slash. It comes from the environment, so it is read once per batch.
    [[nodiscard]] static QString dashboardRoot();

    // Month abbreviation and day in the user's date format and the local zone:
    // "Mar 31" in US English.
    [[nodiscard]] static QString shortDate(qint64 seconds);
};

} // namespace zephlow
