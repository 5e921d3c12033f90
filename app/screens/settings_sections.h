// The five cards of the settings screen.
#pragma once

#include "screens/settings_rows.h"
#include "sync/account_record.h"

#include <QAction>
#include <QList>

namespace zephlow {

class ConnectForm;
class MiniSwitch;

// The connected accounts, each with rename, key permissions and removal,
// and a row that opens the connect form for one more.
class AccountsSection : public SettingsSection {
public:
    AccountsSection(Store &store, SettingsState &state, QWidget *parent = nullptr);

    // What the row menu's items and the inline buttons do.
    void startRename(const QString &id);
    void saveRename(const QString &id);
    void askRemove(const QString &id);
    void cancelRemove();
    void remove(const QString &id);
    void setAdding(bool adding);
    // The open connect form, or null.
    [[nodiscard]] ConnectForm *connectForm() const { return m_form; }
    // The row menu's item titles, a separator as an empty title.
    [[nodiscard]] static QStringList menuItems();

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;

private:
    [[nodiscard]] QWidget *accountRow(const AccountConfig &account, QWidget *parent);
    [[nodiscard]] QWidget *addRow(QWidget *parent);

    ConnectForm *m_form = nullptr;
};

class DisplaySection : public SettingsSection {
public:
    DisplaySection(Store &store, SettingsState &state, QWidget *parent = nullptr);

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;
};

class MenuBarSection : public SettingsSection {
public:
    MenuBarSection(Store &store, SettingsState &state, QWidget *parent = nullptr);

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;
};

class NotificationsSection : public SettingsSection {
public:
    NotificationsSection(Store &store, SettingsState &state, QWidget *parent = nullptr);

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;
};

class GeneralSection : public SettingsSection {
public:
    GeneralSection(Store &store, SettingsState &state, QWidget *parent = nullptr);

    // Turns opening at login on or off; on failure shows the error and puts
    // the switch back to what the desktop reports, without trying again.
    void setLaunchAtLogin(bool on);

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;
};

} // namespace zephlow
