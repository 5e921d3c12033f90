// An account's ledger file: every ledger entry in its stored form, and the span
// of time they cover.
#pragma once

#include "core/ledger_entry.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <optional>

namespace zephlow {

struct LedgerFile {
    QList<LedgerEntry> entries; // as stored, in the file's order
    qint64 from = 0; // oldest Unix second covered; 0 before the first ledger step
    qint64 to = 0; // Unix second at which the last ledger step started
    bool complete = false; // reaches back to the account's first transaction

    // The parser reads up to this many bytes past the end of a text. A text
    // whose buffer has that much room after it is read where it is; any other
    // is copied first. So a big file is best read into a buffer reserved for
    // its size plus this.
    static constexpr qsizetype kReadPadding = simdjson::SIMDJSON_PADDING;

    // Reads a whole file's text, all or nothing: absent when it is not JSON
    // (anywhere in it), when its top level is not an object, when entries,
    // from or to is missing, or when any of them, complete or an entry is not
    // of its kind. complete may be missing or null, which reads as false.
    // Other keys are ignored; of repeated keys the first counts.
    [[nodiscard]] static std::optional<LedgerFile> read(QByteArray text);
    // Reads the file at path by the same rules, absent as well when it cannot
    // be read. A big file whose list of entries opens in its first few
    // kilobytes and closes in its last, as this program saves it (with
    // spaces or without, its entries in any order), is read in pieces, so
    // the memory the read needs does not grow with it; and read once, even
    // when it turns out not to read: a byte that no JSON has where it stands
    // ends the read where it is met. So is one cut short after an entry, its
    // list read to the file's end; one that ends as no object does is not
    // read past its last few kilobytes. Other files are read whole. Once stop
    // is set the read ends between two pieces (or two parts of a whole
    // read) and gives absent, whatever the file.
    [[nodiscard]] static std::optional<LedgerFile> readFile(
        const QString &path, const std::atomic<bool> *stop = nullptr);

    friend bool operator==(const LedgerFile &, const LedgerFile &) = default;
};

} // namespace zephlow
