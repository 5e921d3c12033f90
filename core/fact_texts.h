// The texts of a batch of facts: those that many facts hold alike (a
// customer's or a subscription's id, a phrase such as "paid $49.00", the start
// of dashboard links) kept once, and those of one fact only (its link's
// object) laid side by side in shared blocks.
#pragma once

#include "core/compact_text.h"
#include "core/interned_text.h"
#include "core/text_blocks.h"

#include <QStringView>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace zephlow {

class FactTexts {
public:
    // The texts held alike across the pools of several threads, each pool
    // on its own thread.
    class Shared;

    FactTexts() = default;
    explicit FactTexts(Shared &shared)
        : m_shared(&shared)
    {
    }
    FactTexts(const FactTexts &) = delete;
    FactTexts &operator=(const FactTexts &) = delete;

    // The one copy of a text that many facts hold.
    [[nodiscard]] CompactText text(QStringView text);
    // The same from valid UTF-8.
    [[nodiscard]] CompactText utf8(std::string_view text);
    // A text of one fact only, made in this pool's blocks. Its facts are
    // handed to another thread only once this pool is gone.
    [[nodiscard]] CompactText single(std::string_view utf8);
    // The code of a currency, or none once the process-wide table is full.
    // A batch's events nearly all share one currency: the last is kept at
    // hand, so the table's lock is taken only when it changes.
    [[nodiscard]] std::optional<InternedText> currency(const QString &code);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(QStringView text) const noexcept;
    };
    struct Same {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };
    using Set = std::unordered_set<CompactText, Hash, Same>;

    // Found without a lock once this pool has seen the text.
    Set m_seen;
    Shared *m_shared = nullptr;
    TextBlocks m_blocks;
    QString m_lastCurrency;
    std::optional<InternedText> m_lastCode;

    friend class Shared;
};

class FactTexts::Shared {
public:
    // The one copy of text, made here when it is new.
    [[nodiscard]] CompactText text(QStringView text);

private:
    std::mutex m_lock;
    FactTexts::Set m_texts;
    TextBlocks m_blocks { TextBlocks::Counting::Atomic };
};

} // namespace zephlow
