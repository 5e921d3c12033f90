// The header's account menu: the label's cut title and dot, the items, and
// choosing one.
#include "ui/account_menu.h"

#include "panel/chrome.h"

#include "../store/store_fixture.h"

#include <QMenu>

namespace zephlow::test {
namespace {

// Counts whole units rather than UTF-16 code units, so a unit may itself be several code points
// long.
QString times(const QString &unit, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

TEST(AccountMenuCut, KeepsTwentyTwoCharactersAndCutsFromTwentyThree)
{
    // Eight UTF-16 units that show as one character. A cut that counted code units would split the
    // sequence and fail the emoji cases below.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one ZWJ sequence
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString accented = QStringLiteral("e\u0301"); // e and a combining acute
    const QString ellipsis = QStringLiteral("\u2026");
    struct Case {
        const char *name;
        QString title;
        QString shown;
    };
    // Up to 22 characters pass unchanged. From 23 on, the first 21 are kept, trimmed, and followed
    // by the ellipsis. So 20 b's and a space lose that space, leaving 20 letters; a leading space
    // uses up one of the 21, leaving 20 c's. The mixed title has 24 characters: six before the
    // x's, so 15 x's remain.
    const Case cases[] = {
        {"empty", "", ""},
        {"22 letters", times("a", 22), times("a", 22)},
        {"23 letters", times("a", 23), times("a", 21) + ellipsis},
        {"21st is a space", times("b", 20) + " cdefgh", times("b", 20) + ellipsis},
        {"leading space kept in count, trimmed", " " + times("c", 22), times("c", 20) + ellipsis},
        {"22 emoji sequences", times(family, 22), times(family, 22)},
        {"23 emoji sequences", times(family, 23), times(family, 21) + ellipsis},
        {"23 flags", times(flag, 23), times(flag, 21) + ellipsis},
        {"22 combined letters", times(accented, 22), times(accented, 22)},
        {"23 combined letters", times(accented, 23), times(accented, 21) + ellipsis},
        {"mixed", "Caf" + accented + " " + family + times("x", 18), "Caf" + accented + " " + family + times("x", 15) + ellipsis},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AccountMenu::cut(c.title), c.shown) << c.name;
}

// A menu over the store's accounts and selection, kept up to date.
struct BoundMenu : AccountMenu {
    explicit BoundMenu(Store &store)
        : AccountMenu(Chrome::header(store).accounts, Chrome::actions(store).select)
    {
        // The base class is handed a model once, at construction, so without this connection the
        // label would keep showing the first selection. Passing this as context ends the
        // connection when the menu is destroyed.
        QObject::connect(&store, &Store::changed, this, [this, &store] { setModel(Chrome::header(store).accounts); });
    }
};

// Reads the model afresh from the store, so items can be checked without building a widget.
AccountMenuModel menuModel(const Store &store)
{
    return Chrome::header(store).accounts;
}

class AccountMenuTest : public StoreTest {
protected:
    // One live account with a name longer than 22 characters, which the label must cut, and one
    // test account with its own colour. Both are needed to tell the dots and the "(test)" suffix
    // apart.
    std::unique_ptr<Store> twoAccounts()
    {
        AccountEngine::Preview test = preview("acct_b", "Beta Labs");
        test.config.livemode = false;
        test.config.color = 3;
        return sampleStore({preview("acct_a", "Acme Incorporated International"), test});
    }
};

TEST_F(AccountMenuTest, LabelNamesTheSelectionWithItsDotElseAllAccounts)
{
    auto store = twoAccounts();
    BoundMenu menu(*store);
    EXPECT_EQ(menu.shownTitle(), "All accounts");
    EXPECT_FALSE(menu.shownDot());

    store->setSelection(QStringLiteral("acct_a"));
    EXPECT_EQ(menu.shownTitle(), "Acme Incorporated Int\u2026");
    EXPECT_EQ(menu.shownDot(), (AccountDot{0, 8}));
    // Measured while the long title is shown, to prove below that the button narrows for a shorter
    // one.
    const int cutWidth = menu.sizeHint().width();

    store->setSelection(QStringLiteral("acct_b"));
    EXPECT_EQ(menu.shownTitle(), "Beta Labs");
    EXPECT_EQ(menu.shownDot(), (AccountDot{3, 8}));
    EXPECT_LT(menu.sizeHint().width(), cutWidth);
    EXPECT_EQ(menu.sizeHint().height(), 24);

    // A selection that names no account reads as all, without a dot.
    store->setSelection(QStringLiteral("gone"));
    EXPECT_EQ(menu.shownTitle(), "All accounts");
    EXPECT_FALSE(menu.shownDot());
}

TEST_F(AccountMenuTest, ItemsMarkTheSelectionAndNameTestAccountsInFull)
{
    using Item = AccountMenu::Item;
    auto store = twoAccounts();
    struct Case {
        std::optional<QString> selection;
        QList<Item> items;
    };
    // The selected entry swaps its icon for the checkmark and, if it is an account, gives up its
    // dot colour. An id that matches no account leaves no entry checked, not even "All accounts".
    // Names stay uncut here, unlike on the label.
    const Case cases[] = {
        {std::nullopt,
         {{"All accounts", "checkmark", std::nullopt, std::nullopt},
          {"Acme Incorporated International", "circle.fill", "acct_a", 0},
          {"Beta Labs (test)", "circle.fill", "acct_b", 3}}},
        {"acct_b",
         {{"All accounts", "square.stack", std::nullopt, std::nullopt},
          {"Acme Incorporated International", "circle.fill", "acct_a", 0},
          {"Beta Labs (test)", "checkmark", "acct_b", std::nullopt}}},
        {"gone",
         {{"All accounts", "square.stack", std::nullopt, std::nullopt},
          {"Acme Incorporated International", "circle.fill", "acct_a", 0},
          {"Beta Labs (test)", "circle.fill", "acct_b", 3}}},
    };
    for (const Case &c : cases) {
        store->setSelection(c.selection);
        EXPECT_EQ(AccountMenu::items(menuModel(*store)), c.items) << c.selection.value_or("none").toStdString();
    }
}

TEST_F(AccountMenuTest, ChoosingAnItemSetsAndSavesTheSelection)
{
    auto store = twoAccounts();
    BoundMenu button(*store);
    // Made without a parent, so the unique_ptr is its sole owner.
    std::unique_ptr<QMenu> menu(button.makeMenu(nullptr));
    // With the separator left out, index 0 is all accounts, 1 is Acme and 2 is Beta Labs.
    QList<QAction *> actions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            actions << action;
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(menu->actions().at(1)->isSeparator()) << "a divider after all accounts";

    actions[2]->trigger();
    EXPECT_EQ(store->selection(), "acct_b");
    EXPECT_EQ(settings->selection(), "acct_b");
    // The title follows through the store's changed signal, not through the menu itself.
    EXPECT_EQ(button.shownTitle(), "Beta Labs");
    actions[0]->trigger();
    // Choosing all accounts clears the optional rather than storing an empty id.
    EXPECT_FALSE(store->selection());
}

TEST_F(AccountMenuTest, EachDotTakesItsAccountsColour)
{
    auto store = twoAccounts();
    BoundMenu button(*store);
    // Nothing is selected, so both accounts still carry their dots; a selected one would show a
    // checkmark instead.
    std::unique_ptr<QMenu> menu(button.makeMenu(nullptr));
    // The dot's middle, where its gradient is halfway between top and bottom.
    const auto middle = [&](int action) {
        // A device pixel ratio of 1 keeps the image at 16 pixels a side at most, so (8, 8) falls
        // at the centre.
        const QImage image = menu->actions().at(action)->icon().pixmap(QSize(16, 16), 1.0).toImage();
        return image.pixelColor(8, 8);
    };
    // Positions count the separator at 1, so the accounts sit at 2 and 3.
    for (const auto &[action, color] : {std::pair{2, qint64(0)}, std::pair{3, qint64(3)}}) {
        const Palette::Hue &hue = Palette::account(color);
        const QColor top = hue.top.at(Scheme::light);
        const QColor bottom = hue.bottom.at(Scheme::light);
        const QColor shown = middle(action);
        SCOPED_TRACE(shown.name().toStdString());
        EXPECT_EQ(shown.alpha(), 255);
        // The tolerance leaves room for the sampled pixel lying slightly off the exact midpoint.
        EXPECT_NEAR(shown.red(), (top.red() + bottom.red()) / 2, 24);
        EXPECT_NEAR(shown.green(), (top.green() + bottom.green()) / 2, 24);
        EXPECT_NEAR(shown.blue(), (top.blue() + bottom.blue()) / 2, 24);
    }
    // The tolerance above is wide enough that close hues could both pass, so the two dots are also
    // compared directly.
    EXPECT_NE(middle(2), middle(3));
}

TEST_F(AccountMenuTest, NamesShowAsTheyStandInTheMenu)
{
    // A menu reads '&' as a mnemonic; the name must show as typed.
    auto store = sampleStore({preview("acct_a", "R&D <b>Labs</b>"), preview("acct_b", "B")});
    BoundMenu button(*store);
    std::unique_ptr<QMenu> menu(button.makeMenu(nullptr));
    // Unless set explicitly, iconText is the action's text with mnemonic markers stripped: "R&&D"
    // gives "R&D", while an unescaped "R&D" would give "RD".
    EXPECT_EQ(menu->actions().at(2)->iconText(), "R&D <b>Labs</b>");
}

} // namespace
} // namespace zephlow::test
