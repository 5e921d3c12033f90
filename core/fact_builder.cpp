/*
 * Turns one Stripe event into the facts it tells about a customer. The event's type picks one rule
 * of Rules, which reads the object and hands each finding to Facts::add, where the fields common
 * to all facts of the event are filled in. Facts also holds what the rules share, such as the
 * items and the state phrase, each read on first need. An update can yield several facts, so its
 * revenue change is set on the first of them after all have been added.
 */
#include "core/fact_builder.h"

#include "core/bidi_text.h"
#include "core/interned_text.h"
#include "core/money.h"
#include "core/mrr.h"
#include "core/saturated.h"
#include "core/str.h"

#include <QByteArray>
#include <array>
#include <string_view>

namespace zephlow {

namespace {

using namespace std::string_view_literals;

const QString kDefaultCurrency = QStringLiteral("usd");

// Half away from zero. Real subscriptions stay far inside 64 bits; anything
// beyond saturates at a value whose negation fits too.
using Saturated::rounded;

// Makes Stripe's codes readable: "past_due" becomes "past due". The text is taken by value, so the
// caller's string is unchanged.
QString spaced(QString text)
{
    return text.replace(u'_', u' ');
}

// The subscription before an update, for reading: a key of previous reads as
// its previous value and keys only in previous are there too.
JsonObject before(const JsonObject &object, const JsonObject &previous)
{
    return JsonObject::overlay(previous, object);
}

// Makes the facts of one event: everything but kind, phrase, MRR delta and
// amount is the same for all of them. What they share is read once, and only
// when the event has a fact at all; the object's fields that most rules need
// are read in one pass.
class Facts {
public:
    // Each value is an index into m_fields, so the order must match the key list in the
    // constructor: parent is 6 and "parent" is the seventh key. A new field needs a place in both
    // and a larger array.
    enum class Field { kind, currency, status, id, customer, subscription, parent, paymentIntent };

    Facts(const StripeEvent &event, const Catalog &catalog, const QString &dashboardRoot, FactTexts &texts)
        : m_event(event)
        , m_catalog(catalog)
        , m_dashboardRoot(dashboardRoot)
        , m_texts(texts)
        , m_fields(event.object.values(
              { "object", "currency", "status", "id", "customer", "subscription", "parent", "payment_intent" }))
        , m_isSubscription(view(Field::kind) == "subscription"sv)
        , m_currency(currencyOf(view(Field::currency), texts))
        , m_currencyCode(texts.currency(m_currency))
    {
    }

    const QString &currency() const { return m_currency; }
    // False for a currency that the process-wide table of codes has no room
    // left for: such an event's facts cannot be kept.
    bool currencyKept() const { return m_currencyCode.has_value(); }

    // The text of a field read with the others, without a copy.
    std::optional<std::string_view> view(Field which) const
    {
        // None both for a missing key and for a value that is not text, so rules need not tell the
        // two apart.
        const std::optional<JsonValue> &value = m_fields[size_t(which)];
        return value ? value->textView() : std::nullopt;
    }

    // The items of the event's object, read once for every rule.
    const QList<SubItem> &items()
    {
        if (!m_items)
            m_items = SubItem::items(m_event.object);
        return *m_items;
    }

    // The sign-up phrase of the object's items. For a subscription, the one
    // in its own trial status is also the state every fact carries.
    QString signupPhrase(bool trial)
    {
        // For a subscription state() has a value, so it can be dereferenced, and the phrase is not
        // built twice.
        if (m_isSubscription && trial == isTrialing())
            return *state();
        return FactBuilder::signupPhrase(items(), m_catalog, trial);
    }

    // Needs currencyKept(), since the currency code is dereferenced without a check. The id's
    // position is the list's size before the append, so the first fact gets 0, the next 1. The
    // order of calls therefore decides both the ids and which fact carries an update's revenue
    // change.
    void add(FactKind kind, const QString &phrase, qint64 mrrDelta = 0,
        std::optional<qint64> amount = std::nullopt)
    {
        if (m_facts.isEmpty())
            readShared();
        m_facts.append(Fact {
            .id = factId(),
            .kind = kind,
            .amount = amount,
            .date = m_event.created,
            .eventId = m_event.id,
            .customerId = m_customerId,
            .subscriptionId = m_subscriptionId,
            .phrase = m_texts.text(phrase),
            .mrrDelta = mrrDelta,
            .currency = *m_currencyCode,
            .url = m_url,
            .state = state(),
        });
    }

    bool isEmpty() const { return m_facts.isEmpty(); }
    // Only when isEmpty() is false.
    Fact &first() { return m_facts.first(); }
    // Moves the list out, so this must be the last call on the object.
    QList<Fact> take() { return std::move(m_facts); }

private:
    // Nearly every object is in the default currency: it is shared rather
    // than made anew for each.
    static QString currencyOf(std::optional<std::string_view> code, FactTexts &texts)
    {
        // An object that names no currency counts as one in the default currency.
        if (!code)
            return kDefaultCurrency;
        if (*code == "usd"sv)
            return kDefaultCurrency;
        return texts.utf8(*code);
    }

    // The event id, "#" and the position of the fact to come.
    FactId factId() const { return FactId::of(m_event.id, m_facts.size()); }

    // A non-empty text as it is, an object's "id" when that is text (even
    // an empty one), else none: as Str::nonEmpty reads ids.
    OptionalText idOf(const std::optional<JsonValue> &value)
    {
        if (!value)
            return std::nullopt;
        if (auto text = value->textView())
            return text->empty() ? OptionalText() : OptionalText(m_texts.utf8(*text));
        if (auto object = value->object()) {
            if (auto id = object->textView("id"))
                return m_texts.utf8(*id);
        }
        return std::nullopt;
    }

    const std::optional<JsonValue> &field(Field which) const { return m_fields[size_t(which)]; }

    // A missing status compares unequal to any text, so it reads as not trialing.
    bool isTrialing() const { return view(Field::status) == "trialing"sv; }

    const OptionalText &state()
    {
        // The flag, not m_state, tells whether the phrase was read, because none is the lasting
        // answer for an object that is not a subscription.
        if (!m_stateRead) {
            m_stateRead = true;
            if (m_isSubscription)
                m_state = m_texts.text(FactBuilder::signupPhrase(items(), m_catalog, isTrialing()));
        }
        return m_state;
    }

    // Runs before the first fact is appended, and only then. A subscription is its own
    // subscription id; other objects name theirs in "subscription" or, failing that, under
    // parent.subscription_details, so an invoice in either shape is tied to its subscription.
    void readShared()
    {
        if (m_isSubscription) {
            const auto id = view(Field::id);
            m_subscriptionId = id ? OptionalText(m_texts.utf8(*id)) : OptionalText();
        } else {
            m_subscriptionId = idOf(field(Field::subscription));
            if (!m_subscriptionId && field(Field::parent)) {
                if (auto parent = field(Field::parent)->object()) {
                    if (auto details = parent->object("subscription_details"))
                        m_subscriptionId = idOf(details->value("subscription"));
                }
            }
        }
        m_customerId = idOf(field(Field::customer));
        m_url = FactBuilder::dashboardLink(m_event.livemode, field(Field::id), field(Field::kind),
            field(Field::paymentIntent), m_dashboardRoot, m_texts);
    }

    // These four refer to the caller's objects, which must outlive this one.
    const StripeEvent &m_event;
    const Catalog &m_catalog;
    const QString &m_dashboardRoot;
    FactTexts &m_texts;
    // Must stay declared above m_isSubscription and m_currency: members are initialised in
    // declaration order, and both read it. m_currencyCode in turn reads m_currency.
    const std::array<std::optional<JsonValue>, 8> m_fields;
    const bool m_isSubscription;
    const QString m_currency;
    const std::optional<InternedText> m_currencyCode;
    // None means not read yet; an object without items holds an empty list instead, so it is not
    // read again.
    std::optional<QList<SubItem>> m_items;
    bool m_stateRead = false;
    OptionalText m_state;
    // This, the customer id and the link stay none until readShared() fills them for the first
    // fact.
    OptionalText m_subscriptionId;
    OptionalText m_customerId;
    FactLink m_url;
    QList<Fact> m_facts;
};

// The rules of one event, with the arguments every rule may read.
struct Rules {
    const StripeEvent &event;
    const Catalog &catalog;
    bool churnOnSchedule;
    const QDateTime &now;
    // Being a reference, it can be changed from const methods too: mrr() and mainLabel() may
    // trigger the first read of the items.
    Facts &out;

    // MRR of the event's own object, whose items the facts have read already.
    double mrr(bool ignoreStatus) const
    {
        return MRR::monthly(event.object, out.items(), ignoreStatus, churnOnSchedule, now);
    }

    // For an object other than the event's own, such as the subscription before an update. The
    // items held by out belong to the new state and would give the wrong value here.
    double mrr(const JsonObject &subscription, bool ignoreStatus) const
    {
        return MRR::monthly(subscription, ignoreStatus, churnOnSchedule, now);
    }

    // Label of the first item of the largest monthly value.
    std::optional<QString> mainLabel() const
    {
        const QList<SubItem> &items = out.items();
        if (items.isEmpty())
            return std::nullopt;
        const SubItem *main = &items.first();
        for (const SubItem &item : items) {
            // Strictly greater, so a tie keeps the earlier item: monthly values of 50, 80 and 80
            // pick the second.
            if (item.monthly() > main->monthly())
                main = &item;
        }
        return catalog.label(*main);
    }

    // Isolated: the amount sits inside an English phrase.
    QString money(qint64 amount) const
    {
        return BidiText::amount(Money::format(amount, out.currency(), false, true));
    }

    void created()
    {
        // A subscription still awaiting its first payment is no sign-up yet; statusChange() adds
        // that fact when it goes from incomplete to active.
        const auto status = out.view(Facts::Field::status);
        if (status == "incomplete"sv || status == "incomplete_expired"sv)
            return;
        const bool trial = status == "trialing"sv;
        out.add(trial ? FactKind::trial : FactKind::signup, out.signupPhrase(trial), rounded(mrr(false)));
    }

    void deleted()
    {
        const JsonObject &object = event.object;
        const auto trialEnd = object.integer("trial_end");
        // A trial that lasted at least until the end brought no revenue to lose. With trial_end
        // 2000, an ended_at of 1500 or 2000 gives a change of 0, while 2500 takes off the monthly
        // value. Without ended_at, the event's own time stands in.
        const bool endedInTrial = trialEnd && *trialEnd >= object.integer("ended_at").value_or(event.created);

        std::optional<QString> note;
        // The customer's feedback comes before the recorded reason, and of the reasons only a
        // failed payment is mentioned. Feedback "too_expensive" ends the phrase with "(too
        // expensive)".
        if (auto details = object.object("cancellation_details")) {
            if (auto feedback = Str::nonEmpty(*details, "feedback"))
                note = spaced(*feedback);
            else if (details->textView("reason") == "payment_failed"sv)
                note = QStringLiteral("payment failed");
        }
        QString phrase = QStringLiteral("canceled ") + mainLabel().value_or(QStringLiteral("their subscription"));
        if (note)
            phrase += QStringLiteral(" (") + *note + u')';
        // The monthly value is asked for regardless of status, because the object already carries
        // the status of an ended subscription. It is negated as the loss.
        out.add(FactKind::canceled, phrase, endedInTrial ? 0 : -rounded(mrr(true)));
    }

    // A missing amount counts as 0 and still makes a fact. The revenue change is 0 because a
    // charge or refund moves money without altering what the subscription is worth per month; the
    // sum goes into amount instead.
    void charge(FactKind kind, std::string_view amountKey, const QString &verb)
    {
        const qint64 amount = event.object.integer(amountKey).value_or(0);
        out.add(kind, verb + money(amount), 0, amount);
    }

    void paymentFailed()
    {
        const qint64 amount = event.object.integer("amount_due").value_or(0);
        QString phrase = QStringLiteral("had a ") + money(amount) + QStringLiteral(" payment fail");
        // The first attempt goes unmentioned: a count of 1 adds nothing, a count of 3 adds
        // "(attempt 3)".
        if (auto attempts = event.object.integer("attempt_count"); attempts && *attempts >= 2)
            phrase += QStringLiteral(" (attempt ") + QString::number(*attempts) + u')';
        out.add(FactKind::paymentFailed, phrase, 0, amount);
    }

    // Adds one fact at most, without a revenue change, which updated() sets afterwards. The
    // parameter now is the new status and hides the member of that name, which is the current
    // time.
    void statusChange(const QString &prev, const QString &now)
    {
        // Going active is the sign-up that created() held back. Any other way out of incomplete
        // adds nothing here, and the return keeps it from reading as a recovery or a missed
        // payment.
        if (prev == QLatin1String("incomplete")) {
            if (now == QLatin1String("active"))
                out.add(FactKind::signup, out.signupPhrase(false));
            return;
        }
        // An ending is not told here: deleted() words the cancellation from its own event.
        if (now == QLatin1String("canceled") || now == QLatin1String("incomplete_expired"))
            return;
        // Must be tested before the general case of active below, or a converted trial would read
        // "is active again after being trialing".
        if (prev == QLatin1String("trialing") && now == QLatin1String("active")) {
            QString phrase = QStringLiteral("converted from trial");
            if (auto label = mainLabel())
                phrase += QStringLiteral(" to ") + *label;
            out.add(FactKind::trialConverted, phrase);
        } else if (now == QLatin1String("past_due")) {
            out.add(FactKind::pastDue, QStringLiteral("went past due"));
        } else if (now == QLatin1String("unpaid")) {
            // Shares its kind with past_due, so both get the same title and notice and differ only
            // in the phrase.
            out.add(FactKind::pastDue, QStringLiteral("became unpaid"));
        } else if (now == QLatin1String("paused")) {
            out.add(FactKind::paused, QStringLiteral("paused their subscription"));
        } else if (now == QLatin1String("active")) {
            out.add(FactKind::recovered, QStringLiteral("is active again after being ") + spaced(prev));
        }
    }

    void updated()
    {
        // Without the previous values there is nothing to compare, so the update tells nothing.
        if (!event.previous)
            return;
        const JsonObject &object = event.object;
        const JsonObject &previous = *event.previous;
        // A key that previous lacks did not change, so it reads the same in old and in object and
        // cancels out in the comparisons below.
        const JsonObject old = before(object, previous);
        // The difference is rounded once, not each side: from 1.4 to 2.6 the change is 1.2, hence
        // 1, where rounding first would give 3 - 1 = 2.
        const qint64 delta = rounded(mrr(false) - mrr(old, false));

        const auto prevStatus = previous.text("status");
        const auto nowView = out.view(Facts::Field::status);
        const auto nowStatus = nowView ? std::optional(QString::fromUtf8(nowView->data(), qsizetype(nowView->size())))
                                       : std::nullopt;
        if (prevStatus && nowStatus && *prevStatus != *nowStatus)
            statusChange(*prevStatus, *nowStatus);

        // The keys only show that something about the cancellation changed; the two states decide
        // what. Moving an already set date leaves both true and adds no fact.
        if (previous.contains("cancel_at_period_end") || previous.contains("cancel_at")) {
            const bool was = MRR::isCanceling(old);
            const bool is = MRR::isCanceling(object);
            if (!was && is) {
                QString phrase = QStringLiteral("scheduled a cancellation");
                if (auto at = object.integer("cancel_at"))
                    phrase += dateSuffix(QStringLiteral(" for "), *at);
                out.add(FactKind::cancelScheduled, phrase);
            } else if (was && !is) {
                out.add(FactKind::cancelUndone, QStringLiteral("undid their cancellation"));
            }
        }

        // Compared as the cancellation is: a new resume date on a pause that goes on adds nothing.
        // This is the pause of payment collection, apart from the status "paused" handled in
        // statusChange().
        if (previous.contains("pause_collection")) {
            const bool was = MRR::isPaused(old);
            const bool is = MRR::isPaused(object);
            if (!was && is) {
                QString phrase = QStringLiteral("paused payments");
                if (auto pause = object.object("pause_collection")) {
                    // A pause without a resume date leaves the phrase as "paused payments".
                    if (auto resumes = pause->integer("resumes_at"))
                        phrase += dateSuffix(QStringLiteral(" until "), *resumes);
                }
                out.add(FactKind::paused, phrase);
            } else if (was && !is) {
                out.add(FactKind::recovered, QStringLiteral("resumed payments"));
            }
        }

        // Any of the three keys can show a change of what is subscribed to. The old items are read
        // from the overlay and the new ones are those already held by out; each fact found is
        // added with a change of 0, since the total is set below.
        if (previous.contains("items") || previous.contains("plan") || previous.contains("quantity")) {
            FactBuilder::itemFacts(SubItem::items(old), out.items(), catalog,
                [this](FactKind kind, const QString &phrase) { out.add(kind, phrase); });
        }

        // A last resort for a change of value that no rule above put into words: a delta of -500
        // becomes a downgrade, and 0 adds nothing.
        if (out.isEmpty() && delta != 0)
            out.add(delta > 0 ? FactKind::upgrade : FactKind::downgrade,
                QStringLiteral("changed their subscription"));
        // The whole change of the update rides on its first fact.
        if (!out.isEmpty())
            out.first().mrrDelta = delta;
    }

    // Should the formatter fail, the phrase ends without a dangling "for".
    static QString dateSuffix(const QString &word, qint64 seconds)
    {
        const QString date = FactBuilder::shortDate(seconds);
        return date.isEmpty() ? QString() : word + BidiText::isolated(date);
    }
};

} // namespace

QList<Fact> FactBuilder::facts(
    const StripeEvent &event, const Catalog &catalog, bool churnOnSchedule, const QDateTime &now)
{
    return facts(event, catalog, churnOnSchedule, now, dashboardRoot());
}

QList<Fact> FactBuilder::facts(const StripeEvent &event, const Catalog &catalog, bool churnOnSchedule,
    const QDateTime &now, const QString &dashboardRoot)
{
    // These texts are shared only among the facts of this one event. A caller with many events can
    // pass its own FactTexts to the last overload, so that equal texts are shared across all of
    // them.
    FactTexts texts;
    return facts(event, catalog, churnOnSchedule, now, dashboardRoot, texts);
}

QList<Fact> FactBuilder::facts(const StripeEvent &event, const Catalog &catalog, bool churnOnSchedule,
    const QDateTime &now, const QString &dashboardRoot, FactTexts &texts)
{
    const QString &type = event.type;
    // The type is settled before Facts is built, because its constructor already reads the
    // object's fields. An event of another type costs a few string comparisons and gives an empty
    // list.
    enum class Type { created, updated, deleted, charge, refund, paymentFailed };
    Type which;
    if (type == QLatin1String("customer.subscription.created"))
        which = Type::created;
    else if (type == QLatin1String("customer.subscription.updated"))
        which = Type::updated;
    else if (type == QLatin1String("customer.subscription.deleted"))
        which = Type::deleted;
    else if (type == QLatin1String("charge.succeeded"))
        which = Type::charge;
    else if (type == QLatin1String("charge.refunded"))
        which = Type::refund;
    else if (type == QLatin1String("invoice.payment_failed"))
        which = Type::paymentFailed;
    else
        return {};

    Facts out(event, catalog, dashboardRoot, texts);
    // Has to come before any rule runs, as add() relies on the code being there.
    if (!out.currencyKept())
        return {};
    // Filled by position, so the order must follow the members of Rules.
    Rules rules { event, catalog, churnOnSchedule, now, out };
    switch (which) {
    case Type::created:
        rules.created();
        break;
    case Type::updated:
        rules.updated();
        break;
    case Type::deleted:
        rules.deleted();
        break;
    case Type::charge:
        rules.charge(FactKind::payment, "amount", QStringLiteral("paid "));
        break;
    case Type::refund:
        rules.charge(FactKind::refund, "amount_refunded", QStringLiteral("was refunded "));
        break;
    case Type::paymentFailed:
        rules.paymentFailed();
        break;
    }
    return out.take();
}

} // namespace zephlow
