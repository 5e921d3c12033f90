// The display card: currency, chart, activity lists and avatars.
#include "screens/common/form_kit.h"
#include "screens/settings/settings_sections.h"
#include "screens/settings/settings_texts.h"
#include "store/store.h"
#include "store/store_observer.h"

#include <QBoxLayout>

namespace zephlow {

namespace {

// The order is that of the segments in buildRows: index 0 is Bars and 1 is Wave. The picked
// handler relies on the same numbers.
const QStringList kChartStyles = { QStringLiteral("bars"), QStringLiteral("wave") };
// Paired by position with the labels in buildRows, and compared there with the raw values of
// AvatarStyle. An entry that matches no raw value could be picked but would change nothing.
const QStringList kAvatarStyles
    = { QStringLiteral("lorelei"), QStringLiteral("glass"), QStringLiteral("initials") };

} // namespace

DisplaySection::DisplaySection(Store &store, SettingsState &state, QWidget *parent)
    : SettingsSection(store, state, parent)
{
    // These are the four values that model() and buildRows() read from the store itself; the
    // others come from its settings object.
    observe(store, this,
        { Store::Field::currencySetting, Store::Field::autoCurrency, Store::Field::currencies,
            Store::Field::showPayments },
        [this] { rebuild(); });
    followSettings();
    rebuild();
}

QString DisplaySection::title() const
{
    return tr("Display");
}

// Holds the values that buildRows() puts into its controls, with the enums as raw values. Keep the
// two in step: a row showing a further value needs an entry here.
QVariantList DisplaySection::model() const
{
    const Settings &settings = m_store.settings();
    return { m_store.autoCurrency(), m_store.currencies(), m_store.currencySetting(), Settings::rawValue(settings.chartStyle()),
        settings.chartChurn(), m_store.showPayments(), settings.showEmails(), Settings::rawValue(settings.avatarStyle()),
        settings.gravatar() };
}

// Each control starts from the current value and writes a change straight back, so there is
// nothing to save or apply. The widgets belong to the parent of the given layout, not to the
// section.
void DisplaySection::buildRows(QVBoxLayout *rows)
{
    QWidget *parent = rows->parentWidget();
    // The handlers below capture these two references, which means the store and its settings
    // themselves and not locals of this method. Both must outlive the section; the connections end
    // with it.
    Store &store = m_store;
    Settings &settings = store.settings();

    auto *currency = new PopUpButton(parent);
    currency->setObjectName(QStringLiteral("currency"));
    currency->setEntries(
        SettingsTexts::currencyEntries(store.autoCurrency(), store.currencies()), store.currencySetting());
    connect(currency, &PopUpButton::picked, this,
        [&store](const QVariant &value) { store.setCurrencySetting(value.toString()); });
    rows->addWidget(settingsRow(tr("Currency"), currency, parent));
    rows->addWidget(settingsDivider(parent));
    rows->addWidget(
        settingsNote(tr("Amounts in other currencies are converted at the rate Stripe applied to your own "
                        "payments, close to the same day."),
            8, 8, parent));
    rows->addWidget(settingsDivider(parent));

    auto *chart = new Segmented(
        { tr("Bars"), tr("Wave") }, int(kChartStyles.indexOf(Settings::rawValue(settings.chartStyle()))), false, parent);
    chart->setObjectName(QStringLiteral("chartStyle"));
    // The reverse of the lookup above: 1 is wave, any other index is bars. A third style would
    // need a change here, in the labels and in the list.
    connect(chart, &Segmented::picked, this, [&settings](int i) { settings.setChartStyle(i == 1 ? ChartStyle::wave : ChartStyle::bars); });
    rows->addWidget(settingsRow(tr("Chart"), chart, parent));
    rows->addWidget(settingsDivider(parent));

    auto *churn = new MiniSwitch(settings.chartChurn(), parent);
    churn->setObjectName(QStringLiteral("chartChurn"));
    connect(churn, &MiniSwitch::turned, this, [&settings](bool on) { settings.setChartChurn(on); });
    rows->addWidget(settingsRow(tr("Show churn in chart"), churn, parent));
    rows->addWidget(settingsDivider(parent));

    auto *payments = new MiniSwitch(store.showPayments(), parent);
    payments->setObjectName(QStringLiteral("showPayments"));
    // Set through the store rather than the settings, like the currency; showPayments is one of
    // the fields observed in the constructor.
    connect(payments, &MiniSwitch::turned, this, [&store](bool on) { store.setShowPayments(on); });
    rows->addWidget(settingsRow(tr("Show every payment in Activity"), payments, parent));
    rows->addWidget(settingsDivider(parent));

    auto *emails = new MiniSwitch(settings.showEmails(), parent);
    emails->setObjectName(QStringLiteral("showEmails"));
    connect(emails, &MiniSwitch::turned, this, [&settings](bool on) { settings.setShowEmails(on); });
    rows->addWidget(settingsRow(tr("Show customer emails in Activity"), emails, parent));
    rows->addWidget(settingsDivider(parent));

    auto *avatars = new PopUpButton(parent);
    avatars->setObjectName(QStringLiteral("avatarStyle"));
    avatars->setEntries({ { tr("Illustrated"), kAvatarStyles[0] }, { tr("Gradient"), kAvatarStyles[1] },
                            { tr("Initials"), kAvatarStyles[2] } },
        Settings::rawValue(settings.avatarStyle()));
    connect(avatars, &PopUpButton::picked, this, [&settings](const QVariant &value) {
        // The menu hands back a raw string, so the matching enum value is searched for: "glass"
        // passes over lorelei and sets glass. Without a match the setting stays as it is, and a
        // new style has to be added to this list too.
        for (const AvatarStyle style : {AvatarStyle::lorelei, AvatarStyle::glass, AvatarStyle::initials})
            if (Settings::rawValue(style) == value.toString())
                settings.setAvatarStyle(style);
    });
    rows->addWidget(settingsRow(tr("Customer avatars"), avatars, parent));
    rows->addWidget(settingsDivider(parent));

    auto *gravatar = new MiniSwitch(settings.gravatar(), parent);
    gravatar->setObjectName(QStringLiteral("gravatar"));
    connect(gravatar, &MiniSwitch::turned, this, [&settings](bool on) { settings.setGravatar(on); });
    rows->addWidget(settingsRow(tr("Use Gravatar photos"), gravatar, parent));
    rows->addWidget(
        settingsNote(tr("Gravatar gets a hash of the customer's email. Generated avatars get a hash of the "
                        "customer id, never the email or name."),
            0, 8, parent));
}

} // namespace zephlow
