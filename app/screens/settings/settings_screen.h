// The settings screen: a header with a back control, the five cards and
// the credits in a scrolling column, and a footer with the version,
// "Check for Updates" and "Quit".
#pragma once

#include "screens/settings/settings_rows.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace zephlow {

class AccountsSection;
class CappedScroll;
class DisplaySection;
class GeneralSection;
class MenuBarSection;
class NotificationsSection;
class SubHeader;
class TextButton;
struct ScreenContext;

struct SettingsScreenStyle {
    qreal cap = 560;
    int contentX = 16;
    int contentY = 14;
    int spacing = 16;
    int creditsTop = 6;
    int creditsSpacing = 3;
    qreal creditsSize = 11;
    int footerX = 10;
    int footerY = 8;
    qreal versionSize = 11;
    int versionInset = 6;
};

class SettingsScreen : public QWidget {
public:
    using Style = SettingsScreenStyle;

    // scrolls: the cards scroll between the header and the footer (the
    // panel); else the whole column is laid out at its natural height.
    SettingsScreen(const ScreenContext &context, bool scrolls = true, QWidget *parent = nullptr);

    [[nodiscard]] const SettingsState &state() const { return m_state; }
    [[nodiscard]] SubHeader *header() const { return m_header; }
    [[nodiscard]] CappedScroll *scroll() const { return m_scroll; }
    [[nodiscard]] AccountsSection *accounts() const { return m_accounts; }
    [[nodiscard]] DisplaySection *display() const { return m_display; }
    [[nodiscard]] MenuBarSection *menuBar() const { return m_menuBar; }
    [[nodiscard]] NotificationsSection *notifications() const { return m_notifications; }
    [[nodiscard]] GeneralSection *general() const { return m_general; }
    [[nodiscard]] QLabel *versionLabel() const { return m_version; }
    // Null where this build does not check for updates.
    [[nodiscard]] TextButton *updatesButton() const { return m_updates; }
    [[nodiscard]] TextButton *quitButton() const { return m_quit; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QWidget *credits(QWidget *parent);

    SettingsState m_state;
    SubHeader *m_header = nullptr;
    CappedScroll *m_scroll = nullptr;
    AccountsSection *m_accounts = nullptr;
    DisplaySection *m_display = nullptr;
    MenuBarSection *m_menuBar = nullptr;
    NotificationsSection *m_notifications = nullptr;
    GeneralSection *m_general = nullptr;
    QLabel *m_version = nullptr;
    TextButton *m_updates = nullptr;
    TextButton *m_quit = nullptr;
};

} // namespace zephlow
