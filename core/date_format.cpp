/*
 * Writes Unix times as text through ICU formatters that are cached per thread. A call to format
 * asks formatter for the object that fits its skeleton; that step drops the thread's cache when
 * the default time zone has changed, then looks up by current locale and skeleton. The chosen
 * locale is the one state threads share and sits behind a mutex, while the formatters are
 * thread-local and need no lock.
 */
#include "core/date_format.h"

#include "core/icu_text.h"
#include "core/user_formats.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

namespace zephlow {

namespace {

// Making a formatter loads the locale's patterns, which costs far more than
// formatting: one is kept per thread, locale and skeleton for as long as the
// default zone they were made in stays.
struct Formatters {
    std::unique_ptr<icu::TimeZone> zone;
    std::map<std::pair<std::string, std::u16string>, std::unique_ptr<icu::DateFormat>> made;
};

struct Chosen {
    std::mutex mutex;
    std::optional<icu::Locale> locale;
};

Chosen &chosen()
{
    static Chosen c;
    return c;
}

const icu::DateFormat *formatter(QStringView skeleton)
{
    thread_local Formatters formatters;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // The zone is still null on a thread's first call, so this branch also fills it. A pointer
    // returned earlier on this thread dies when the cache is cleared here.
    if (!zone || !formatters.zone || *formatters.zone != *zone) {
        formatters.made.clear();
        formatters.zone = std::move(zone);
    }

    const icu::Locale locale = DateTexts::locale();
    const std::u16string key(reinterpret_cast<const char16_t *>(skeleton.utf16()), size_t(skeleton.size()));
    std::unique_ptr<icu::DateFormat> &slot = formatters.made[{locale.getName(), key}];
    // A failed creation leaves the slot null, so the next call with this key tries again.
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::DateFormat::createInstanceForSkeleton(
            icu::UnicodeString(key.data(), int32_t(key.size())), locale, status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

} // namespace

icu::Locale DateTexts::locale()
{
    Chosen &c = chosen();
    std::unique_lock lock(c.mutex);
    // The user's setting is read once, on first use, and not at all if setLocale came earlier.
    if (!c.locale)
        c.locale = UserFormats::locale(UserFormats::Category::time);
    icu::Locale locale = *c.locale;
    lock.unlock();
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

void DateTexts::setLocale(const icu::Locale &locale)
{
    Chosen &c = chosen();
    const std::lock_guard lock(c.mutex);
    c.locale = locale;
}

QString DateTexts::format(QStringView skeleton, qint64 seconds)
{
    const icu::DateFormat *format = formatter(skeleton);
    if (!format)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    format->format(UDate(double(seconds) * 1000.0), text, nullptr, status);
    if (U_FAILURE(status))
        return {};
    return fromIcu(text);
}

} // namespace zephlow
