#include "core/ledger_entry.h"

#include "core/str.h"

#include <array>

namespace zephlow {

namespace {

constexpr std::array<QStringView, 5> kSaleCategories = {
    u"charge", u"refund", u"partial_capture_reversal", u"dispute", u"dispute_reversal",
};

QString utf8Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Stripe reports a payment as "payment" on some accounts and "charge" on
// others; the ledger knows only the second.
QString categoryOf(std::string_view type, std::string_view reportingCategory)
{
    if (!reportingCategory.empty())
        return utf8Text(reportingCategory);
    if (type == "charge" || type == "payment")
        return QStringLiteral("charge");
    if (type == "refund" || type == "payment_refund")
        return QStringLiteral("refund");
    return utf8Text(type);
}

// Reads the source of a balance transaction: an expanded object or an id.
// False when the process cannot keep its currency.
bool readSource(const JsonObject &transaction, LedgerEntry &entry)
{
    const std::optional<JsonValue> source = transaction.value("source");
    if (!source)
        return true;
    if (const std::optional<JsonObject> s = source->object()) {
        if (const std::optional<std::string_view> currency = s->textView("currency")) {
            const std::optional<InternedText> code = InternedText::tryFromUtf8(*currency);
            if (!code)
                return false;
            entry.sourceCurrency = *code;
        }
        entry.sourceAmount = s->integer("amount");
        const std::string_view kind = s->textView("object").value_or(std::string_view());
        if (kind == "charge") {
            entry.customer = Str::nonEmpty(*s, "customer");
            entry.chargeId = s->text("id");
        } else if (kind == "refund" || kind == "dispute") {
            entry.chargeId = Str::nonEmpty(*s, "charge");
        }
        return true;
    }
    // An id alone tells a charge (or a payment) apart, and nothing else.
    if (const std::optional<std::string_view> id = source->textView()) {
        if (id->starts_with("ch_") || id->starts_with("py_"))
            entry.chargeId = utf8Text(*id);
    }
    return true;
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
    const std::optional<QString> currencyText = transaction.text("currency");
    const std::optional<qint64> created = transaction.integer("created");
    if (!id || !amount || !currencyText || !created)
        return std::nullopt;
    // Texts of small sets the process can no longer keep make the entry
    // unreadable, as any other value it cannot hold would.
    const std::optional<InternedText> currency = InternedText::tryMake(*currencyText);
    const std::optional<InternedText> category
        = InternedText::tryMake(categoryOf(transaction.textView("type").value_or(std::string_view()),
            transaction.textView("reporting_category").value_or(std::string_view())));
    if (!currency || !category)
        return std::nullopt;

    LedgerEntry entry;
    entry.id = std::move(*id);
    entry.created = *created;
    entry.category = *category;
    entry.currency = *currency;
    entry.amount = *amount;
    entry.fee = transaction.integer("fee").value_or(0);
    entry.net = transaction.integer("net").value_or(*amount);
    entry.exchangeRate = transaction.number("exchange_rate");
    entry.description = transaction.text("description");
    if (!readSource(transaction, entry))
        return std::nullopt;
    return entry;
}

} // namespace zephlow
