// The header's title when two or more accounts are connected: a small
// button naming the selected account (or all of them) that opens a menu to
// pick one account or all.
#pragma once

#include "ui/badges.h"
#include "ui/buttons.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace zephlow {

// An account as the header shows it.
struct MenuAccount {
    QString id;
    QString name;
    qint64 color = 0; // the account colour's index
    bool livemode = true;

    bool operator==(const MenuAccount &) const = default;
};

// The accounts in their saved order and the selected one, if any.
struct AccountMenuModel {
    QList<MenuAccount> accounts;
    std::optional<QString> selection;

    // The selected account; none when the selection names no account.
    [[nodiscard]] const MenuAccount *selected() const;
    bool operator==(const AccountMenuModel &) const = default;
};

struct AccountMenuStyle {
    qreal height = 24;
    qreal paddingX = 6;
    qreal spacing = 5;
    qreal radius = 6;
    qreal fillOpacity = 0.06;
    qreal dotSize = 8;
    qreal titleSize = 13;
    qreal chevronSize = 8.5;
};

class AccountMenu : public KitButton
{
    Q_OBJECT

public:
    using Style = AccountMenuStyle;

    // One entry of the menu; a divider follows the first.
    struct Item {
        QString title;
        QString symbol;
        // What choosing it sets as the selection; none for all accounts.
        std::optional<QString> selection;
        // The account colour's index a "circle.fill" item is drawn in; other
        // symbols take the text's colour.
        std::optional<qint64> color;

        bool operator==(const Item &) const = default;
    };

    // Choosing an item hands its selection to select.
    using Select = std::function<void(const std::optional<QString> &)>;

    AccountMenu(AccountMenuModel model, Select select, QWidget *parent = nullptr);

    [[nodiscard]] const AccountMenuModel &model() const { return m_model; }
    void setModel(AccountMenuModel model);

    // Titles of 23 user-perceived characters or more keep their first 21,
    // without white space at either end, and an ellipsis.
    [[nodiscard]] static QString cut(const QString &title);
    // The selected account's name, or "All accounts" when there is no
    // selection or it names no account; not cut.
    [[nodiscard]] static QString title(const AccountMenuModel &model);
    // The selected account's dot; none without a selection that names one.
    [[nodiscard]] static std::optional<AccountDot> dot(const AccountMenuModel &model, const Style &st = {});
    [[nodiscard]] static QList<Item> items(const AccountMenuModel &model);

    // A new menu of the items; choosing one hands its selection on.
    [[nodiscard]] QMenu *makeMenu(QWidget *parent);
    // The cut title the label shows: cut further with "…" where the label
    // is narrower than its size hint.
    [[nodiscard]] const QString &shownTitle() const { return m_shown; }
    [[nodiscard]] const std::optional<AccountDot> &shownDot() const { return m_dot; }
    // Where the chevron is drawn: after the shown title, inside the label.
    [[nodiscard]] QRectF chevronArea() const;

    QSize sizeHint() const override;
    // Room for the dot, a letter of the title with "…", and the chevron.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void fit();
    void open();
    // The label's width without its title.
    [[nodiscard]] qreal chromeWidth() const;

    AccountMenuModel m_model;
    Select m_select;
    Style m_style;
    // The whole title, the title cut by its length, and that cut as it
    // fits the label's width.
    QString m_wholeTitle;
    QString m_title;
    qreal m_titleWidth = 0;
    qreal m_leastTitleWidth = 0;
    QString m_shown;
    qreal m_shownWidth = 0;
    std::optional<AccountDot> m_dot;
};

} // namespace zephlow
