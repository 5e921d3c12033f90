// The five cards of the settings screen.
#pragma once

#include "screens/settings/settings_rows.h"
#include "sync/account_record.h"

#include <QAction>
#include <QList>

#include <optional>

namespace zephlow {

class ConnectForm;
class MiniSwitch;
class OpenFailure;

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
    // The key pages in the browser; a failure shows under the card.
    void openKeysPage();
    [[nodiscard]] OpenFailure *openFailure() const { return m_openFailure; }

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;

private:
    [[nodiscard]] QWidget *accountRow(const AccountConfig &account, QWidget *parent);
    [[nodiscard]] QWidget *addRow(QWidget *parent);

    ConnectForm *m_form = nullptr;
    OpenFailure *m_openFailure = nullptr;
};

class DisplaySection : public SettingsSection {
public:
    DisplaySection(Store &store, SettingsState &state, QWidget *parent = nullptr);

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;
};

class SpringMotion;

// The tray item's text as it looks beside the icon. A new title comes in
// with a spring from the one shown before: the pill's width follows and the
// old text fades out as the new fades in.
class MenuBarPreview : public QWidget {
public:
    MenuBarPreview(std::optional<QString> title, std::optional<QString> from, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &title() const { return m_title; }
    [[nodiscard]] SpringMotion *motion() const { return m_motion; }
    // The pill's width with a title, at rest.
    [[nodiscard]] static int widthFor(const std::optional<QString> &title);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_title;
    std::optional<QString> m_from;
    SpringMotion *m_motion = nullptr;
    bool m_moved = false;
};

class MenuBarSection : public SettingsSection {
public:
    MenuBarSection(Store &store, SettingsState &state, QWidget *parent = nullptr);

protected:
    void buildRows(QVBoxLayout *rows) override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QVariantList model() const override;

private:
    // The title the last preview showed, where the next one starts from.
    std::optional<std::optional<QString>> m_shownTitle;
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

private:
    // A change asked for is done: recorded, or its failure shown.
    void launchAtLoginSet(bool on, const std::optional<QString> &failure);
};

} // namespace zephlow
