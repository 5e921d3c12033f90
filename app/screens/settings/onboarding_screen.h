// What a new user sees while no account is connected: the application's
// mark and one sentence, the connect form and a way to quit. It takes its
// own height at the panel's width.
#pragma once

#include <QWidget>

namespace zephlow {

class ConnectForm;
class Store;
class TextButton;
struct ScreenContext;

struct OnboardingStyle {
    int top = 24;
    int sideX = 28;
    int headerSpacing = 10;
    qreal markSize = 52;
    int markBottom = 4;
    qreal titleSize = 17;
    qreal introSize = 12;
    int formX = 16;
    int formTop = 20;
    int noticeSpacing = 8;
    int dividerTop = 16;
    int footerX = 10;
    int footerY = 8;
};

class OnboardingScreen : public QWidget {
public:
    using Style = OnboardingStyle;

    explicit OnboardingScreen(const ScreenContext &context, QWidget *parent = nullptr);

    [[nodiscard]] ConnectForm *form() const { return m_form; }
    // Its height at its width, every wrapped text included: the panel holds
    // it at the height of its hint.
    QSize sizeHint() const override;
    [[nodiscard]] TextButton *quitButton() const { return m_quit; }

private:
    // The store's notices of settings it cannot save (an account connected
    // now would be lost), of a settings file it could not read (the accounts
    // then seem gone) and of keys the keyring did not remove (the last
    // account removed brings the user here).
    void showNotices(Store &store);

    ConnectForm *m_form = nullptr;
    TextButton *m_quit = nullptr;
    QWidget *m_notices = nullptr;
};

} // namespace zephlow
