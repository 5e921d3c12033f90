// Ledger work at the size of a big account: 100,000 balance transactions.
//
// The ledger file is read at every start, so reading it must stay close to the
// cost of parsing the JSON at all (goal: at most twice a simdjson parse).
// LedgerFileWholeVsParse reports the ratio for LedgerFile::read, the way the
// cache reads the file, measured in the same run. A file in another form,
// damaged or cut short, is read once and in no more memory (LedgerFileForms,
// beside reading the file's bytes), and a quit does not wait for the sort of
// a list read out of order (LedgerSortStop).
#include "core/converter.h"
#include "core/huge_pages.h"
#include "core/json.h"
#include "core/ledger_entry.h"
#include "core/ledger_file.h"
#include "core/rate_book.h"
#include "core/stoppable_sort.h"
#include "resident_memory.h"
#include "support/counting_disk.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace zephlow;

namespace {

constexpr int kLedgerSize = 100000;
constexpr int kPageSize = 100;
constexpr qint64 kStart = 1600000000;

// A ledger shaped like a subscription business settling in dollars: most
// entries charges, a third of them paid in euros or pounds, a few thousand
// customers, refunds, disputes, fees and payouts in between.
QList<LedgerEntry> makeLedger()
{
    std::mt19937_64 random(42);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const QString descriptions[] = {QStringLiteral("Subscription creation"), QStringLiteral("Subscription update"),
                                    QStringLiteral("Payment for Invoice")};
    QList<LedgerEntry> ledger;
    ledger.reserve(kLedgerSize);
    for (int i = 0; i < kLedgerSize; ++i) {
        LedgerEntry e;
        e.id = QStringLiteral("txn_3P%1B7WZ01zgkW").arg(i, 10, 10, QLatin1Char('0'));
        e.created = kStart + qint64(i) * 300 + pick(300);
        e.currency = QStringLiteral("usd");
        const int kind = pick(100);
        e.category = kind < 82 ? QStringLiteral("charge")
            : kind < 92        ? QStringLiteral("refund")
            : kind < 94        ? QStringLiteral("dispute")
            : kind < 97        ? QStringLiteral("fee")
                               : QStringLiteral("payout");
        const qint64 price = 900 + 100 * pick(40);
        const bool out = e.category == QLatin1String("refund") || e.category == QLatin1String("dispute")
            || e.category == QLatin1String("payout");
        e.amount = out ? -price : price;
        e.fee = e.category == QLatin1String("charge") ? price * 29 / 1000 + 30 : 0;
        e.net = e.amount - e.fee;
        if (e.isSale()) {
            const int paidIn = pick(100);
            if (paidIn < 35) {
                const bool euro = paidIn < 25;
                const double rate = (euro ? 1.08 : 1.26) + pick(400) / 10000.0;
                e.sourceCurrency = euro ? QStringLiteral("eur") : QStringLiteral("gbp");
                e.sourceAmount = qint64(double(price) / rate);
                e.exchangeRate = rate;
            } else {
                e.sourceCurrency = QStringLiteral("usd");
                e.sourceAmount = price;
            }
            e.chargeId = QStringLiteral("ch_3P%1B7WZ01zgkW").arg(i - pick(50), 10, 10, QLatin1Char('0'));
            if (e.category == QLatin1String("charge")) {
                e.customer = QStringLiteral("cus_Q%1hVn7Kzw").arg(pick(5000), 6, 10, QLatin1Char('0'));
                e.description = descriptions[pick(3)];
            }
        } else if (e.category == QLatin1String("payout")) {
            e.description = QStringLiteral("STRIPE PAYOUT");
        }
        ledger.append(std::move(e));
    }
    return ledger;
}

const QList<LedgerEntry> &ledger()
{
    static const QList<LedgerEntry> entries = makeLedger();
    return entries;
}

// The ledger file as the cache writes it.
const std::string &ledgerFile()
{
    static const std::string text = [] {
        QByteArray out = QByteArrayLiteral("{\"entries\":[");
        bool first = true;
        for (const LedgerEntry &entry : ledger()) {
            if (!first)
                out.append(',');
            first = false;
            entry.writeStored(out);
        }
        out.append("],\"from\":" + QByteArray::number(kStart) + ",\"to\":"
                   + QByteArray::number(kStart + 300LL * kLedgerSize) + ",\"complete\":true}");
        return out.toStdString();
    }();
    return text;
}

// The same text in a buffer with room for the parser after it, as the cache
// reads the file.
QByteArray paddedLedgerFile()
{
    const std::string &text = ledgerFile();
    QByteArray bytes;
    bytes.reserve(qsizetype(text.size()) + LedgerFile::kReadPadding);
    bytes.append(text.data(), qsizetype(text.size()));
    return bytes;
}

std::optional<QList<LedgerEntry>> readLedgerFile(const std::string &text)
{
    const std::optional<JsonObject> file = Json::parseObject(text);
    if (!file)
        return std::nullopt;
    const std::optional<JsonValue> entries = file->value("entries");
    if (!entries)
        return std::nullopt;
    return LedgerEntry::fromStoredList(*entries);
}

// Stripe's sample objects, with the values that differ per row marked @...@.
constexpr const char *kTransaction = R"json({"amount": @AMOUNT@, "available_on": @CREATED@, "created": @CREATED@, "currency": "usd", "description": @DESCRIPTION@, "exchange_rate": @RATE@, "fee": @FEE@, "fee_details": [{"amount": @FEE@, "application": null, "currency": "usd", "description": "Stripe processing fees", "type": "stripe_fee"}], "id": "@TXN@", "net": @NET@, "object": "balance_transaction", "reporting_category": "@CATEGORY@", "source": @SOURCE@, "status": "available", "type": "@TYPE@", "balance_type": "payments"})json";

constexpr const char *kCharge = R"json({"amount": @SOURCE_AMOUNT@, "amount_captured": @SOURCE_AMOUNT@, "amount_refunded": 0, "application": null, "application_fee": null, "application_fee_amount": null, "balance_transaction": "@TXN@", "billing_details": {"address": {"city": null, "country": null, "line1": null, "line2": null, "postal_code": null, "state": null}, "email": null, "name": "Jenny Rosen", "phone": null, "tax_id": null}, "calculated_statement_descriptor": null, "captured": true, "created": @CREATED@, "currency": "@SOURCE_CURRENCY@", "customer": "@CUSTOMER@", "description": "Subscription creation", "disputed": false, "failure_balance_transaction": null, "failure_code": null, "failure_message": null, "fraud_details": {}, "id": "@CHARGE@", "livemode": false, "metadata": {}, "object": "charge", "on_behalf_of": null, "outcome": {"advice_code": null, "network_advice_code": null, "network_decline_code": null, "network_status": null, "reason": null, "seller_message": null, "type": "type"}, "paid": true, "payment_intent": null, "payment_method": "card_1PgaftB7WZ01zgkWm3waTcFp", "payment_method_details": {"card": {"amount_authorized": null, "brand": "visa", "checks": {"address_line1_check": null, "address_postal_code_check": null, "cvc_check": "pass"}, "country": "US", "exp_month": 8, "exp_year": 2030, "extended_authorization": {"status": "disabled"}, "fingerprint": "AOB934RVNwzk6xtn", "funding": "credit", "incremental_authorization": {"status": "unavailable"}, "installments": {"plan": {"count": null, "interval": null, "type": "fixed_count"}}, "last4": "4242", "mandate": null, "multicapture": {"status": "unavailable"}, "network": "visa", "network_token": {"used": false}, "overcapture": {"maximum_amount_capturable": 100, "status": "unavailable"}, "three_d_secure": {"authentication_flow": null, "electronic_commerce_indicator": null, "exemption_indicator": null, "result": null, "result_reason": null, "transaction_id": null, "version": null}, "wallet": {"dynamic_last4": null, "type": "link"}, "authorization_code": null, "regulated_status": null, "network_transaction_id": null, "transaction_link_id": null}, "type": "card"}, "receipt_email": null, "receipt_number": null, "receipt_url": "https://sangeekp-15t6ai--manage-mydev.dev.stripe.me/receipts/payment/CAcaFwoVYWNjdF8xUGdhZlRCN1daMDF6Z2tXKI_ei7UGMgZv2S_KfiY6LCJrxC7awazgQA9I88krZKw5uuCkZ5Nup2tomEtAbSpdfzjVZHO3ZYP5KFZP", "refunded": false, "refunds": {"data": [], "has_more": false, "object": "list", "url": "/v1/charges/@CHARGE@/refunds"}, "review": null, "shipping": {}, "source_transfer": null, "statement_descriptor": null, "statement_descriptor_suffix": null, "status": "succeeded", "transfer_data": {"amount": null, "destination": {"id": "obj_123", "object": "account"}}, "transfer_group": null, "source": {"allow_redisplay": null, "amount": null, "client_secret": "client_secret", "created": 1028554472, "currency": null, "flow": "flow", "id": "obj_123", "livemode": true, "metadata": null, "object": "source", "owner": {"address": {"city": null, "country": null, "line1": null, "line2": null, "postal_code": null, "state": null}, "email": null, "name": null, "phone": null, "verified_address": {"city": null, "country": null, "line1": null, "line2": null, "postal_code": null, "state": null}, "verified_email": null, "verified_name": null, "verified_phone": null}, "statement_descriptor": null, "status": "status", "type": "ach_credit_transfer", "usage": null}})json";

constexpr const char *kRefund = R"json({"amount": @SOURCE_AMOUNT@, "balance_transaction": "@TXN@", "charge": "@CHARGE@", "created": @CREATED@, "currency": "@SOURCE_CURRENCY@", "destination_details": {"card": {"type": "reversal"}, "type": "card"}, "id": "re_@ROW@", "metadata": {}, "object": "refund", "payment_intent": null, "reason": null, "receipt_number": null, "source_transfer_reversal": null, "status": "succeeded", "transfer_reversal": null, "customer": null, "customer_account": null, "payment_method": null})json";

constexpr const char *kDispute = R"json({"amount": @SOURCE_AMOUNT@, "balance_transactions": [], "charge": "@CHARGE@", "created": @CREATED@, "currency": "@SOURCE_CURRENCY@", "evidence": {"access_activity_log": null, "billing_address": null, "cancellation_policy": null, "cancellation_policy_disclosure": null, "cancellation_rebuttal": null, "customer_communication": null, "customer_email_address": null, "customer_name": null, "customer_purchase_ip": null, "customer_signature": null, "duplicate_charge_documentation": null, "duplicate_charge_explanation": null, "duplicate_charge_id": null, "product_description": null, "receipt": null, "refund_policy": null, "refund_policy_disclosure": null, "refund_refusal_explanation": null, "service_date": null, "service_documentation": null, "shipping_address": null, "shipping_carrier": null, "shipping_date": null, "shipping_documentation": null, "shipping_tracking_number": null, "uncategorized_file": null, "uncategorized_text": null, "enhanced_evidence": {}}, "evidence_details": {"due_by": 1723679999, "has_evidence": false, "past_due": false, "submission_count": 0, "enhanced_eligibility": {}}, "id": "dp_@ROW@", "is_charge_refundable": true, "livemode": false, "metadata": {}, "object": "dispute", "payment_intent": null, "payment_method_details": {"card": {"brand": "visa", "case_type": "inquiry", "network_reason_code": "10.4", "network": "visa"}, "type": "card"}, "reason": "general", "status": "warning_needs_response", "enhanced_eligibility_types": ["visa_compelling_evidence_3"]})json";

std::string fill(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values)
{
    for (const auto &[token, value] : values) {
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
            text.replace(at, token.size(), value);
    }
    return text;
}

std::string quoted(const QString &text)
{
    QByteArray out;
    appendJsonString(out, text);
    return out.toStdString();
}

// One page of a "balance_transactions" listing with expanded sources, made
// from the first sales of the generated ledger.
const std::string &page()
{
    static const std::string text = [] {
        std::string rows;
        int row = 0;
        for (const LedgerEntry &e : ledger()) {
            if (!e.isSale() || e.category == QLatin1String("fee"))
                continue;
            const char *source = e.category == QLatin1String("charge") ? kCharge
                : e.category == QLatin1String("refund")                 ? kRefund
                                                                        : kDispute;
            const std::string expanded = fill(source, {
                {"@ROW@", std::to_string(row)},
                {"@TXN@", e.id.toStdString()},
                {"@CHARGE@", e.chargeId.value_or(QString()).toStdString()},
                {"@CUSTOMER@", e.customer.value_or(QString()).toStdString()},
                {"@SOURCE_AMOUNT@", std::to_string(e.sourceAmount.value_or(0) < 0 ? -*e.sourceAmount
                                                                                 : e.sourceAmount.value_or(0))},
                {"@SOURCE_CURRENCY@", e.sourceCurrency.value_or(e.currency).toStdString()},
                {"@CREATED@", std::to_string(e.created)},
            });
            const std::string transaction = fill(kTransaction, {
                {"@SOURCE@", expanded},
                {"@AMOUNT@", std::to_string(e.amount)},
                {"@CREATED@", std::to_string(e.created)},
                {"@DESCRIPTION@", e.description ? quoted(*e.description) : std::string("null")},
                {"@RATE@", e.exchangeRate ? std::to_string(*e.exchangeRate) : std::string("null")},
                {"@FEE@", std::to_string(e.fee)},
                {"@TXN@", e.id.toStdString()},
                {"@NET@", std::to_string(e.net)},
                {"@CATEGORY@", e.category.toStdString()},
                {"@TYPE@", e.category == QLatin1String("dispute") ? "adjustment" : e.category.toStdString()},
            });
            rows += (row ? "," : "") + transaction;
            if (++row == kPageSize)
                break;
        }
        return R"({"object": "list", "data": [)" + rows + R"(], "has_more": true, "url": "/v1/balance_transactions"})";
    }();
    return text;
}

void SalesInOtherCurrency(benchmark::State &state)
{
    const QList<LedgerEntry> &entries = ledger();
    const RateBook rates(entries);
    const ChargeCustomers customers(entries);
    const QString display = QStringLiteral("eur");
    for (auto _ : state) {
        qint64 total = 0;
        for (const LedgerEntry &entry : entries) {
            if (const std::optional<Sale> sale = Converter::sale(entry, display, rates, customers))
                total += sale->net;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * entries.size());
}
BENCHMARK(SalesInOtherCurrency)->Unit(benchmark::kMillisecond);

void RateBookFromLedger(benchmark::State &state)
{
    const QList<LedgerEntry> &entries = ledger();
    for (auto _ : state) {
        RateBook rates(entries);
        benchmark::DoNotOptimize(rates);
    }
    state.SetItemsProcessed(state.iterations() * entries.size());
}
BENCHMARK(RateBookFromLedger)->Unit(benchmark::kMillisecond);

void BalanceTransactionPage(benchmark::State &state)
{
    const std::string &text = page();
    for (auto _ : state) {
        QList<LedgerEntry> entries;
        const std::optional<JsonObject> answer = Json::parseObject(text);
        for (const JsonObject &row : answer->objects("data").value_or(QList<JsonObject>())) {
            if (std::optional<LedgerEntry> entry = LedgerEntry::fromStripe(row))
                entries.append(std::move(*entry));
        }
        if (entries.size() != kPageSize)
            state.SkipWithError("rows were lost");
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * kPageSize);
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}
BENCHMARK(BalanceTransactionPage)->Unit(benchmark::kMicrosecond);

void LedgerFileParseOnly(benchmark::State &state)
{
    const simdjson::padded_string text(ledgerFile());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS)
            state.SkipWithError("not JSON");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}
BENCHMARK(LedgerFileParseOnly)->Unit(benchmark::kMillisecond);

void LedgerFileRead(benchmark::State &state)
{
    const std::string &text = ledgerFile();
    for (auto _ : state) {
        const std::optional<QList<LedgerEntry>> entries = readLedgerFile(text);
        if (!entries || entries->size() != kLedgerSize)
            state.SkipWithError("entries were lost");
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * kLedgerSize);
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}
BENCHMARK(LedgerFileRead)->Unit(benchmark::kMillisecond);

// fromStoredList alone, over a file parsed once before.
void LedgerFileFromStoredList(benchmark::State &state)
{
    const std::optional<JsonObject> file = Json::parseObject(ledgerFile());
    const JsonValue entries = file->value("entries").value_or(JsonValue());
    for (auto _ : state) {
        const std::optional<QList<LedgerEntry>> read = LedgerEntry::fromStoredList(entries);
        if (!read || read->size() != kLedgerSize)
            state.SkipWithError("entries were lost");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kLedgerSize);
}
BENCHMARK(LedgerFileFromStoredList)->Unit(benchmark::kMillisecond);

// The ways of reading the file in turn within one run, so the ratios compare
// like with like (same machine load, same caches):
// - simdjson_ms: a bare simdjson parse with a parser reused from the last
//   iteration, whose memory is mapped already: the best simdjson can do;
// - simdjson_cold_ms: the same with a new parser, as when the file is read
//   once at start;
// - read_ms: the whole read, json_parse_ms (Json::parse, which parses into a
//   new document that the values share) plus from_stored_list_ms.
void LedgerFileReadVsParse(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    const std::string &text = ledgerFile();
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) // maps the parser's memory
        state.SkipWithError("not JSON");
    Seconds warmTime {};
    Seconds coldTime {};
    Seconds jsonParseTime {};
    Seconds listTime {};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (parser.parse(padded).get(root) != simdjson::SUCCESS)
            state.SkipWithError("not JSON");
        benchmark::DoNotOptimize(root);
        const auto warm = Clock::now();
        {
            simdjson::dom::parser cold;
            if (cold.parse(padded).get(root) != simdjson::SUCCESS)
                state.SkipWithError("not JSON");
            benchmark::DoNotOptimize(root);
        }
        const auto readStart = Clock::now();
        const std::optional<JsonObject> file = Json::parseObject(text);
        const JsonValue entriesValue = file ? file->value("entries").value_or(JsonValue()) : JsonValue();
        const auto parsed = Clock::now();
        const std::optional<QList<LedgerEntry>> entries = LedgerEntry::fromStoredList(entriesValue);
        benchmark::DoNotOptimize(entries);
        const auto read = Clock::now();
        if (!entries || entries->size() != kLedgerSize)
            state.SkipWithError("entries were lost");
        warmTime += warm - start;
        coldTime += readStart - warm;
        jsonParseTime += parsed - readStart;
        listTime += read - parsed;
        state.SetIterationTime(Seconds(read - readStart).count());
    }
    const double n = double(state.iterations());
    const Seconds readTime = jsonParseTime + listTime;
    state.counters["simdjson_ms"] = warmTime.count() * 1000 / n;
    state.counters["simdjson_cold_ms"] = coldTime.count() * 1000 / n;
    state.counters["json_parse_ms"] = jsonParseTime.count() * 1000 / n;
    state.counters["from_stored_list_ms"] = listTime.count() * 1000 / n;
    state.counters["read_ms"] = readTime.count() * 1000 / n;
    state.counters["read_over_simdjson"] = readTime / warmTime;
    state.counters["read_over_simdjson_cold"] = readTime / coldTime;
    state.counters["from_stored_list_over_simdjson"] = listTime / warmTime;
    state.counters["file_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(LedgerFileReadVsParse)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

// The whole file through LedgerFile::read.
void LedgerFileWhole(benchmark::State &state)
{
    const QByteArray text = paddedLedgerFile();
    for (auto _ : state) {
        const std::optional<LedgerFile> file = LedgerFile::read(text);
        if (!file || file->entries.size() != kLedgerSize)
            state.SkipWithError("entries were lost");
        benchmark::DoNotOptimize(file);
    }
    state.SetItemsProcessed(state.iterations() * kLedgerSize);
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}
BENCHMARK(LedgerFileWhole)->Unit(benchmark::kMillisecond);

// Writing the stored form of a ledger read from its file, as the cache
// writes it back after a sync.
void LedgerFileWrite(benchmark::State &state)
{
    const std::optional<LedgerFile> file = LedgerFile::read(paddedLedgerFile());
    if (!file)
        return state.SkipWithError("the ledger did not read");
    for (auto _ : state) {
        QByteArray out;
        out.reserve(qsizetype(ledgerFile().size()));
        for (const LedgerEntry &entry : file->entries) {
            entry.writeStored(out);
            out.append(',');
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kLedgerSize);
}
BENCHMARK(LedgerFileWrite)->Unit(benchmark::kMillisecond);

// The goal: LedgerFile::read at most twice simdjson_ms, the bare DOM parse of
// the same text with a parser reused from the last iteration (what simdjson
// alone needs). Both in turn within one run, so the ratio compares like with
// like; freeing the entries is not timed.
void LedgerFileWholeVsParse(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    const QByteArray text = paddedLedgerFile();
    const simdjson::padded_string padded(text.constData(), size_t(text.size()));
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) // maps the parser's memory
        state.SkipWithError("not JSON");
    if (!LedgerFile::read(text)) // and the reader's
        state.SkipWithError("not a ledger file");
    Seconds parseTime {};
    Seconds readTime {};
    for (auto _ : state) {
        const auto start = Clock::now();
        if (parser.parse(padded).get(root) != simdjson::SUCCESS)
            state.SkipWithError("not JSON");
        benchmark::DoNotOptimize(root);
        const auto parsed = Clock::now();
        const std::optional<LedgerFile> file = LedgerFile::read(text);
        benchmark::DoNotOptimize(file);
        const auto read = Clock::now();
        if (!file || file->entries.size() != kLedgerSize)
            state.SkipWithError("entries were lost");
        parseTime += parsed - start;
        readTime += read - parsed;
        state.SetIterationTime(Seconds(read - parsed).count());
    }
    const double n = double(state.iterations());
    state.counters["simdjson_ms"] = parseTime.count() * 1000 / n;
    state.counters["read_file_ms"] = readTime.count() * 1000 / n;
    state.counters["read_file_over_simdjson"] = readTime / parseTime;
    state.counters["file_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(LedgerFileWholeVsParse)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

} // namespace

namespace {

// The ledger file on disk, as the cache keeps it.
const QString &ledgerPath()
{
    static const QString path = [] {
        static QTemporaryDir dir;
        const QString at = dir.filePath(QStringLiteral("ledger.json"));
        QFile file(at);
        const std::string &text = ledgerFile();
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            qFatal("cannot write the ledger file");
        return at;
    }();
    return path;
}

// The reference for reading the file from disk: loaded whole and parsed by
// simdjson with a fresh parser, as a program that reads it once does.
bool bareLoadAndParse(const QString &path)
{
    simdjson::padded_string text;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    return simdjson::padded_string::load(path.toStdString()).get(text) == simdjson::SUCCESS
        && parser.parse(text).get(root) == simdjson::SUCCESS;
}

} // namespace

// LedgerFile::readFile, as the cache reads the file at start, in turn with the
// bare reference within one run: its time, and the memory each needs at its
// peak above what the process held before, per byte of the file. The
// entries read stay, so their memory counts in the read's peak.
void LedgerFileFromDiskVsParse(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    const QString &path = ledgerPath();
    const double fileBytes = double(QFileInfo(path).size());
    Seconds parseTime {};
    Seconds readTime {};
    qint64 parsePeak = 0;
    qint64 readPeak = 0;
    for (auto _ : state) {
        releaseFreeMemory();
        bench::resetPeak();
        qint64 before = bench::residentBytes();
        const auto start = Clock::now();
        if (!bareLoadAndParse(path))
            state.SkipWithError("not JSON");
        const auto parsed = Clock::now();
        parsePeak = std::max(parsePeak, bench::peakBytes() - before);
        releaseFreeMemory();
        bench::resetPeak();
        before = bench::residentBytes();
        const auto readStart = Clock::now();
        std::optional<LedgerFile> file = LedgerFile::readFile(path);
        const auto read = Clock::now();
        readPeak = std::max(readPeak, bench::peakBytes() - before);
        if (!file || file->entries.size() != kLedgerSize)
            state.SkipWithError("entries were lost");
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
        parseTime += parsed - start;
        readTime += read - readStart;
        state.SetIterationTime(Seconds(read - readStart).count());
    }
    const double n = double(state.iterations());
    state.counters["simdjson_ms"] = parseTime.count() * 1000 / n;
    state.counters["read_file_ms"] = readTime.count() * 1000 / n;
    state.counters["read_file_over_simdjson"] = readTime / parseTime;
    state.counters["simdjson_peak_per_byte"] = double(parsePeak) / fileBytes;
    state.counters["read_file_peak_per_byte"] = double(readPeak) / fileBytes;
    state.counters["file_MB"] = fileBytes / 1e6;
}
BENCHMARK(LedgerFileFromDiskVsParse)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

namespace {

// The saved file in the forms a hand edit or another program may leave it,
// or a failing disk: damaged in its middle, by a bad number or a quote
// astray in a text; cut short just before the list's end or in a number.
enum class Form { saved, spaced, newestFirst, damaged, quoteAstray, cutAfterEntry, cutInNumber };

std::string fileInForm(Form form)
{
    if (form == Form::newestFirst) {
        QByteArray out = QByteArrayLiteral("{\"entries\":[");
        const QList<LedgerEntry> &entries = ledger();
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            entries[i].writeStored(out);
            if (i > 0)
                out.append(',');
        }
        out.append("],\"from\":" + QByteArray::number(kStart) + ",\"to\":"
                   + QByteArray::number(kStart + 300LL * kLedgerSize) + ",\"complete\":true}");
        return out.toStdString();
    }
    std::string text = ledgerFile();
    if (form == Form::spaced) {
        std::string spaced;
        spaced.reserve(text.size() + text.size() / 50);
        size_t done = 0;
        for (size_t at = text.find("},{\"id\":"); at != std::string::npos; at = text.find("},{\"id\":", done)) {
            spaced.append(text, done, at + 2 - done).append(" ");
            done = at + 2;
        }
        return spaced.append(text, done);
    }
    if (form == Form::damaged) {
        const size_t at = text.find("\"amount\":", text.size() / 2) + 9;
        text.replace(at, text.find(',', at) - at, "1.5.");
    }
    if (form == Form::quoteAstray)
        text.insert(text.find("\"category\":\"", text.size() / 2) + 14, "\"");
    if (form == Form::cutAfterEntry)
        text.resize(text.rfind(']'));
    if (form == Form::cutInNumber)
        text.resize(text.find("\"amount\":", text.size() / 2) + 10);
    return text;
}

// The reference for reading a file: its bytes, read whole.
qsizetype readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().size();
}

} // namespace

// LedgerFile::readFile over the file in each form: its time, beside reading
// the file's bytes whole in the same run (bytes_ms), the bytes it reads per
// byte of the file (goal: 1, the file read once, whatever its form), and its
// memory at its peak per byte (goal: no more than the saved form's). A
// damaged file reads nothing, and ends where its damage is; a file cut short
// ends where it ends, or is told from its last bytes.
void LedgerFileForms(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    const auto form = Form(state.range(0));
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form%1.json").arg(state.range(0)));
    const std::string text = fileInForm(form);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            qFatal("cannot write the ledger file");
    }
    const bool readable = form == Form::saved || form == Form::spaced || form == Form::newestFirst;
    const auto disk = std::make_shared<test::CountingDisk>();
    const AtomicFile::ScopedCalls calls(disk);
    qint64 peak = 0;
    Seconds bytesTime {};
    Seconds readTime {};
    for (auto _ : state) {
        auto start = Clock::now();
        if (readBytes(path) != qsizetype(text.size()))
            state.SkipWithError("cannot read the file");
        bytesTime += Clock::now() - start;
        releaseFreeMemory();
        bench::resetPeak();
        const qint64 before = bench::residentBytes();
        start = Clock::now();
        std::optional<LedgerFile> file = LedgerFile::readFile(path);
        const Seconds read = Clock::now() - start;
        readTime += read;
        state.SetIterationTime(read.count());
        peak = std::max(peak, bench::peakBytes() - before);
        if (file.has_value() != readable)
            state.SkipWithError("read otherwise than its form says");
        file.reset();
    }
    const double n = double(state.iterations());
    const double fileBytes = double(text.size());
    state.counters["bytes_ms"] = bytesTime.count() * 1000 / n;
    state.counters["read_ms"] = readTime.count() * 1000 / n;
    state.counters["read_over_bytes"] = readTime / bytesTime;
    state.counters["read_per_byte"] = double(disk->bytesRead()) / fileBytes / n;
    state.counters["peak_per_byte"] = double(peak) / fileBytes;
    state.counters["file_MB"] = fileBytes / 1e6;
}
BENCHMARK(LedgerFileForms)
    ->ArgName("saved_spaced_newest_damaged_quote_cutend_cutnumber")
    ->DenseRange(0, 6)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    // A fixed count: a file cut short in a number takes microseconds, its
    // reference tens of milliseconds.
    ->Iterations(20);

// The ledger newest first, sorted by creation as a list read so is at start:
// the stoppable sort against the standard one (goal: within 1.2 times), and
// how long the sort goes on once stopped halfway (goal: under a millisecond,
// where the whole sort takes tens).
void LedgerSortStop(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    const auto createdEarlier = [](const LedgerEntry &a, const LedgerEntry &b) { return a.created < b.created; };
    QList<LedgerEntry> newestFirst = ledger();
    std::reverse(newestFirst.begin(), newestFirst.end());
    Ms standard {};
    Ms stoppable {};
    Ms afterStop {};
    for (auto _ : state) {
        QList<LedgerEntry> list = newestFirst;
        list.detach();
        auto start = Clock::now();
        std::stable_sort(list.begin(), list.end(), createdEarlier);
        standard += Clock::now() - start;

        list = newestFirst;
        list.detach();
        start = Clock::now();
        (void)stableSortUnless(list.data(), list.data() + list.size(), createdEarlier, [] { return false; });
        const Ms whole = Clock::now() - start;
        stoppable += whole;

        list = newestFirst;
        list.detach();
        std::atomic<bool> stop = false;
        Clock::time_point stoppedAt;
        std::thread stopper([&] {
            std::this_thread::sleep_for(whole / 2);
            stoppedAt = Clock::now();
            stop = true;
        });
        (void)stableSortUnless(list.data(), list.data() + list.size(), createdEarlier, [&] { return stop.load(); });
        const auto ended = Clock::now();
        stopper.join();
        afterStop += std::max(Ms(0), Ms(ended - stoppedAt));
    }
    const double n = double(state.iterations());
    state.counters["std_stable_sort_ms"] = standard.count() / n;
    state.counters["stoppable_ms"] = stoppable.count() / n;
    state.counters["stoppable_over_std"] = stoppable / standard;
    state.counters["after_stop_ms"] = afterStop.count() / n;
}
BENCHMARK(LedgerSortStop)->Unit(benchmark::kMillisecond);

namespace {

// A big ledger file as the cache saves it (its list last), of
// ZEPHLOW_BENCH_DAMAGE_ENTRIES entries (default: the ledger's 100,000; 2.7
// million make the 550 MB of a long-lived big account). Written once, to a
// temporary folder; each form below is made in it in place and undone.
const QString &bigLedgerPath()
{
    static const QString path = [] {
        static QTemporaryDir dir;
        const int count = qEnvironmentVariableIntValue("ZEPHLOW_BENCH_DAMAGE_ENTRIES") > 0
            ? qEnvironmentVariableIntValue("ZEPHLOW_BENCH_DAMAGE_ENTRIES")
            : kLedgerSize;
        const QString at = dir.filePath(QStringLiteral("ledger.json"));
        QFile file(at);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the ledger file");
        QByteArray out = "{\"from\":" + QByteArray::number(kStart) + ",\"to\":"
            + QByteArray::number(kStart + 300LL * count) + ",\"complete\":true,\"entries\":[";
        const QList<LedgerEntry> &entries = ledger();
        for (int i = 0; i < count; ++i) {
            LedgerEntry entry = entries[i % entries.size()];
            entry.id = QStringLiteral("txn_3P%1B7WZ01zgkW").arg(i, 10, 10, QLatin1Char('0'));
            if (i > 0)
                out.append(',');
            entry.writeStored(out);
            if (out.size() > (8 << 20)) {
                file.write(out);
                out.clear();
            }
        }
        out.append("]}");
        if (file.write(out) != out.size())
            qFatal("cannot write the ledger file");
        return at;
    }();
    return path;
}

// Damage to a file's structure, one byte each but for a file cut short.
struct Damage {
    const char *name;
    // The byte put in place of the comma between two entries (at share of
    // the file), of the list's ] or of the last }; or the file cut at share.
    enum class At : quint8 { none, comma, listClose, lastClose, cut, cutAfterEntry } at;
    double share;
    char byte;
};

const Damage kDamages[] = {
    {"intact", Damage::At::none, 0, 0},
    {"] for a comma, start", Damage::At::comma, 0.0, ']'},
    {"] for a comma, middle", Damage::At::comma, 0.5, ']'},
    {"] for a comma, end", Damage::At::comma, 1.0, ']'},
    {"} for a comma, middle", Damage::At::comma, 0.5, '}'},
    {"{ for a comma, start", Damage::At::comma, 0.0, '{'},
    {"{ for a comma, middle", Damage::At::comma, 0.5, '{'},
    {"{ for a comma, end", Damage::At::comma, 1.0, '{'},
    {"[ for a comma, middle", Damage::At::comma, 0.5, '['},
    {": for a comma, middle", Damage::At::comma, 0.5, ':'},
    {"the list's ] missing", Damage::At::listClose, 1.0, ' '},
    {"the last } missing", Damage::At::lastClose, 1.0, ' '},
    {"cut in the middle", Damage::At::cut, 0.5, 0},
    {"cut after an entry, middle", Damage::At::cutAfterEntry, 0.5, 0},
};

// Where the damage goes in file (of size bytes): the offset of the byte to
// change, or the size to cut the file to.
qint64 damageAt(QFile &file, qint64 size, const Damage &damage)
{
    const auto near = [&](double share, const QByteArray &marker) {
        // Looked for in the megabyte from share on (or before the end).
        const qint64 from = std::clamp<qint64>(qint64(double(size) * share), 4096, size - (1 << 20));
        file.seek(from);
        const QByteArray window = file.read(1 << 20);
        const qsizetype at = share >= 1.0 ? window.lastIndexOf(marker) : window.indexOf(marker);
        return at < 0 ? -1 : from + at;
    };
    switch (damage.at) {
    case Damage::At::none:
        return -1;
    case Damage::At::comma:
    case Damage::At::cutAfterEntry:
        return near(damage.share, "},{\"id\":") + 1;
    case Damage::At::listClose:
        return size - 2;
    case Damage::At::lastClose:
        return size - 1;
    case Damage::At::cut:
        return qint64(double(size) * damage.share);
    }
    return -1;
}

} // namespace

// LedgerFile::readFile over a big saved file damaged in each way and place:
// the bytes it reads per byte of the file (goal: at most 1.1, whatever the
// damage) and its peak memory against the intact file's read from the same
// run (goal: at most 1.25 times), its time beside reading the file's bytes
// whole (bytes_ms, the bare reference). Run on all processors and on two
// (taskset -c 0,1).
void LedgerFileDamage(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    const Damage &damage = kDamages[state.range(0)];
    state.SetLabel(damage.name);
    const QString &path = bigLedgerPath();
    static qint64 intactPeak = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        qFatal("cannot open the ledger file");
    const qint64 size = file.size();
    const qint64 at = damageAt(file, size, damage);
    // Undone at the end: the bytes changed, or those cut off.
    QByteArray undo;
    if (at >= 0) {
        file.seek(at);
        if (damage.at == Damage::At::cut || damage.at == Damage::At::cutAfterEntry) {
            undo = file.readAll();
            file.resize(at);
        } else {
            undo = file.read(1);
            file.seek(at);
            file.write(&damage.byte, 1);
        }
        file.flush();
    }
    const qint64 damagedSize = file.size();
    const auto disk = std::make_shared<test::CountingDisk>();
    qint64 peak = 0;
    Seconds bytesTime {};
    Seconds readTime {};
    for (auto _ : state) {
        auto start = Clock::now();
        if (readBytes(path) != damagedSize)
            state.SkipWithError("cannot read the file");
        bytesTime += Clock::now() - start;
        releaseFreeMemory();
        bench::resetPeak();
        const qint64 before = bench::residentBytes();
        start = Clock::now();
        std::optional<LedgerFile> read;
        {
            const AtomicFile::ScopedCalls calls(disk);
            read = LedgerFile::readFile(path);
        }
        const Seconds took = Clock::now() - start;
        readTime += took;
        state.SetIterationTime(took.count());
        peak = std::max(peak, bench::peakBytes() - before);
        if (read.has_value() != (damage.at == Damage::At::none))
            state.SkipWithError("read otherwise than its damage says");
        read.reset();
    }
    if (damage.at == Damage::At::none)
        intactPeak = peak;
    if (at >= 0) {
        file.seek(at);
        file.write(undo);
        file.flush();
    }
    const double n = double(state.iterations());
    state.counters["bytes_ms"] = bytesTime.count() * 1000 / n;
    state.counters["read_ms"] = readTime.count() * 1000 / n;
    state.counters["read_per_byte"] = double(disk->bytesRead()) / double(damagedSize) / n;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_per_intact"] = intactPeak > 0 ? double(peak) / double(intactPeak) : 0;
    state.counters["file_MB"] = double(damagedSize) / 1e6;
}
BENCHMARK(LedgerFileDamage)
    ->DenseRange(0, int(std::size(kDamages)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
