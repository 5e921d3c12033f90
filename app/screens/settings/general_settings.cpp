// The general card: opening at login, and haptics and usage statistics
// where this build and platform have them.
#include "panel/panel_services.h"
#include "screens/common/form_kit.h"
#include "screens/settings/settings_sections.h"
#include "store/store.h"

#include <QBoxLayout>
#include <QPointer>

namespace zephlow {

namespace {

// Whether the panel's service says yes; no service is a no.
bool offered(std::function<bool()> PanelServices::*service)
{
    const auto &ask = PanelServices::shared().*service;
    return ask && ask();
}

} // namespace

GeneralSection::GeneralSection(Store &store, SettingsState &state, QWidget *parent)
    : SettingsSection(store, state, parent)
{
    followSettings();
    rebuild();
}

QString GeneralSection::title() const
{
    return tr("General");
}

QVariantList GeneralSection::model() const
{
    return { m_state.launchAtLogin, m_state.loginError.value_or(QString()), m_state.loginError.has_value(),
        m_store.settings().haptics(), m_store.settings().shareUsageStats(),
        offered(&PanelServices::hapticsOffered), offered(&PanelServices::usageStatsOffered) };
}

void GeneralSection::setLaunchAtLogin(bool on)
{
    // The switch shows the change at once; the entry is written aside, and
    // only a failure changes what shows.
    m_state.launchAtLogin = on;
    QPointer<GeneralSection> self(this);
    PanelServices::shared().setLaunchAtLogin(on, [self, on](std::optional<QString> failure) {
        if (self)
            self->launchAtLoginSet(on, failure);
    });
}

void GeneralSection::launchAtLoginSet(bool on, const std::optional<QString> &failure)
{
    if (!failure) {
        m_state.loginError.reset();
        m_store.stats().capture(QStringLiteral("setting_changed"),
            { { QStringLiteral("setting"), QStringLiteral("launchAtLogin") },
                { QStringLiteral("value"), on ? QStringLiteral("true") : QStringLiteral("false") } });
    } else {
        // The switch shows what the desktop has now; showing it is no new
        // change, so nothing is tried again and this error stays the one shown.
        m_state.loginError = failure;
        m_state.launchAtLogin = PanelServices::shared().launchesAtLogin();
    }
    requestRebuild();
}

void GeneralSection::buildRows(QVBoxLayout *rows)
{
    QWidget *parent = rows->parentWidget();
    Settings &settings = m_store.settings();

    auto *login = new MiniSwitch(m_state.launchAtLogin, parent);
    login->setObjectName(QStringLiteral("launchAtLogin"));
    connect(login, &MiniSwitch::turned, this, [this](bool on) { setLaunchAtLogin(on); });
    rows->addWidget(settingsRow(tr("Open at login"), login, parent));
    if (m_state.loginError) {
        auto *holder = new QWidget(parent);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(12, 0, 12, 12);
        QLabel *error = textLabel(*m_state.loginError, 11, Palette::red(), QFont::Normal, true, holder);
        error->setObjectName(QStringLiteral("loginError"));
        box->addWidget(error);
        rows->addWidget(holder);
    }

    // Each group below comes with the divider above it, or not at all.
    if (offered(&PanelServices::hapticsOffered)) {
        rows->addWidget(settingsDivider(parent));
        auto *haptics = new MiniSwitch(settings.haptics(), parent);
        haptics->setObjectName(QStringLiteral("haptics"));
        connect(haptics, &MiniSwitch::turned, this, [&settings](bool on) { settings.setHaptics(on); });
        rows->addWidget(settingsRow(tr("Haptic feedback"), haptics, parent));
        rows->addWidget(settingsNote(tr("A light tap on trackpads that can give one when you move between "
                                        "screens, change the period or scrub the chart."),
            0, 8, parent));
    }

    if (!offered(&PanelServices::usageStatsOffered))
        return;
    rows->addWidget(settingsDivider(parent));
    auto *share = new MiniSwitch(settings.shareUsageStats(), parent);
    share->setObjectName(QStringLiteral("shareUsageStats"));
    connect(share, &MiniSwitch::turned, this, [&settings](bool on) { settings.setShareUsageStats(on); });
    rows->addWidget(settingsRow(tr("Share usage stats"), share, parent));
    rows->addWidget(
        settingsNote(tr("Which screens and buttons get used, and once a day each account's name with its "
                        "MRR and revenue totals, so I know what to improve and who uses Zephlow. Never "
                        "your customers, products, single payments or keys."),
            0, 8, parent));
}

} // namespace zephlow
