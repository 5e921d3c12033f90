// The account's cache folder: ledger.json, meta.json and events.json, read
// once when the engine is made and each rewritten whole when its data change.
// Nothing here reports an error: a file that cannot be read is skipped, one
// that cannot be written keeps its old content until the next write.
#include "core/atomic_file.h"
#include "core/background_work.h"
#include "core/build_info.h"
#include "core/huge_pages.h"
#include "core/ledger_file.h"
#include "core/private_files.h"
#include "core/side_by_side.h"
#include "core/text_blocks.h"
#include "sync/account_engine.h"
#include "sync/json_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

namespace zephlow {

namespace {

const QString kLedgerFile = QStringLiteral("ledger.json");
const QString kMetaFile = QStringLiteral("meta.json");
const QString kEventsFile = QStringLiteral("events.json");
// The events window's span and watermark, moved at every events step: the
// window itself, often tens of megabytes, is written only when its events
// change. Read over events.json; a program that knows only that file reads
// a complete window with an older watermark, and asks the server for more.
const QString kWatermarkFile = QStringLiteral("watermark.json");

// A window whose events were only pruned (aged out of the 30 days) is
// written again at most this often: until then the file holds a few events
// more, which the next events step prunes again.
constexpr qint64 kRewritePrunedAfter = 600;

// From this many events on, a cached window is read in parts side by side.
constexpr qsizetype kSplitEvents = 2048;
constexpr size_t kMostEventParts = 4;
// From this many bytes on, an events file is parsed while another thread
// finds where its events stand.
constexpr qint64 kSplitBytes = 1 << 20;
// How much of a large events file is let go of at once as it is read, in
// bytes while its events are found and in events while they are read.
constexpr size_t kLetGoBytes = 1 << 20;
constexpr qsizetype kLetGoEvents = 64;

// Large files go to disk in parts of this size rather than as one buffer.
constexpr qsizetype kWriteChunk = 1 << 20;

// The last second of the year 9999. A stored bound or watermark outside
// [0, this] was never written by the engine, and would overflow the steps'
// arithmetic: the file holding it counts as unreadable.
constexpr qint64 kLatestTime = 253402300799;

bool isStoredTime(qint64 seconds)
{
    return seconds >= 0 && seconds <= kLatestTime;
}

// How far a stored time may lie ahead of the clock: another machine's clock,
// or this one set back a little, wrote it.
constexpr qint64 kClockSkew = 300;

// Ids the store makes: lower-case letters and digits. Anything else could
// name a folder outside the cache (".." or "a/b") and is given no cache.
bool isFolderName(const QString &id)
{
    return !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
}

// The file's top-level object; absent when it cannot be read or holds no object.
std::optional<JsonObject> readObject(const QString &path, const std::atomic<bool> *stop = nullptr)
{
    const std::optional<JsonValue> root = Json::parseFile(path, stop);
    return root ? root->object() : std::nullopt;
}

// The account's folder and the product folder above it, made when missing,
// each open to the user alone.
bool makeFolders(const QString &dir)
{
    return PrivateFiles::makeFolder(QFileInfo(dir).path()) && PrivateFiles::makeFolder(dir);
}

// A file written whole through a temporary that replaces it on commit (a
// regular file of the user's alone, in place of a link rather than through
// it), fed in parts so that a large file never sits in memory twice.
class WholeFile {
public:
    explicit WholeFile(const QString &path)
        : m_file(path)
    {
        m_ok = m_file.open(QIODevice::WriteOnly);
    }

    QByteArray &out() { return m_buffer; }
    // Where the next byte of out() will stand in the file.
    [[nodiscard]] qint64 offset() const { return m_flushed + m_buffer.size(); }
    // Whether out() went to the file.
    bool flushIfFull()
    {
        if (m_buffer.size() < kWriteChunk)
            return false;
        flush();
        return true;
    }
    // False when the file could not be written; it then keeps its old content.
    bool commit()
    {
        flush();
        if (m_ok)
            return !m_file.commit();
        m_file.cancel();
        return false;
    }
    void cancel()
    {
        m_ok = false;
        commit();
    }

private:
    void flush()
    {
        if (m_ok && !m_buffer.isEmpty())
            m_ok = m_file.write(m_buffer) == m_buffer.size();
        m_flushed += m_buffer.size();
        m_buffer.resize(0);
    }

    AtomicFile m_file;
    QByteArray m_buffer;
    qint64 m_flushed = 0;
    bool m_ok = false;
};

} // namespace

std::optional<QString> AccountEngine::directory(const QString &accountId)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !isFolderName(accountId))
        return std::nullopt;
    return data + u'/' + BuildInfo::folderName() + u'/' + accountId;
}

void AccountEngine::removeCache(const QString &accountId)
{
    if (const std::optional<QString> dir = directory(accountId))
        QDir(*dir).removeRecursively();
}

void AccountEngine::loadCache()
{
    if (!m_dir)
        return;
    // The ledger is the biggest file, and nothing made from the other two
    // needs it: it is read on a thread of its own meanwhile. The engine's
    // members are only touched here, once the thread is done.
    const QString ledgerPath = *m_dir + u'/' + kLedgerFile;
    std::optional<LedgerFile> ledger;
    sideBySide(
        [this] {
            loadMetaFile();
            loadEventsFile();
            loadWatermarkFile();
        },
        [&ledger, &ledgerPath, stop = m_stopReading.get()] { ledger = LedgerFile::readFile(ledgerPath, stop); });
    if (ledger)
        loadLedger(std::move(*ledger));
    // What the files were read into is let go by now; a stopped read's
    // memory does not matter any more.
    if (!m_stopReading->load())
        releaseFreeMemory();
}

void AccountEngine::readCacheAside()
{
    // A new account has nothing to read.
    if (!m_dir || !QFileInfo::exists(*m_dir))
        return;
    m_readingCache = true;
    m_busy = true;
    // Started once the event loop runs: whatever the program still makes
    // before it (the tray item, the panel) is not kept waiting by readers
    // busy on every processor.
    QMetaObject::invokeMethod(this, &AccountEngine::startCacheRead, Qt::QueuedConnection);
}

void AccountEngine::startCacheRead()
{
    if (retired())
        return;
    // The worker reads into an engine of its own, from copies of all it needs,
    // and hands it over to this thread, where this engine, if still there and
    // not retired, takes its data in.
    const QPointer<AccountEngine> self(this);
    QThread *const home = thread();
    startOnPool([self, home, config = m_config, dir = m_dir, clock = m_clock, churn = m_churnOnSchedule,
                    stop = m_stopReading] {
        auto read = std::shared_ptr<AccountEngine>(new AccountEngine(config, nullptr, dir, clock, nullptr));
        read->m_churnOnSchedule = churn;
        // Stopped with this engine: the quit does not wait for a whole read.
        read->m_stopReading = stop;
        // Below the UI thread: figures of accounts already in are published
        // meanwhile, and the UI keeps its frames. The stop also ends the
        // long steps after the ledger's read (the sort of a list read out
        // of order).
        atLowPriority([&read, &stop] {
            const WorkStop scope(*stop);
            read->loadCache();
        });
        // What a stopped read holds may be cut short: it is never taken.
        if (stop->load())
            return;
        // Its own end must not stop the engine it reads for.
        read->m_stopReading = std::make_shared<std::atomic<bool>>(false);
        read->moveToThread(home);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, read] {
                if (self && !self->retired())
                    self->takeCache(*read);
            },
            Qt::QueuedConnection);
    });
}

void AccountEngine::takeCache(AccountEngine &read)
{
    m_history.entries = std::move(read.m_history.entries);
    m_history.chargeCustomersMade.reset();
    m_history.from = read.m_history.from;
    m_history.to = read.m_history.to;
    m_history.complete = read.m_history.complete;
    m_window = std::move(read.m_window);
    {
        const std::lock_guard lock(m_writes->mutex);
        if (m_writes->eventsFileFrom == 0)
            m_writes->eventsFileFrom = m_window.from;
    }
    m_windowFacts = std::move(read.m_windowFacts);
    m_catalog = std::move(read.m_catalog);
    m_missing = std::move(read.m_missing);
    // Customers looked up meanwhile are newer than the cached ones.
    for (auto it = m_directory.records.cbegin(); it != m_directory.records.cend(); ++it)
        read.m_directory.records.insert(it.key(), it.value());
    m_directory.records = std::move(read.m_directory.records);
    m_readingCache = false;
    m_busy = false;
    // The setting may have changed while the cache was read: the facts read
    // are shown until those made again are in.
    if (read.m_churnOnSchedule != m_churnOnSchedule)
        startOwned(this, rebuildFactsAsideAndTell());
    Q_EMIT cacheRead();
    notifyChange();
}

void AccountEngine::loadLedger(LedgerFile file)
{
    if (!isStoredTime(file.from) || !isStoredTime(file.to))
        return;
    // Handed over whole: a list read out of order is sorted where it is.
    m_history.merge(std::move(file.entries));
    m_history.from = file.from;
    m_history.to = file.to;
    m_history.complete = file.complete;
}

void AccountEngine::loadMetaFile()
{
    // Looked at between steps and every few thousand values: a quit does not
    // wait for a big file's read.
    const auto stopped = [stop = m_stopReading] { return stop->load(std::memory_order_relaxed); };
    if (stopped())
        return;
    const std::optional<JsonObject> root = readObject(*m_dir + u'/' + kMetaFile, m_stopReading.get());
    if (!root || stopped())
        return;
    const std::optional<JsonObject> products = root->object("products");
    const std::optional<JsonObject> customers = root->object("customers");
    const std::optional<JsonValue> missingValue = root->value("missing");
    const std::optional<QList<JsonValue>> missing = missingValue ? missingValue->array() : std::nullopt;
    if (!products || !customers || !missing)
        return;

    // All or nothing: one value of the wrong kind and the file is skipped.
    bool readable = true;
    QHash<QString, QString> names;
    products->forEach([&](std::string_view id, const JsonValue &value) {
        const std::optional<QString> name = value.text();
        readable = readable && name.has_value();
        if (name)
            names.insert(QString::fromUtf8(id.data(), qsizetype(id.size())), *name);
    });
    if (stopped())
        return;
    QHash<QString, CustomerInfo> records;
    size_t made = 0;
    customers->forEach([&](std::string_view id, const JsonValue &value) {
        if (++made % 4096 == 0 && stopped())
            readable = false;
        if (!readable)
            return;
        const std::optional<JsonObject> object = value.object();
        const std::optional<CustomerInfo> info = object ? CustomerInfo::fromJson(*object) : std::nullopt;
        readable = readable && info.has_value();
        if (info)
            records.insert(QString::fromUtf8(id.data(), qsizetype(id.size())), *info);
    });
    QSet<Permission> refused;
    for (const JsonValue &value : *missing) {
        const std::optional<QString> raw = value.text();
        const std::optional<Permission> permission = raw ? Permissions::fromRaw(*raw) : std::nullopt;
        readable = readable && permission.has_value();
        if (permission)
            refused.insert(*permission);
    }
    if (!readable || stopped()) {
        letGoHere(std::move(records));
        return;
    }
    m_catalog.products = std::move(names);
    m_directory.records = std::move(records);
    m_missing = std::move(refused);
}

namespace {

// The top level of an events file with its list of events, from its [ at
// open to its ] at close, written as null: small, whatever the list holds.
std::optional<JsonObject> eventsFileWithoutList(std::string_view text, size_t open, size_t close)
{
    constexpr size_t kMostAround = 64 * 1024;
    if (open + (text.size() - close) > kMostAround)
        return std::nullopt;
    std::string rest(text.substr(0, open));
    rest += "null";
    rest += text.substr(close + 1);
    const std::optional<JsonValue> root = Json::parse(std::string_view(rest));
    return root ? root->object() : std::nullopt;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

bool AccountEngine::loadEventsOneByOne(const HeldFile::Ref &held, const MappedText &mapped)
{
    const std::string_view text = mapped.text();
    // Where each event stands; what lies between them was looked at then.
    // The pages looked at are let go on the way, and again as events are
    // read: the whole file is never resident at once.
    size_t scanned = 0;
    const std::optional<std::vector<EventText::Span>> spans = EventText::eventSpans(text, [&](size_t end) {
        if (end - scanned >= kLetGoBytes) {
            mapped.letGo(scanned, end);
            scanned = end;
        }
    });
    if (!spans || spans->empty())
        return false;
    size_t open = spans->front().first;
    while (open > 0 && isSpace(text[open - 1]))
        --open;
    size_t close = spans->back().first + spans->back().second;
    while (close < text.size() && isSpace(text[close]))
        ++close;
    if (open == 0 || text[--open] != '[' || close >= text.size() || text[close] != ']')
        return false;
    const std::optional<JsonObject> root = eventsFileWithoutList(text, open, close);
    if (!root)
        return false;
    const qint64 from = root->integer("from").value_or(0);
    const qint64 watermark = root->integer("watermark").value_or(0);
    if (!isPastTime(from) || !isPastTime(watermark))
        return true; // as the whole file would be: not taken
    // Each event is parsed alone, as its facts are made: no document of the
    // whole file is ever in memory. The file is JSON when every event is, as
    // the list's top level and what lies between them are; an event that is
    // not makes the file unreadable, and what was made of the others is
    // undone.
    const auto count = qsizetype(spans->size());
    QList<RawEvent> raw(count);
    std::atomic<bool> unreadable = false;
    const WindowFacts before = m_windowFacts;
    rebuildFactsFrom(count, [&](qsizetype i, EventScratch &scratch) -> std::optional<StripeEvent> {
        const auto [at, size] = (*spans)[size_t(i)];
        const std::optional<JsonValue> value = Json::parseReusing(text.substr(at, size), scratch.json);
        const std::optional<JsonObject> object = value ? value->object() : std::nullopt;
        if (!object) {
            unreadable = true;
            return std::nullopt;
        }
        std::optional<StripeEvent> event = count >= EventScratch::kBlockEvents
            ? StripeEvent::fromJson(*object, scratch.ids)
            : StripeEvent::fromJson(*object);
        raw[i] = RawEvent::from(*object, event, EventText(held, qint64(at), qsizetype(size)));
        // Each part reads a run of events in order; a page that a neighbouring
        // part still reads is only read again from the file.
        if ((i + 1) % kLetGoEvents == 0) {
            const EventText::Span first = (*spans)[size_t(i + 1 - kLetGoEvents)];
            mapped.letGo(first.first, at + size);
        }
        return event;
    });
    if (unreadable) {
        m_windowFacts = before;
        return false;
    }
    takeEvents(std::move(raw), from, watermark);
    return true;
}

void AccountEngine::takeEvents(QList<RawEvent> raw, qint64 from, qint64 watermark)
{
    m_window.events = std::move(raw);
    m_window.from = from;
    m_window.watermark = watermark;
    const std::lock_guard lock(m_writes->mutex);
    m_writes->eventsFileFrom = from;
}

bool AccountEngine::isPastTime(qint64 seconds) const
{
    return isStoredTime(seconds) && seconds <= nowSeconds() + kClockSkew;
}

void AccountEngine::loadEventsFile()
{
    // Kept open: the events' texts are read from it again when needed.
    const HeldFile::Ref held = HeldFile::open(*m_dir + u'/' + kEventsFile);
    if (!held)
        return;
    std::optional<JsonObject> root;
    std::optional<std::vector<EventText::Span>> spans;
    {
        // Within what the parser reads, every event's text fits its record.
        const qint64 size = held->size();
        if (size <= 0 || quint64(size) > simdjson::SIMDJSON_MAXSIZE_BYTES)
            return;
        const bool large = size >= kSplitBytes;
        if (large) {
            const std::unique_ptr<MappedText> mapped = MappedText::of(*held);
            if (mapped && loadEventsOneByOne(held, *mapped))
                return;
        }
        // Room for the parser after the bytes, set to zeros: the parser reads
        // it, and memory checkers would see uninitialised reads.
        QByteArray text(qsizetype(size) + LedgerFile::kReadPadding, Qt::Uninitialized);
        adviseHugePages(text.data(), size_t(size));
        std::memset(text.data() + size, 0, size_t(LedgerFile::kReadPadding));
        if (!held->readAt(0, text.data(), qsizetype(size)))
            return;
        const std::string_view bytes(text.constData(), size_t(size));
        const auto parse = [&root, bytes] {
            const std::optional<JsonValue> value = Json::parsePadded(bytes);
            root = value ? value->object() : std::nullopt;
        };
        const auto findSpans = [&spans, bytes] { spans = EventText::eventSpans(bytes); };
        if (large) {
            sideBySide(parse, findSpans);
        } else {
            parse();
            findSpans();
        }
    }
    if (!root)
        return;
    const qint64 from = root->integer("from").value_or(0);
    const qint64 watermark = root->integer("watermark").value_or(0);
    // A window fetched in the future would have the next step skip what
    // happened until then: it is no window, and the next step a first one.
    if (!isPastTime(from) || !isPastTime(watermark))
        return;
    const QList<JsonObject> events = root->objects("events").value_or(QList<JsonObject>());
    // Where each event stands in the file, when it can be told: else its text
    // is made again from what was parsed, and kept in memory.
    const bool inFile = spans && spans->size() == size_t(events.size());
    // Each event reads apart from the others: a busy window is read in parts
    // side by side. Its facts are made from the file as read, which is let
    // go once they are; the events keep only their texts.
    const qsizetype count = events.size();
    QList<RawEvent> raw(count);
    std::vector<std::optional<StripeEvent>> read(size_t(count), std::nullopt);
    const size_t parts = count < kSplitEvents ? 1 : partsHere(kMostEventParts);
    inParts(parts, [&](size_t part) {
        const qsizetype to = count * qsizetype(part + 1) / qsizetype(parts);
        std::optional<TextBlocks> ids;
        if (count >= EventScratch::kBlockEvents)
            ids.emplace();
        for (qsizetype i = count * qsizetype(part) / qsizetype(parts); i < to; ++i) {
            // Facts are made on several threads at once; a document's one
            // counter, touched by every value read, would be fought over.
            const JsonObject object = events[i].withOwnCount();
            read[size_t(i)] = ids ? StripeEvent::fromJson(object, *ids) : StripeEvent::fromJson(object);
            EventText text = inFile
                ? EventText(held, qint64((*spans)[size_t(i)].first), qsizetype((*spans)[size_t(i)].second))
                : EventText(object.toJson());
            raw[i] = RawEvent::from(object, read[size_t(i)], std::move(text));
        }
    });
    takeEvents(std::move(raw), from, watermark);
    rebuildFactsFrom(count, [&read](qsizetype i, EventScratch &) { return read[size_t(i)]; });
}

void AccountEngine::loadWatermarkFile()
{
    // Without a window read from events.json, the first step asks for the
    // whole window whatever this file says.
    if (m_window.from == 0)
        return;
    // Not read through a link: another account's file would skip this one's
    // events since.
    const std::optional<JsonObject> root = readObject(*m_dir + u'/' + kWatermarkFile);
    if (!root)
        return;
    const std::optional<qint64> from = root->integer("from");
    const std::optional<qint64> watermark = root->integer("watermark");
    // It moves the watermark of the very window it was written beside, and
    // never into the future; else the window's own watermark stands.
    if (!from || !watermark || *from != m_window.from || !isPastTime(*watermark))
        return;
    // events.json may be the newer of the two, written by a program that
    // knows nothing of this file.
    m_window.watermark = std::max(m_window.watermark, *watermark);
}

void AccountEngine::saveLedger()
{
    // The quit stops a write (aside, see WorkStop) between two chunks, and
    // before the new file is made durable: it is thrown away and the old
    // file stays, as if the write had never begun.
    if (!m_dir || retired() || WorkStop::stopped())
        return;
    makeFolders(*m_dir);
    WholeFile file(*m_dir + u'/' + kLedgerFile);
    QByteArray &out = file.out();
    out.reserve(kWriteChunk + 4096);
    out.append('{');
    jsonw::key(out, "from", true);
    jsonw::integer(out, m_history.from);
    jsonw::key(out, "to");
    jsonw::integer(out, m_history.to);
    jsonw::key(out, "complete");
    jsonw::boolean(out, m_history.complete);
    jsonw::key(out, "entries");
    out.append('[');
    for (qsizetype i = 0; i < m_history.entries.size(); ++i) {
        if (i > 0)
            out.append(',');
        m_history.entries.at(i).writeStored(out);
        if (file.flushIfFull() && WorkStop::stopped())
            return file.cancel();
    }
    out.append("]}");
    if (WorkStop::stopped())
        return file.cancel();
    file.commit();
}

void AccountEngine::saveMeta()
{
    QByteArray out;
    out.append('{');
    jsonw::key(out, "products", true);
    out.append('{');
    // Sorted, so that the same data always give the same file.
    QStringList productIds = m_catalog.products.keys();
    std::sort(productIds.begin(), productIds.end());
    for (qsizetype i = 0; i < productIds.size(); ++i) {
        if (i > 0)
            out.append(',');
        jsonw::text(out, productIds[i]);
        out.append(':');
        jsonw::text(out, m_catalog.products.value(productIds[i]));
    }
    out.append('}');
    jsonw::key(out, "customers");
    out.append('{');
    QStringList customerIds = m_directory.records.keys();
    std::sort(customerIds.begin(), customerIds.end());
    for (qsizetype i = 0; i < customerIds.size(); ++i) {
        if (i > 0)
            out.append(',');
        jsonw::text(out, customerIds[i]);
        out.append(':');
        m_directory.records.value(customerIds[i]).writeJson(out);
    }
    out.append('}');
    jsonw::key(out, "missing");
    out.append('[');
    bool first = true;
    for (const Permission permission : Permissions::allCases()) {
        if (!m_missing.contains(permission))
            continue;
        if (!first)
            out.append(',');
        jsonw::text(out, Permissions::rawValue(permission));
        first = false;
    }
    out.append("]}");
    write(out, kMetaFile);
}

bool AccountEngine::saveEvents()
{
    if (!m_dir || retired())
        return false;
    makeFolders(*m_dir);
    const QString path = *m_dir + u'/' + kEventsFile;
    WholeFile file(path);
    QByteArray &out = file.out();
    out.append('{');
    jsonw::key(out, "from", true);
    jsonw::integer(out, m_window.from);
    jsonw::key(out, "watermark");
    jsonw::integer(out, m_window.watermark);
    jsonw::key(out, "events");
    out.append('[');
    std::vector<qint64> offsets(size_t(m_window.events.size()));
    for (qsizetype i = 0; i < m_window.events.size(); ++i) {
        if (i > 0)
            out.append(',');
        offsets[size_t(i)] = file.offset();
        // A text that can no longer be read would be lost: the old file stays.
        if (!m_window.events.at(i).text.appendTo(out)) {
            file.cancel();
            return false;
        }
        file.flushIfFull();
    }
    out.append("]}");
    const qint64 size = file.offset();
    if (!file.commit())
        return false;
    // The texts are read from the new file from now on, so the old one is let
    // go and those just received leave memory. A text beyond where a text of
    // a file can stand keeps its place (such a file is not read back).
    const HeldFile::Ref held = HeldFile::open(path);
    if (!held || held->size() != size)
        return true;
    for (qsizetype i = 0; i < m_window.events.size(); ++i)
        m_window.events[i].text.moveTo(held, offsets[size_t(i)]);
    return true;
}

void AccountEngine::saveWatermark(qint64 windowFrom) const
{
    QByteArray out;
    out.append('{');
    jsonw::key(out, "from", true);
    jsonw::integer(out, windowFrom);
    jsonw::key(out, "watermark");
    jsonw::integer(out, m_window.watermark);
    out.append('}');
    write(out, kWatermarkFile);
}

std::shared_ptr<AccountEngine> AccountEngine::helper() const
{
    const QDateTime at = now();
    auto made = std::shared_ptr<AccountEngine>(
        new AccountEngine(m_config, nullptr, m_dir, [at] { return at; }, nullptr));
    made->m_churnOnSchedule = m_churnOnSchedule;
    return made;
}

QCoro::Task<void> AccountEngine::writeAside(CacheFile file, std::shared_ptr<AccountEngine> helper)
{
    if (!m_dir || retired())
        co_return;
    const auto at = size_t(file);
    const quint64 order = ++m_writes->asked[at];
    // The helper goes with the work, off this thread.
    QCoro::Task<void> writing = aside([writes = m_writes, helper = std::move(helper), file, at, order] {
        const std::lock_guard lock(writes->mutex);
        // A later write of the file, with newer data, is done already.
        if (writes->retired || writes->done[at] > order)
            return;
        switch (file) {
        case CacheFile::ledger:
            helper->saveLedger();
            break;
        case CacheFile::meta:
            helper->saveMeta();
            break;
        case CacheFile::events: {
            // The whole window when a write since the last whole one changed
            // its events, or pruned them long enough ago; else only the
            // watermark. It moves only over a whole file that holds every
            // event fetched up to it.
            const qint64 now = helper->nowSeconds();
            if (writes->eventsWrittenAt == 0)
                writes->eventsWrittenAt = now;
            const bool changed = writes->eventsChanged > writes->eventsWritten;
            const bool pruned = writes->eventsPruned > writes->eventsWritten
                && now - writes->eventsWrittenAt >= kRewritePrunedAfter;
            if (changed || pruned) {
                if (!helper->saveEvents())
                    break;
                writes->eventsWritten = order;
                writes->eventsWrittenAt = now;
                writes->eventsFileFrom = helper->m_window.from;
            }
            // Tied to the window on disk by its start, not the window's start
            // now: a watermark beside another window counts for nothing.
            if (writes->eventsFileFrom != 0)
                helper->saveWatermark(writes->eventsFileFrom);
            break;
        }
        }
        writes->done[at] = order;
    });
    co_await std::move(writing);
}

QCoro::Task<void> AccountEngine::saveLedgerAside()
{
    std::shared_ptr<AccountEngine> data = helper();
    data->m_history.entries = m_history.entries;
    data->m_history.from = m_history.from;
    data->m_history.to = m_history.to;
    data->m_history.complete = m_history.complete;
    QCoro::Task<void> writing = writeAside(CacheFile::ledger, std::move(data));
    co_await std::move(writing);
}

QCoro::Task<void> AccountEngine::saveMetaAside()
{
    std::shared_ptr<AccountEngine> data = helper();
    data->m_catalog = m_catalog;
    data->m_directory.records = m_directory.records;
    data->m_missing = m_missing;
    QCoro::Task<void> writing = writeAside(CacheFile::meta, std::move(data));
    co_await std::move(writing);
}

QCoro::Task<void> AccountEngine::saveEventsAside(EventsChange change)
{
    const Alive alive = m_alive;
    // Told before the write is asked for, so that whichever write runs next
    // knows of it.
    const quint64 order = m_writes->asked[size_t(CacheFile::events)] + 1;
    if (change == EventsChange::changed)
        m_writes->eventsChanged = order;
    else if (change == EventsChange::pruned)
        m_writes->eventsPruned = order;
    std::shared_ptr<AccountEngine> data = helper();
    data->m_window = m_window;
    // A share of the list as written: a change made meanwhile detaches the
    // engine's list from it.
    QList<RawEvent> written = m_window.events;
    QCoro::Task<void> writing = writeAside(CacheFile::events, data);
    co_await std::move(writing);
    if (!*alive)
        co_return;
    // Once written, the texts are read from the new file (the helper's list
    // then holds them so); events changed meanwhile keep theirs until the
    // next write.
    if (m_window.events.constData() == written.constData()
        && data->m_window.events.constData() != written.constData()) {
        QList<RawEvent> old = std::exchange(m_window.events, std::move(data->m_window.events));
        written = {};
        letGoAside(std::move(old));
    }
    letGoAside(std::move(data));
}

void AccountEngine::write(const QByteArray &data, const QString &fileName) const
{
    if (!m_dir || retired() || data.isEmpty())
        return;
    makeFolders(*m_dir);
    // A failure keeps the old file until the next write.
    (void)AtomicFile::write(*m_dir + u'/' + fileName, data);
}

} // namespace zephlow
