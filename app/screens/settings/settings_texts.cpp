/*
 * Turns counts, enum values, currency codes and account names into the words and menu entries of
 * the settings screen. No state is kept between calls. The wording is fixed English, except for
 * the currency names, which come from ICU in the locale that Money uses. Where a text may be
 * missing, an empty optional says so, which keeps "no text" distinct from an empty string.
 */
#include "screens/settings/settings_texts.h"

#include "core/money.h"
#include "core/sentence.h"

#include <QTextBoundaryFinder>
#include <unicode/locid.h>
#include <unicode/ucurr.h>

namespace zephlow {

namespace {

struct PermissionText {
    Permission permission;
    const char *label;
    const char *reason;
};

// The order here is the order in the sentence. A permission that is not listed adds nothing to it,
// even when it is missing. The texts are read as Latin-1, so they must stay within it.
constexpr PermissionText kPermissionTexts[] = {
    { Permission::products, "Products", "plan names" },
    { Permission::customers, "Customers", "customer names" },
    { Permission::sources, "Balance transaction sources", "exact amounts in the currency customers paid" },
};

// The kept count must not exceed the limit, because it indexes the list of ends that the limit
// fills. A name of 24 characters stays whole; one of 25 becomes 23 and the ellipsis.
constexpr int kMenuNameLimit = 25;
constexpr int kMenuNameKept = 23;

} // namespace

QString SettingsTexts::accountsTitle(qsizetype accounts)
{
    return accounts < 2 ? QStringLiteral("Stripe account") : QStringLiteral("Stripe accounts");
}

// Walks the table and not the set, whose order is not fixed. Labels and reasons are gathered in
// the same step, so they line up: products alone gives "Products: Read" and "plan names".
QString SettingsTexts::permissionSentence(const QSet<Permission> &missing)
{
    QStringList labels;
    QStringList reasons;
    for (const PermissionText &text : kPermissionTexts) {
        if (!missing.contains(text.permission))
            continue;
        labels << QString::fromLatin1(text.label) + QStringLiteral(": Read");
        reasons << QString::fromLatin1(text.reason);
    }
    if (labels.isEmpty())
        return {};
    return QStringLiteral("Allow ") + Sentence::join(labels) + QStringLiteral(" on this key for ")
        + Sentence::join(reasons) + u'.';
}

std::optional<QString> SettingsTexts::currencyName(const QString &code)
{
    const QString upper = code.toUpper();
    // The three characters are indexed one by one below, so any other length has to stop here.
    if (upper.size() != 3)
        return std::nullopt;
    // ICU expects the code to end in a zero.
    UChar iso[4] = { UChar(upper[0].unicode()), UChar(upper[1].unicode()), UChar(upper[2].unicode()), 0 };
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoice = false;
    int32_t length = 0;
    // In the locale of the money texts, script and all (sr_RS@latin names
    // them in Latin letters, as its amounts and dates are written).
    const UChar *name
        = ucurr_getName(iso, Money::locale().getName(), UCURR_LONG_NAME, &isChoice, &length, &status);
    // Without a name ICU hands back the code itself.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || !name)
        return std::nullopt;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(name), length);
    // A second guard against the bare code being shown as its own name, whatever the status said.
    if (text == upper)
        return std::nullopt;
    return text;
}

QList<PopUpButton::Entry> SettingsTexts::currencyEntries(
    const QString &autoCurrency, const QStringList &currencies)
{
    QList<PopUpButton::Entry> entries;
    entries.append({ QStringLiteral("Automatic (") + autoCurrency.toUpper() + u')', QStringLiteral("auto") });
    if (!currencies.isEmpty())
        entries.append({ QString(), QVariant() });
    // The label shows the code in capitals while the entry's value keeps it as given: "usd" is
    // listed as "USD" with its name and chosen as "usd". A currency without a name is still
    // listed.
    for (const QString &code : currencies)
        entries.append(
            { code.toUpper() + QStringLiteral("  ") + currencyName(code).value_or(QString()), code });
    return entries;
}

QString SettingsTexts::modeLabel(MenuBarMode mode)
{
    switch (mode) {
    case MenuBarMode::icon:
        return QStringLiteral("Icon only");
    case MenuBarMode::amount:
        return QStringLiteral("Amount");
    case MenuBarMode::amountWithCurrency:
        return QStringLiteral("With currency");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new mode is not handled.
    return {};
}

QString SettingsTexts::metricLabel(MenuBarMetric metric)
{
    switch (metric) {
    case MenuBarMetric::today:
        return QStringLiteral("Today's sales");
    case MenuBarMetric::thisMonth:
        return QStringLiteral("This month's sales");
    case MenuBarMetric::last30:
        return QStringLiteral("Last 30 days");
    case MenuBarMetric::thisYear:
        return QStringLiteral("This year's sales");
    case MenuBarMetric::allTime:
        return QStringLiteral("All-time sales");
    case MenuBarMetric::mrr:
        return QStringLiteral("MRR");
    }
    return {};
}

QString SettingsTexts::intervalLabel(qint64 seconds)
{
    return seconds <= 59 ? QStringLiteral("%1 seconds").arg(seconds) : QStringLiteral("minute");
}

QString SettingsTexts::menuAccountLabel(const QString &name)
{
    // Counts graphemes, so a letter with a combining accent or a joined emoji is never cut in
    // half. The positions are offsets into the string, which is what left() takes.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    QList<qsizetype> ends;
    // Stops after 25 ends, so a long name is not walked to its end. An empty name yields none and
    // is returned as it is.
    while (finder.toNextBoundary() != -1 && ends.size() < kMenuNameLimit)
        ends << finder.position();
    if (ends.size() < kMenuNameLimit)
        return name;
    QString kept = name.left(ends[kMenuNameKept - 1]);
    // Spaces and tabs only: a line break stays.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // If the 23rd character is a space it is dropped, and the ellipsis sits right on the word.
    // Should all that is kept be blank, the two ends meet and only the ellipsis remains.
    qsizetype from = 0;
    qsizetype to = kept.size();
    while (from < to && blank(kept[from]))
        ++from;
    while (to > from && blank(kept[to - 1]))
        --to;
    return kept.mid(from, to - from) + QChar(0x2026);
}

std::optional<QString> SettingsTexts::previewTitle(const std::optional<QString> &menuTitle, MenuBarMode mode)
{
    // Tests whether there is a title, not whether it has text: an empty title is passed on as it
    // is.
    if (menuTitle)
        return menuTitle;
    if (mode == MenuBarMode::icon)
        return std::nullopt;
    return QStringLiteral("0");
}

QString SettingsTexts::backgroundNote(bool on)
{
    return on ? QStringLiteral(
               "No banners or sounds. New activity of the kinds below puts a blue dot on the tray icon "
               "until you open Zephlow.")
              : QStringLiteral(
                  "Turn on to stop banners and sounds. New activity then shows as a blue dot on the tray "
                  "icon instead.");
}

QString SettingsTexts::versionText(const QString &version)
{
    return QStringLiteral("Zephlow ") + version;
}

} // namespace zephlow
