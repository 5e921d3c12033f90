// The main header over a real store: title or menu, key mode, status and
// tooltip texts, the refresh and settings buttons, and its look.
#include "ui/main_header.h"

#include "panel/chrome.h"
#include "store/store_observer.h"
#include "support/fake_http_server.h"
#include "ui/account_menu.h"
#include "ui/fonts.h"
#include "ui/painted_view.h"
#include "ui/refresh_glyph.h"
#include "ui/text.h"

#include "../store/store_fixture.h"
#include "../ui/render_support.h"

#include <QHelpEvent>
#include <QLayout>
#include <QTest>

namespace zephlow::test {
namespace {

using Mode = ModeBadge::Mode;

// Turns seconds since the epoch into a UTC time, so expected texts do not depend on the machine's
// time zone.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The mode is live or test when the selected keys agree and mixed when they differ, whatever their
// order. With no keys at all it falls back to live.
TEST(MainHeaderTexts, ModeFromTheSelectedKeys)
{
    struct Case {
        QList<bool> livemodes;
        Mode mode;
    };
    const Case cases[] = {
        {{}, Mode::live},
        {{true}, Mode::live},
        {{true, true}, Mode::live},
        {{false}, Mode::test},
        {{false, false}, Mode::test},
        {{true, false}, Mode::mixed},
        {{false, true, true}, Mode::mixed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MainHeader::mode(c.livemodes), c.mode) << c.livemodes.size();
}

TEST(MainHeaderTexts, StatusAndTooltipByAge)
{
    const qint64 now = kStoreNow;
    struct Case {
        const char *name;
        bool refreshing;
        std::optional<qint64> lastUpdated;
        QString status;
        QString tooltip;
    };
    // Ages under 60 seconds read "now", and so does a time ahead of the clock, which happens when
    // the clock is set back. While a sync runs the status says so whatever the age, but the
    // tooltip still gives the age. Without a last update the status is empty and the tooltip keeps
    // just its "Refresh now" part.
    const Case cases[] = {
        {"syncing, never updated", true, std::nullopt, "Syncing", "Refresh now"},
        {"syncing wins over any age", true, now - 3600, "Syncing", "Updated 1 hr. ago. Refresh now"},
        {"never updated", false, std::nullopt, "", "Refresh now"},
        {"just now", false, now, "now", "Updated now. Refresh now"},
        {"59 s", false, now - 59, "now", "Updated now. Refresh now"},
        {"ahead of the clock", false, now + 30, "now", "Updated now. Refresh now"},
        {"60 s", false, now - 60, "1 min. ago", "Updated 1 min. ago. Refresh now"},
        {"5 min", false, now - 300, "5 min. ago", "Updated 5 min. ago. Refresh now"},
        {"2 days", false, now - 2 * 86400, "2 days ago", "Updated 2 days ago. Refresh now"},
    };
    for (const Case &c : cases) {
        // A missing time stays missing instead of turning into the epoch, which would read as an
        // update decades ago.
        const std::optional<QDateTime> last = c.lastUpdated ? std::optional(at(*c.lastUpdated)) : std::nullopt;
        EXPECT_EQ(MainHeader::statusText(c.refreshing, last, at(now)), c.status) << c.name;
        EXPECT_EQ(MainHeader::refreshTooltip(last, at(now)), c.tooltip) << c.name;
    }
}

// A header kept up to date with the store, as the panel keeps it.
struct BoundHeader : MainHeader {
    // The base gets a first model straight from the store, so the header is right before any
    // change comes in. After that a change to one of the four observed fields builds a whole new
    // model. The store is held by reference in the callback, so it has to outlive the header; the
    // tests declare it first for that reason.
    BoundHeader(Store &store, std::function<void()> openSettings)
        : MainHeader(Chrome::header(store), withSettings(Chrome::actions(store), std::move(openSettings)))
    {
        using F = Store::Field;
        observe(store, this, {F::accounts, F::selection, F::isRefreshing, F::lastUpdated},
                [this, &store] { setModel(Chrome::header(store)); });
    }
    // Static because it runs while the base's arguments are being made, before there is an object
    // to call it on. It swaps in the settings callback and leaves the store's other actions as
    // they are.
    static MainHeaderActions withSettings(MainHeaderActions actions, std::function<void()> openSettings)
    {
        actions.openSettings = std::move(openSettings);
        return actions;
    }
};

class MainHeaderTest : public StoreTest {
protected:
    // The same preview as the fixture's, with its key marked as a test one, which is what turns
    // the badge to test or mixed.
    AccountEngine::Preview testMode(const QString &id, const QString &name)
    {
        AccountEngine::Preview p = preview(id, name);
        p.config.livemode = false;
        return p;
    }
};

TEST_F(MainHeaderTest, TitleAndModeFollowTheAccounts)
{
    // Without accounts the header shows the program's name as a plain title.
    auto none = sampleStore({});
    BoundHeader empty(*none, {});
    EXPECT_EQ(empty.title(), "Zephlow");
    EXPECT_EQ(empty.badge().mode, Mode::live);
    EXPECT_EQ(empty.accountMenu(), nullptr);

    auto one = sampleStore({testMode("acct_t", "Sandbox Shop")});
    BoundHeader single(*one, {});
    EXPECT_EQ(single.title(), "Sandbox Shop");
    EXPECT_EQ(single.badge().mode, Mode::test);
    EXPECT_EQ(single.accountMenu(), nullptr);

    auto two = sampleStore({preview("acct_a", "Acme"), testMode("acct_t", "Sandbox Shop")});
    BoundHeader header(*two, {});
    ASSERT_NE(header.accountMenu(), nullptr);
    // The plain title and the menu stand in for each other: while one is there, the accessor of
    // the other gives null.
    EXPECT_EQ(header.titleText(), nullptr);
    EXPECT_EQ(header.title(), "All accounts");
    EXPECT_EQ(header.badge().mode, Mode::mixed);
    two->setSelection(QStringLiteral("acct_t"));
    // The observer's update comes with the event loop, so the header is checked after a spin, not
    // straight after the change.
    spin();
    EXPECT_EQ(header.badge().mode, Mode::test) << "only the selected account counts";
    EXPECT_EQ(header.title(), "Sandbox Shop");

    // The account removed is the selected one, so the header also has to let go of that selection
    // and show the account that is left.
    two->removeAccount(QStringLiteral("acct_t"));
    spin();
    EXPECT_EQ(header.accountMenu(), nullptr) << "back to a plain title with one account";
    EXPECT_EQ(header.title(), "Acme");
    EXPECT_EQ(header.badge().mode, Mode::live);
}

TEST_F(MainHeaderTest, SwitchingBetweenOneAccountAndSeveralKeepsOneItemInTheTitlesPlace)
{
    auto store = sampleStore({preview("acct_a", "Acme")});
    BoundHeader header(*store, {});
    QLayout *row = header.layout();
    ASSERT_NE(row, nullptr);
    // The count and the place are taken before any switch, so an item left behind in the row, or
    // put in elsewhere, shows in the loop below.
    const int items = row->count();
    // Kept to check that going back to one account brings back this same widget and not a new one.
    QWidget *const title = header.titleText();
    const int place = row->indexOf(title);
    ASSERT_GE(place, 0);
    // Each switch hands the replaced widget's item back, to be deleted (the
    // checked build's leak check sees one that is not).
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Sets the model by hand instead of changing the bound store, which keeps its single
        // account for the way back. The store made here is gone at the end of the statement, so
        // the header has to manage with the model alone.
        header.setModel(Chrome::header(*sampleStore({preview("acct_a", "Acme"), preview("acct_b", "Bolt")})));
        ASSERT_NE(header.accountMenu(), nullptr);
        EXPECT_EQ(row->indexOf(header.accountMenu()), place);
        // The title is out of the layout but still alive, as the next switch puts the same widget
        // back.
        EXPECT_EQ(row->indexOf(title), -1);
        header.setModel(Chrome::header(*store));
        ASSERT_EQ(header.accountMenu(), nullptr);
        EXPECT_EQ(header.titleText(), title);
        EXPECT_EQ(row->indexOf(title), place);
        EXPECT_EQ(row->count(), items);
    }
    EXPECT_EQ(header.title(), "Acme");
}

TEST_F(MainHeaderTest, StatusKeepsToItsTimelineWhileTheTooltipTakesTheClock)
{
    auto store = sampleStore({preview("acct_a", "Acme")});
    // The sample data was updated 12 seconds before the fixture's time; the ages below count from
    // there.
    ASSERT_EQ(store->lastUpdated(), at(kStoreNow - 12));
    BoundHeader header(*store, {});
    header.resize(400, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    EXPECT_EQ(header.status(), "now");
    EXPECT_EQ(header.refreshButton()->toolTip(), "Updated now. Refresh now");
    EXPECT_EQ(header.settingsButton()->toolTip(), "Settings");

    // Five minutes on, a change of the store redraws the status against the
    // timeline's last entry, and the tooltip, when it shows, against the clock.
    now = now.addSecs(300);
    // The update is now 12 + 300 = 312 seconds old, which reads as 5 minutes. The status
    // nevertheless stays at "now", because a redraw alone does not move its timeline on.
    store->recompute();
    spin();
    EXPECT_EQ(header.status(), "now");
    // Sent by hand in place of a resting pointer. The tooltip text is renewed when it is asked
    // for, so reading toolTip() without this event would give the old text.
    QHelpEvent ask(QEvent::ToolTip, {2, 2}, header.refreshButton()->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(header.refreshButton(), &ask);
    EXPECT_EQ(header.refreshButton()->toolTip(), "Updated 5 min. ago. Refresh now");

    // Shown again, the timeline starts from that moment.
    header.hide();
    header.show();
    EXPECT_EQ(header.status(), "5 min. ago");
}

TEST_F(MainHeaderTest, RefreshForcesEverySyncAndRecordsTheClickSettingsOpens)
{
    auto store = sampleStore({preview("acct_a", "Acme"), preview("acct_b", "Beta")});
    int opened = 0;
    BoundHeader header(*store, [&] { ++opened; });
    header.resize(400, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));

    IconButton *refresh = header.refreshButton();
    QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
    spin();
    // Sorted so that the check does not depend on which account is synced first.
    syncs.sort();
    EXPECT_EQ(syncs, QStringList({"acct_a forced", "acct_b forced"}));
    // Filtered, so that other recorded events do not matter, while a second refresh event would
    // still fail the comparison.
    EXPECT_EQ(stats->events.filter("refresh").join(';'), "refresh_clicked from=button");
    // Checked before the gear is touched, to show that the refresh click does not reach the
    // settings action.
    EXPECT_EQ(opened, 0);

    IconButton *gear = header.settingsButton();
    QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
    EXPECT_EQ(opened, 1);
}

TEST_F(MainHeaderTest, GlyphTurnsWhileASyncRunsAndSaysSo)
{
    // Stripe answers slowly and fails, so the one sync runs a while.
    FakeHttpServer server;
    // The delay leaves 300 milliseconds in which the test can see the store refreshing; an
    // immediate answer could be over before the first check. The status 500 makes the sync end
    // without an update.
    server.setHandler([](const FakeRequest &) {
        return FakeAnswer::json(R"({"error":{"message":"down"}})", 500).after(std::chrono::milliseconds(300));
    });
    // The account's id here and the one in the key's name below have to match for the store to
    // find the key.
    settings->setAccounts("[" + accountConfig("acct_s", "Slow").toJson() + "]");
    keys->items = {{"account.acct_s", "rk_live_slow"}};
    Store::Parts p = parts();
    // Replaces the fixture's engines with one whose client talks to the local server. The callback
    // holds the server by reference, which works because the server is declared before the store
    // and so outlives it. The engine's clock is the fixture's, which moves only when a test moves
    // it.
    p.makeEngine = [&](const AccountConfig &config, const QString &key) {
        return std::make_unique<AccountEngine>(
            config, std::make_unique<StripeClient>(key, server.url("/v1/")), [this] { return now; });
    };
    // Runs the engine's own sync, so that requests really go out and the refreshing state lasts as
    // long as the answer takes.
    p.sync = [](AccountEngine &engine, bool force) { return engine.sync(force); };
    // The glyph's angle comes from the clock, and this clock stands still, so the angle can be
    // checked exactly: a quarter of a second on is expected as a quarter turn, 90 degrees.
    now = now.addMSecs(250);
    Store store(p);
    BoundHeader header(store, {});
    header.resize(400, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // Nothing has been synced in this store yet, so there is no age to show.
    EXPECT_EQ(header.status(), "");
    EXPECT_FALSE(header.refreshGlyph()->spinning());

    store.refresh();
    // The header follows the store at the next turn of the loop.
    ASSERT_TRUE(waitFor([&] { return store.isRefreshing() && header.model().refreshing; }));
    EXPECT_EQ(header.status(), "Syncing");
    EXPECT_TRUE(header.refreshGlyph()->turning());
    EXPECT_EQ(header.refreshButton()->rotation(), 90) << "the phase comes from the clock";

    // Both sides are waited for, because the store finishes first and the header learns of it a
    // little later.
    ASSERT_TRUE(waitFor([&] { return !store.isRefreshing() && !header.model().refreshing; }));
    EXPECT_FALSE(header.refreshGlyph()->turning());
    // The angle goes back to 0 instead of stopping at the 90 degrees it had.
    EXPECT_EQ(header.refreshButton()->rotation(), 0);
    EXPECT_EQ(header.status(), "") << "a failed sync updates nothing";
}

TEST_F(MainHeaderTest, LayoutAndLookInBothSchemes)
{
    auto store = sampleStore({preview("acct_a", "Acme"), preview("acct_b", "Beta")});
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        // A new header for each scheme, over the same store, so nothing cached from the light
        // drawing can carry over to the dark one.
        BoundHeader header(*store, {});
        header.resize(400, header.sizeHint().height());
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        EXPECT_EQ(header.height(), 52); // 12 + 32 + 8
        // The capsule keeps 12 from the right edge and from the top: at a width of 400 its left
        // edge is at 400 - 12 - 60 = 328.
        EXPECT_EQ(header.buttonCapsule(), QRectF(400 - 12 - 60, 12, 60, 32));
        EXPECT_EQ(header.markArea().left(), 16);
        const QRect menu = header.accountMenu()->geometry();
        EXPECT_EQ(menu.height(), 24);
        // The middle of the 32 high row is 12 + 16 = 28. QRect::center() rounds down to a whole
        // pixel, so a 24 high menu with its top at 16 gives 27; hence the tolerance of 1.
        EXPECT_NEAR(menu.center().y(), 28, 1);

        const QImage image = renderWidget(QStringLiteral("main-header"), header, s);
        // The glass capsule at rest shows the material; the menu label its
        // faint fill over the panel.
        EXPECT_TRUE(near(probe(image, {400 - 12 - 30, 13.5}), Palette::material().at(s), 6));
        // Taken two pixels inside the menu's left edge, where the fill is expected without any
        // letters over it: the primary colour at 6% laid over the panel.
        EXPECT_TRUE(near(probe(image, {menu.left() + 2.0, menu.center().y() + 0.0}),
                         over(Palette::panel().at(s), Palette::primary().at(s, 0.06))));
        EXPECT_EQ(probe(image, {2, 2}), Palette::panel().at(s));
    }
}

// A selected account's name wider than the header's room: the label is cut
// with "…" to the room left beside the badge and the status, and its chevron
// stays inside it; a name with room shows as the length rule cuts it, the
// status giving way where that makes it whole.
TEST_F(MainHeaderTest, TheAccountMenuCutsAWideNameAndKeepsItsChevron)
{
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char *name;
        QString account;
        bool test; // the badge takes room too
        // The title shown when it fits: the name as the length rule cuts it.
        bool fits;
        // That title, where the case names it.
        QString shown = {};
    };
    // Two separate rules cut a name. The length rule keeps 22 characters with the "…" counted, so
    // the 23 of "Twenty-three chars name" become 21 and the "…", and 30 letters "i" are cut the
    // same way although they would fit. The 21 wide letters stay within that rule, so there it is
    // the room alone that cuts.
    const Case cases[] = {
        {"short", QStringLiteral("Acme"), false, true},
        {"30 narrow letters", QStringLiteral("i").repeated(30), false, true},
        {"21 wide letters", QStringLiteral("W").repeated(21), false, false},
        {"21 wide letters, test key", QStringLiteral("W").repeated(21), true, false},
        {"21 full-width letters", QStringLiteral("\uFF26\uFF29\uFF32\uFF33\uFF34").repeated(5).left(21), false, false},
        {"Hebrew",
            QStringLiteral("\u05E9\u05DE\u05E9\u05D5\u05DF \u05E9\u05D5\u05E9\u05E0\u05D9\u05DD").repeated(3).left(22),
            false, true},
        // The menu takes its ideal size first: 22 characters show whole.
        {"22", QStringLiteral("Twenty-two chars names"), false, true, QStringLiteral("Twenty-two chars names")},
        {"22, capitals", QStringLiteral("ACME ANALYTICS LIMITED"), false, true,
            QStringLiteral("ACME ANALYTICS LIMITED")},
        {"22, wide letters", QStringLiteral("Mountain Wood Workshop"), false, true,
            QStringLiteral("Mountain Wood Workshop")},
        {"23", QStringLiteral("Twenty-three chars name"), false, true,
            QStringLiteral("Twenty-three chars na") + ellipsis},
    };
    const MainHeader::Style st;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountEngine::Preview selected = c.test ? testMode("acct_w", c.account) : preview("acct_w", c.account);
        // The second account is there so that the header shows the menu; with one account it would
        // be a plain title.
        auto store = sampleStore({selected, preview("acct_b", "Beta")});
        store->setSelection(QStringLiteral("acct_w"));
        for (Scheme s : {Scheme::light, Scheme::dark}) {
            BoundHeader header(*store, {});
            header.resize(400, header.sizeHint().height());
            header.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
            AccountMenu *menu = header.accountMenu();
            ASSERT_NE(menu, nullptr);
            EXPECT_TRUE(menu->shownDot().has_value());
            EXPECT_EQ(header.badge().mode, c.test ? Mode::test : Mode::live);
            // The badge's position is needed here, so its widget is looked up by type among the
            // header's direct children.
            QWidget *badge = nullptr;
            for (QWidget *w : header.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (dynamic_cast<PaintedView<ModeBadge> *>(w))
                    badge = w;
            ASSERT_TRUE(badge);
            EXPECT_EQ(header.status(), "now");
            // A cut title keeps the status beside it.
            const TextLine *status = header.statusLabel();
            EXPECT_TRUE(status->isVisible() || c.fits);
            // Where the free room ends: at the status when it shows, otherwise at the button
            // capsule.
            const int end = status->isVisible() ? status->geometry().left() : int(header.buttonCapsule().left());
            const QRect m = menu->geometry();
            EXPECT_LE(m.right(), badge->geometry().left()) << "the menu stays clear of the badge";
            // QRect::right() is the last column inside the rectangle, so one more is taken off to
            // count the free columns. With a badge ending at column 199 and the next thing
            // starting at 210, columns 200 to 209 are free, and 210 - 199 - 1 is 10.
            EXPECT_GE(end - badge->geometry().right() - 1, st.minimumGap + st.spacing)
                << "the gap before the status keeps its least";
            EXPECT_LE(status->geometry().right(), header.buttonCapsule().left());

            const QString shown = menu->shownTitle();
            if (c.fits) {
                EXPECT_EQ(shown, AccountMenu::cut(c.account));
                if (!c.shown.isEmpty()) {
                    EXPECT_EQ(shown, c.shown);
                }
                // A name that fits gets its full ideal width, so here just the length rule may
                // have shortened it.
                EXPECT_EQ(m.width(), menu->sizeHint().width());
            } else {
                EXPECT_LT(m.width(), menu->sizeHint().width());
                EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
                EXPECT_GE(QString(shown).remove(ellipsis).size(), 1) << "a letter or more shows";
                // Without its last character, the "…", what shows must be the start of the name.
                EXPECT_TRUE(c.account.startsWith(shown.chopped(1))) << shown.toStdString();
            }
            // The titles are measured here with the menu's own size and weight, as another font
            // would give widths that say nothing about the label. The half pixel in the checks
            // allows for rounding.
            const QFontMetricsF fm(Fonts::system(AccountMenu::Style().titleSize, QFont::DemiBold));
            const QRectF chevron = menu->chevronArea();
            EXPECT_LE(chevron.right(), m.width() - AccountMenu::Style().paddingX + 0.5) << "the chevron stays inside";
            EXPECT_LE(fm.horizontalAdvance(shown), chevron.left() + 0.5);

            // The chevron is drawn where it stands: something of the
            // secondary colour, not the label's fill alone.
            const QImage image
                = renderWidget(QStringLiteral("main-header-wide-") + QString::number(&c - cases), header, s);
            const QColor fill = over(Palette::panel().at(s), Palette::primary().at(s, 0.06));
            bool drawn = false;
            // Goes over the chevron's area in steps of half a pixel. The area is in the menu's
            // coordinates, so the menu's position is added to find it in the header's picture. One
            // sample clearly away from the fill is enough, which leaves the chevron's exact shape
            // open.
            for (qreal x = chevron.left(); x < chevron.right(); x += 0.5)
                for (qreal y = chevron.top(); y < chevron.bottom(); y += 0.5)
                    drawn = drawn || !near(probe(image, QPointF(m.left() + x, m.top() + y)), fill, 24);
            EXPECT_TRUE(drawn) << "the chevron shows";
        }
    }
    // With room to spare, the status shows beside a short name.
    auto store = sampleStore({preview("acct_w", "Acme"), preview("acct_b", "Beta")});
    BoundHeader header(*store, {});
    header.resize(400, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // Within the loop a hidden status is accepted for a name that fits, so this checks separately
    // that a short name does not hide it.
    EXPECT_TRUE(header.statusLabel()->isVisible());
}

} // namespace
} // namespace zephlow::test
