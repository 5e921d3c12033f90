// The texts and menu entries of the settings screen that follow rules:
// pure functions of the store's values, so each rule is tested on its own.
#pragma once

#include "screens/common/form_kit.h"
#include "store/menu_bar.h"
#include "sync/account_record.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zephlow {

struct SettingsTexts {
    // "Stripe account" below two accounts, else "Stripe accounts".
    [[nodiscard]] static QString accountsTitle(qsizetype accounts);
    // "Allow Products: Read … on this key for …", the rights in their fixed
    // order; empty when none is missing.
    [[nodiscard]] static QString permissionSentence(const QSet<Permission> &missing);

    // "Automatic (USD)", a separator when there are codes, then each code
    // with the locale's name of its currency.
    [[nodiscard]] static QList<PopUpButton::Entry> currencyEntries(
        const QString &autoCurrency, const QStringList &currencies);
    // The locale's name of a lower-case currency code; none when it has none.
    [[nodiscard]] static std::optional<QString> currencyName(const QString &code);

    [[nodiscard]] static QString modeLabel(MenuBarMode mode);
    [[nodiscard]] static QString metricLabel(MenuBarMetric metric);
    // "10 seconds" up to 59, else "minute".
    [[nodiscard]] static QString intervalLabel(qint64 seconds);
    // An account's name in the "For" menu: 25 user-perceived characters or
    // more are cut to the first 23, trimmed of spaces and tabs, and "…".
    [[nodiscard]] static QString menuAccountLabel(const QString &name);
    // The preview pill's text: the menu title, else nothing in icon mode,
    // else "0".
    [[nodiscard]] static std::optional<QString> previewTitle(
        const std::optional<QString> &menuTitle, MenuBarMode mode);

    [[nodiscard]] static QString backgroundNote(bool on);
    // "Zephlow " and the version.
    [[nodiscard]] static QString versionText(const QString &version);
};

} // namespace zephlow
