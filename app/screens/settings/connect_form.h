// The form that connects a Stripe account: create a read-only key in the
// dashboard, paste it, optionally name the account, connect. Checking the
// key, naming and storing the account belong to the store; the form shows
// its answer. Hosted by the first-run screen and the settings' add row.
#pragma once

#include "panel/open_failure.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QTextEdit;
class QVBoxLayout;

namespace zephlow {

class ErrorBanner;
class KeyField;
class PlainField;
class PushButton;
class Store;

struct StepCardStyle {
    qreal padding = 12;
    qreal spacing = 10; // header to accessory, and badge to texts
    qreal textSpacing = 2;
    qreal badge = 20;
    qreal baselineOffset = 4; // the badge's baseline: its centre plus this
    qreal titleSize = 13;
    qreal detailSize = 11;
    qreal numberSize = 11;
    qreal checkSize = 9;
    qreal badgeOpacity = 0.09;
    qreal radius = 16;
};

// One numbered step: a badge (its number, or a green check when done), a
// title with an optional detail, and the step's content under them.
class StepCard : public QWidget {
public:
    using Style = StepCardStyle;

    StepCard(int number, const QString &title, const std::optional<QString> &detail, QWidget *accessory,
        QWidget *parent = nullptr);

    [[nodiscard]] bool done() const { return m_done; }
    void setDone(bool done);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QRectF badgeRect() const;

    Style m_style;
    int m_number;
    bool m_done = false;
    qreal m_badgeTop = 0;
    QLabel *m_title = nullptr;
};

class ConnectForm : public QWidget {
    Q_OBJECT

public:
    // onDone runs after a successful connect, while the form still exists.
    ConnectForm(Store &store, std::function<void()> onDone, QWidget *parent = nullptr);
    // Clears the key field, so the key is not kept once the form is gone.
    ~ConnectForm() override;

    // One connect attempt: by the button and by Return in either field.
    void submit();
    // "Open Stripe": the key-creation page in the browser. Step 1 is done
    // only once a browser took the page; when none could, the form says so
    // and shows the address to copy.
    void openStripe();

    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool openedStripe() const { return m_openedStripe; }
    // Whether the last "Open Stripe" found no browser.
    [[nodiscard]] bool openFailed() const { return m_openFailed; }

    [[nodiscard]] KeyField *keyField() const { return m_key; }
    [[nodiscard]] PlainField *nameField() const { return m_name; }
    [[nodiscard]] PushButton *connectButton() const { return m_connect; }
    [[nodiscard]] PushButton *openStripeButton() const { return m_openStripe; }
    [[nodiscard]] StepCard *firstStep() const { return m_step1; }
    // What shows when no browser took the page: the sentence and the
    // address, selectable.
    [[nodiscard]] QLabel *openFailureLabel() const { return m_openFailure->label(); }
    [[nodiscard]] QTextEdit *addressText() const { return m_openFailure->address(); }
    // Null while no error shows.
    [[nodiscard]] ErrorBanner *banner() const { return m_banner; }

    // The note about the key; the sentence about shared totals only where
    // the usage statistics can be switched off.
    [[nodiscard]] static QString note(bool sharesTotals);
    // An error text with every copy of the key in it replaced, so a server
    // that repeats the key cannot put it on screen.
    [[nodiscard]] static QString withoutKey(const QString &error, const QString &key);

private:
    void answered(const std::optional<QString> &error);
    void stripeOpened(bool opened);
    void refresh();

    Store &m_store;
    std::function<void()> m_onDone;
    std::optional<QString> m_error;
    bool m_saving = false;
    bool m_openedStripe = false;
    bool m_openFailed = false;

    StepCard *m_step1 = nullptr;
    PushButton *m_openStripe = nullptr;
    OpenFailure *m_openFailure = nullptr;
    KeyField *m_key = nullptr;
    PlainField *m_name = nullptr;
    QWidget *m_bannerSlot = nullptr;
    ErrorBanner *m_banner = nullptr;
    PushButton *m_connect = nullptr;
};

} // namespace zephlow
