/*
 * Derives the separator from the numbering systems of the money, number and date locales and
 * caches it per thread. Joined text reaches it through spaced(), so it carries the same mark as
 * rows using mark() directly.
 */
#include "core/piece_separator.h"

#include "core/date_format.h"
#include "core/money.h"

#include <unicode/numsys.h>

#include <memory>
#include <string>
#include <tuple>

namespace zephlow {

namespace {

const QString kMiddleDot(QChar(0x00b7));
const QString kBullet(QChar(0x2022));

} // namespace

bool PieceSeparator::arabicIndicDigits(const icu::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale, status));
    // A failed lookup counts as other digits, so this locale alone never brings in the bullet.
    if (U_FAILURE(status) || !system)
        return false;
    const std::string name = system->getName();
    return name == "arab" || name == "arabext";
}

QString PieceSeparator::markFor(const icu::Locale &money, const icu::Locale &numbers, const icu::Locale &dates)
{
    // One such locale is enough, since a line can mix amounts, counts and dates.
    const bool arabic = arabicIndicDigits(money) || arabicIndicDigits(numbers) || arabicIndicDigits(dates);
    return arabic ? kBullet : kMiddleDot;
}

QString PieceSeparator::mark()
{
    // Asked for at every layout; the answer changes only with the locales.
    thread_local std::tuple<std::string, std::string, std::string> known;
    thread_local QString knownMark;
    const icu::Locale money = Money::locale();
    const icu::Locale numbers = Money::numberLocale();
    const icu::Locale dates = DateTexts::locale();
    auto names = std::tuple { std::string(money.getName()), std::string(numbers.getName()),
        std::string(dates.getName()) };
    // The names alone cannot show a first call: known starts as three empty strings, which is also
    // the root locale's name.
    if (knownMark.isEmpty() || names != known) {
        known = std::move(names);
        knownMark = markFor(money, numbers, dates);
    }
    return knownMark;
}

QString PieceSeparator::spaced()
{
    return u' ' + mark() + u' ';
}

QString PieceSeparator::join(const QStringList &pieces)
{
    // Empty pieces keep their separators; a single piece gets none.
    return pieces.join(spaced());
}

} // namespace zephlow
