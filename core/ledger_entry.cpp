#include "core/ledger_entry.h"

#include "core/str.h"

#include <array>

namespace zephlow {

namespace {

constexpr std::array<QStringView, 5> kSaleCategories = {
    u"charge", u"refund", u"partial_capture_reversal", u"dispute", u"dispute_reversal",
};

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Stripe reports a payment as "payment" on some accounts and "charge" on
// others; the ledger knows only the second.
QString categoryOf(std::string_view type, std::string_view reportingCategory)
{
    if (!reportingCategory.empty())
        return toQString(reportingCategory);
    if (type == "charge" || type == "payment")
        return QStringLiteral("charge");
    if (type == "refund" || type == "payment_refund")
        return QStringLiteral("refund");
    return toQString(type);
}

// Reads the source of a balance transaction: an expanded object or an id.
void readSource(const JsonObject &transaction, LedgerEntry &entry)
{
    const std::optional<JsonValue> source = transaction.value("source");
    if (!source)
        return;
    if (const std::optional<JsonObject> s = source->object()) {
        entry.sourceCurrency = s->text("currency");
        entry.sourceAmount = s->integer("amount");
        const std::string_view kind = s->textView("object").value_or(std::string_view());
        if (kind == "charge") {
            entry.customer = Str::nonEmpty(*s, "customer");
            entry.chargeId = s->text("id");
        } else if (kind == "refund" || kind == "dispute") {
            entry.chargeId = Str::nonEmpty(*s, "charge");
        }
        return;
    }
    // An id alone tells a charge (or a payment) apart, and nothing else.
    if (const std::optional<std::string_view> id = source->textView()) {
        if (id->starts_with("ch_") || id->starts_with("py_"))
            entry.chargeId = toQString(*id);
    }
}

} // namespace

bool LedgerEntry::isSale() const
{
    for (const QStringView sale : kSaleCategories) {
        if (category == sale)
            return true;
    }
    return false;
}

std::optional<LedgerEntry> LedgerEntry::fromStripe(const JsonObject &transaction)
{
    std::optional<QString> id = transaction.text("id");
    const std::optional<qint64> amount = transaction.integer("amount");
    std::optional<QString> currency = transaction.text("currency");
    const std::optional<qint64> created = transaction.integer("created");
    if (!id || !amount || !currency || !created)
        return std::nullopt;

    LedgerEntry entry;
    entry.id = std::move(*id);
    entry.created = *created;
    entry.category = categoryOf(transaction.textView("type").value_or(std::string_view()),
                                transaction.textView("reporting_category").value_or(std::string_view()));
    entry.currency = std::move(*currency);
    entry.amount = *amount;
    entry.fee = transaction.integer("fee").value_or(0);
    entry.net = transaction.integer("net").value_or(*amount);
    entry.exchangeRate = transaction.number("exchange_rate");
    entry.description = transaction.text("description");
    readSource(transaction, entry);
    return entry;
}

} // namespace zephlow
