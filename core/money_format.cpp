// The texts of Money, made by ICU's number formatter.
#include "core/money.h"

#include "core/bidi_text.h"
#include "core/icu_text.h"
#include "core/saturated.h"

#include <QStringList>

#include <atomic>
#include <limits>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <unicode/currunit.h>
#include <unicode/numberformatter.h>

namespace zephlow {

namespace {

using Formatter = icu::number::LocalizedNumberFormatter;

// Which formatter a text needs. The code is empty for a plain number.
using FormatterKey = std::tuple<QString, int, int>;

using Texts = std::map<std::pair<FormatterKey, std::string>, QString>;

// The locale and the formatters made in it. Formatting is frequent (menu bar,
// every screen), building a formatter is not cheap, so each is made once per
// locale. Formatters are handed out shared: one still in use survives a
// change of locale.
struct State {
    std::mutex mutex;
    std::optional<icu::Locale> locale;
    std::optional<icu::Locale> numbers;
    std::map<FormatterKey, std::shared_ptr<const Formatter>> formatters;
    // Texts made already: the same few amounts come back again and again
    // (prices, payments), and formatting costs far more than a look-up.
    Texts texts;
    // Counts changes of locale, so that a text made in an old one is not
    // kept. Changed under the mutex; read without it by each thread's texts.
    std::atomic<quint64> generation = 0;
    // Held while a formatter makes a text: ICU's formatters change their
    // insides on use (they build a faster form after a few calls), so one
    // shared by threads is used by one at a time. Texts found made take no
    // lock of this kind.
    std::mutex formatting;
};

// The texts this thread has made or found already, in front of the shared
// ones: threads that make facts side by side would otherwise wait on one
// another for the lock at every amount.
struct ThreadTexts {
    quint64 generation = 0;
    Texts texts;
};

ThreadTexts &threadTexts()
{
    thread_local ThreadTexts texts;
    return texts;
}

// Beyond this many texts kept, the memory starts over.
constexpr size_t kTextsKept = 4096;

State &state()
{
    static State s;
    return s;
}

icu::Locale currentLocale(State &s)
{
    if (!s.locale)
        s.locale = Money::userLocale();
    return *s.locale;
}

// minDigits..maxDigits fraction digits; a currency amount when code is not empty.
std::shared_ptr<const Formatter> formatter(const QString &code, int minDigits, int maxDigits)
{
    State &s = state();
    const std::lock_guard lock(s.mutex);
    const FormatterKey key(code, minDigits, maxDigits);
    if (auto found = s.formatters.find(key); found != s.formatters.end())
        return found->second;

    auto f = icu::number::NumberFormatter::withLocale(currentLocale(s))
                 .precision(icu::number::Precision::minMaxFraction(minDigits, maxDigits));
    if (!code.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        // A code that is not three letters leaves ICU's unknown currency (XXX).
        const icu::CurrencyUnit currency(reinterpret_cast<const char16_t *>(code.utf16()), status);
        f = f.unit(currency).unitWidth(UNUM_UNIT_WIDTH_NARROW);
    }
    auto made = std::make_shared<const Formatter>(std::move(f));
    s.formatters.emplace(key, made);
    return made;
}

// Decimal digits of the minor unit: 0, 2 or 3.
int minorDigits(const QString &currency)
{
    const double scale = Money::scale(currency);
    return scale == 1 ? 0 : scale == 1000 ? 3 : 2;
}

// The exact decimal text of a magnitude of minor units, so that no amount
// passes through a double on its way to the formatter.
std::string decimalText(bool negative, quint64 magnitude, int digits)
{
    std::string text = std::to_string(magnitude);
    if (digits > 0) {
        if (text.size() <= size_t(digits))
            text.insert(0, size_t(digits) + 1 - text.size(), '0');
        text.insert(text.size() - size_t(digits), 1, '.');
    }
    if (negative)
        text.insert(0, 1, '-');
    return text;
}

QString fullText(bool negative, quint64 magnitude, const QString &currency, bool compact, bool symbol)
{
    const int digits = minorDigits(currency);
    const int shown = compact ? 0 : digits;
    const QString code = symbol ? currency.toUpper() : QString();
    std::pair<FormatterKey, std::string> key(FormatterKey(code, shown, shown), decimalText(negative, magnitude, digits));
    State &s = state();
    ThreadTexts &local = threadTexts();
    const quint64 current = s.generation.load(std::memory_order_acquire);
    if (local.generation != current) {
        local.texts.clear();
        local.generation = current;
    }
    if (auto found = local.texts.find(key); found != local.texts.end())
        return found->second;
    const auto keepHere = [&local, current](std::pair<FormatterKey, std::string> key, const QString &text,
                              quint64 generation) {
        if (generation != current)
            return;
        if (local.texts.size() >= kTextsKept)
            local.texts.clear();
        local.texts.emplace(std::move(key), text);
    };
    quint64 generation = 0;
    {
        const std::lock_guard lock(s.mutex);
        generation = s.generation.load(std::memory_order_relaxed);
        if (auto found = s.texts.find(key); found != s.texts.end()) {
            keepHere(key, found->second, generation);
            return found->second;
        }
    }
    const auto f = formatter(code, shown, shown);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    {
        const std::lock_guard lock(s.formatting);
        text = f->formatDecimal(key.second, status).toString(status);
    }
    if (U_FAILURE(status))
        return QString();
    QString result = fromIcu(text);
    keepHere(key, result, generation);
    const std::lock_guard lock(s.mutex);
    if (s.generation.load(std::memory_order_relaxed) == generation) {
        if (s.texts.size() >= kTextsKept)
            s.texts.clear();
        s.texts.emplace(std::move(key), result);
    }
    return result;
}

quint64 magnitudeOf(qint64 amount)
{
    // Negating in unsigned arithmetic also holds the magnitude of the most negative amount.
    return amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
}

} // namespace

QString Money::format(qint64 amount, const QString &currency, bool compact, bool symbol)
{
    return fullText(amount < 0, magnitudeOf(amount), currency, compact, symbol);
}

QString Money::shortText(qint64 amount, const QString &currency, bool symbol)
{
    double value = double(amount) / scale(currency);
    QString suffix;
    // 999950 rather than a million: that is where 999.95k would round up to 1000k.
    if (std::abs(value) >= 999950) {
        value /= 1000000;
        suffix = QStringLiteral("M");
    } else if (std::abs(value) >= 1000) {
        value /= 1000;
        suffix = QStringLiteral("k");
    }
    const int decimals = !suffix.isEmpty() && std::abs(value) < 100 ? 1 : 0;
    const double factor = std::pow(10.0, decimals);
    // std::round rounds halves away from zero.
    const double rounded = std::round(value * factor) / factor;

    const auto f = formatter(symbol ? currency.toUpper() : QString(), 0, decimals);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    {
        const std::lock_guard lock(state().formatting);
        text = f->formatDouble(rounded, status).toString(status);
    }
    return U_SUCCESS(status) ? fromIcu(text) + suffix : QString();
}

QString Money::signedText(qint64 amount, const QString &currency, bool compact)
{
    const quint64 magnitude = magnitudeOf(amount);
    // Below ten major units the cents still matter.
    const bool shortened = compact && double(magnitude) >= 10 * scale(currency);
    const QString sign = amount < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    // Isolated, so that the sign stays in front of an amount that reads
    // right to left, as it does in the lines around it.
    return sign + BidiText::amount(fullText(false, magnitude, currency, shortened, true));
}

QString Money::signedShortText(qint64 amount, const QString &currency)
{
    const QString sign = amount < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    // Taken in integers: the largest amount as a double is 2^63, which no
    // qint64 holds.
    return sign + BidiText::amount(shortText(Saturated::magnitude(amount), currency, true));
}

QString Money::signedOrZero(qint64 amount, const QString &currency, bool compact)
{
    if (amount == 0)
        return BidiText::amount(format(0, currency, true, true));
    return signedText(amount, currency, compact);
}

std::optional<Money::Read> Money::read(QStringView text)
{
    // The digits in order, whatever their script, and the sign.
    quint64 digits = 0;
    int count = 0;
    bool negative = false;
    for (const QChar c : text) {
        const int d = c.digitValue();
        if (d >= 0) {
            if (++count > 18)
                return std::nullopt;
            digits = digits * 10 + quint64(d);
        } else if (c == u'-' || c == QChar(0x2212)) {
            negative = true;
        }
    }
    if (count == 0)
        return std::nullopt;
    const bool isShort = text.endsWith(u'k') || text.endsWith(u'M');
    QStringList codes;
    {
        State &s = state();
        const std::lock_guard lock(s.mutex);
        for (const auto &[key, f] : s.formatters)
            if (!std::get<0>(key).isEmpty() && !codes.contains(std::get<0>(key)))
                codes << std::get<0>(key);
    }
    const auto matches = [&](quint64 minor, const QString &code, std::optional<bool> compact) {
        if (minor > quint64(std::numeric_limits<qint64>::max()))
            return false;
        const qint64 amount = negative ? -qint64(minor) : qint64(minor);
        return (compact ? format(amount, code, *compact, true) : shortText(amount, code, true)) == text;
    };
    for (const QString &upper : std::as_const(codes)) {
        const QString code = upper.toLower();
        const quint64 scale = quint64(Money::scale(code));
        if (isShort) {
            // One fraction digit or none, in thousands or millions.
            for (const quint64 unit : {quint64(1000), quint64(1000000)})
                for (const quint64 fraction : {quint64(1), quint64(10)}) {
                    quint64 minor = 0;
                    if (__builtin_mul_overflow(digits, unit / fraction * scale, &minor))
                        continue;
                    if (matches(minor, code, std::nullopt))
                        return Read { negative ? -qint64(minor) : qint64(minor), code, true };
                }
            continue;
        }
        quint64 compactMinor = 0;
        if (matches(digits, code, false))
            return Read { negative ? -qint64(digits) : qint64(digits), code, false };
        if (!__builtin_mul_overflow(digits, scale, &compactMinor) && matches(compactMinor, code, true))
            return Read { negative ? -qint64(compactMinor) : qint64(compactMinor), code, false };
    }
    return std::nullopt;
}

icu::Locale Money::locale()
{
    State &s = state();
    const std::lock_guard lock(s.mutex);
    return currentLocale(s);
}

icu::Locale Money::numberLocale()
{
    State &s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.numbers)
        s.numbers = UserFormats::locale(UserFormats::Category::numeric);
    return *s.numbers;
}

void Money::setNumberLocale(const icu::Locale &locale)
{
    State &s = state();
    const std::lock_guard lock(s.mutex);
    s.numbers = locale;
}

void Money::setLocale(const icu::Locale &locale)
{
    State &s = state();
    const std::lock_guard lock(s.mutex);
    s.locale = locale;
    s.formatters.clear();
    s.texts.clear();
    s.generation.fetch_add(1, std::memory_order_release);
}

icu::Locale Money::userLocale(const icu::Locale &current)
{
    const QByteArray language = QByteArray(current.getLanguage()).toLower();
    QByteArray tag = "en";
    if (!language.isEmpty() && language != "c" && language != "posix") {
        tag = language;
        for (const char *part : { current.getScript(), current.getCountry() }) {
            if (*part)
                tag += '_' + QByteArray(part);
        }
    }
    icu::Locale result(tag.constData());
    UErrorCode status = U_ZERO_ERROR;
    result.addLikelySubtags(status);
    return result;
}

} // namespace zephlow
