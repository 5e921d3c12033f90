// The panel frame over a real store: header, content and tab bar in their
// places, the fade above the bar, shortcuts reaching the owner, and the
// panel background.
#include "ui/panel_shell.h"

#include "panel/chrome.h"
#include "ui/banners.h"
#include "ui/main_header.h"
#include "ui/sub_header.h"
#include "ui/tab_bar.h"

#include "../store/store_fixture.h"
#include "../ui/render_support.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTest>

namespace zephlow::test {
namespace {

const QColor kContent(190, 40, 90);

// A screen that is one flat colour, so what the shell does to it shows.
class Flat : public QWidget {
public:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kContent); }
};

class PanelShellTest : public StoreTest {
protected:
    std::unique_ptr<Store> store = sampleStore({preview("acct_a", "Acme"), preview("acct_b", "Beta")});
    QList<Tab> picks;
    int settingsOpened = 0;

    // height: what the panel window gives it; its full height by default.
    std::unique_ptr<PanelShell> shell(std::optional<Tab> tab, bool header, QWidget *content = new Flat,
                                      std::optional<int> height = std::nullopt)
    {
        auto s = std::make_unique<PanelShell>(
            Chrome::tabs(), tab ? std::optional(Chrome::index(*tab)) : std::nullopt, header, content,
            Chrome::actions(*store), [this](int i) { picks << Chrome::tab(i); }, [this] { ++settingsOpened; });
        Chrome::bind(*s, *store);
        s->resize(400, height.value_or(s->sizeHint().height()));
        s->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
        return s;
    }
};

TEST_F(PanelShellTest, HeaderContentAndTabBarWithTheContentFadingAboveTheBar)
{
    store->setUnreadEventIds({QStringLiteral("evt_1")});
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        auto panel = shell(Tab::activity, true);
        EXPECT_EQ(panel->size(), QSize(400, 640));
        ASSERT_NE(panel->header(), nullptr);
        ASSERT_NE(panel->tabBar(), nullptr);
        EXPECT_EQ(panel->header()->geometry(), QRect(0, 0, 400, 52));
        EXPECT_EQ(panel->contentArea(), QRect(0, 52, 400, 640 - 52 - 64));
        EXPECT_EQ(panel->tabBar()->geometry(), QRect(0, 576, 400, 64));
        EXPECT_EQ(panel->fadeArea(), QRectF(0, 562, 400, 14));
        EXPECT_EQ(panel->tabBar()->selected(), Chrome::index(Tab::activity));
        EXPECT_TRUE(panel->tabBar()->dots().at(Chrome::index(Tab::activity)));

        const QImage image = renderWidget(QStringLiteral("panel-shell"), *panel, s);
        const QColor bg = Palette::panel().at(s);
        EXPECT_EQ(probe(image, {2, 2}), bg) << "the header has no fill of its own";
        EXPECT_EQ(probe(image, {200, 53}), kContent);
        EXPECT_EQ(probe(image, {200, 561}), kContent) << "above the fade";
        EXPECT_TRUE(near(probe(image, {200, 569}), over(kContent, QColor::fromRgbF(bg.redF(), bg.greenF(), bg.blueF(), 0.5)), 12))
            << "half way down the fade";
        EXPECT_TRUE(near(probe(image, {200, 575.5}), bg, 12)) << "faded out at the bar";
        EXPECT_EQ(probe(image, {4, 600}), bg) << "beside the bar the panel shows";
        EXPECT_TRUE(near(probe(image, {200, 582}), Palette::material().at(s), 6)) << "the bar's glass";
    }
}

TEST_F(PanelShellTest, WithoutTabNeitherBarNorFadeAndWithoutHeaderTheContentStartsAtTheTop)
{
    auto panel = shell(std::nullopt, false);
    EXPECT_EQ(panel->header(), nullptr);
    EXPECT_EQ(panel->tabBar(), nullptr);
    EXPECT_TRUE(panel->fadeArea().isEmpty());
    EXPECT_EQ(panel->contentArea(), QRect(0, 0, 400, 640));
    const QImage image = renderWidget(QStringLiteral("panel-shell-bare"), *panel, Scheme::light);
    EXPECT_EQ(probe(image, {200, 0.5}), kContent);
    EXPECT_EQ(probe(image, {200, 639.5}), kContent) << "nothing fades";

    // The same shell takes the bar back; its header stays away.
    panel->setTab(Chrome::index(Tab::mrr));
    ASSERT_NE(panel->tabBar(), nullptr);
    EXPECT_EQ(panel->tabBar()->selected(), Chrome::index(Tab::mrr));
    EXPECT_EQ(panel->contentArea(), QRect(0, 0, 400, 576));
    EXPECT_FALSE(panel->fadeArea().isEmpty());
}

// A window with less room than 640 (a short screen, a bar, a scale):
// the header and the tab bar stay whole, the content between them takes what
// is left and fades above the bar.
TEST_F(PanelShellTest, AShorterShellKeepsHeaderAndTabBarWholeAndShrinksTheContent)
{
    for (const int height : {400, 250}) {
        SCOPED_TRACE(height);
        auto panel = shell(Tab::overview, true, new Flat, height);
        EXPECT_EQ(panel->sizeHint(), QSize(400, 640)) << "it still asks for its full height";
        ASSERT_EQ(panel->size(), QSize(400, height));
        EXPECT_EQ(panel->header()->geometry(), QRect(0, 0, 400, 52));
        EXPECT_EQ(panel->tabBar()->geometry(), QRect(0, height - 64, 400, 64));
        EXPECT_EQ(panel->contentArea(), QRect(0, 52, 400, height - 52 - 64));
        EXPECT_EQ(panel->fadeArea(), QRectF(0, height - 64 - 14, 400, 14));
        EXPECT_EQ(panel->content()->geometry(), QRect(0, 0, 400, height - 52 - 64));

        // A notice under the header stays whole too.
        panel->setNotice(QStringLiteral("Settings can't be saved to /home/a/.config/Zephlow/settings.json: "
                                        "No space left on device."));
        QApplication::processEvents();
        ASSERT_NE(panel->notice(), nullptr);
        const QWidget *notice = panel->notice()->parentWidget();
        EXPECT_EQ(notice->y(), 52);
        EXPECT_EQ(notice->height(), notice->heightForWidth(400));
        EXPECT_EQ(panel->tabBar()->geometry(), QRect(0, height - 64, 400, 64));
        EXPECT_EQ(panel->contentArea(), QRect(0, 52 + notice->height(), 400, height - 52 - notice->height() - 64));
    }
}

// In a column as the panel lays it out, over a stretch, with a content that
// would be shorter at the panel's width (wrapped text): the shell still
// takes its full height, or all the column has when that is less.
TEST_F(PanelShellTest, TakesItsFullHeightWhateverItsContentWouldTake)
{
    for (const int room : {800, 640, 300}) {
        SCOPED_TRACE(room);
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new QWidget;
        auto *text = new QLabel(QStringLiteral("A short screen of wrapped text."), screen);
        text->setWordWrap(true);
        (new QVBoxLayout(screen))->addWidget(text);
        auto *panel = new PanelShell(Chrome::tabs(), Chrome::index(Tab::overview), true, screen,
                                     Chrome::actions(*store), {}, {}, &column);
        layout->addWidget(panel);
        layout->addStretch(0);
        EXPECT_EQ(panel->sizeHint(), QSize(400, 640));
        // What a window fitting the column to its content would take.
        EXPECT_EQ(column.hasHeightForWidth() ? column.heightForWidth(400) : column.sizeHint().height(), 640);
        column.resize(400, room);
        column.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
        EXPECT_EQ(panel->geometry(), QRect(0, 0, 400, std::min(room, 640)));
    }
}

// Picks in the tab bar reach the owner; Ctrl+1 onwards are the root's, which
// has them on every screen, also where no tab bar shows.
TEST_F(PanelShellTest, TabPicksReachTheOwnerAndTheHeaderOpensSettings)
{
    auto panel = shell(Tab::overview, true);
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    for (Tab tab : {Tab::share, Tab::mrr, Tab::activity, Tab::overview}) {
        TabButton *button = panel->tabBar()->button(Chrome::index(tab));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    EXPECT_EQ(picks, QList<Tab>({Tab::share, Tab::mrr, Tab::activity, Tab::overview}));
    EXPECT_EQ(panel->tabBar()->selected(), Chrome::index(Tab::overview)) << "the owner decides";

    IconButton *gear = panel->header()->settingsButton();
    QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(PanelShellTest, EscapeRunsTheBackActionOfASubScreen)
{
    int backs = 0;
    auto panel = shell(std::nullopt, false, new SubHeader(QStringLiteral("Settings"), std::nullopt, [&] { ++backs; }));
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

TEST_F(PanelShellTest, DotsFollowTheStore)
{
    auto panel = shell(Tab::overview, true);
    EXPECT_EQ(panel->tabBar()->dots(), (TabDots{{false, false, false, false}}));
    store->setUnreadEventIds({QStringLiteral("evt_1")});
    spin();
    EXPECT_EQ(panel->tabBar()->dots(), (TabDots{{false, true, false, false}}));
    store->setShareDot(true);
    store->setUnreadEventIds({});
    spin();
    EXPECT_EQ(panel->tabBar()->dots(), (TabDots{{false, false, false, true}}));
}

TEST_F(PanelShellTest, ANewTabSlidesTheHighlightAndANewContentReplacesTheOld)
{
    auto panel = shell(Tab::overview, true);
    panel->setTab(Chrome::index(Tab::share));
    EXPECT_TRUE(panel->tabBar()->isSliding());
    EXPECT_EQ(panel->tabBar()->selected(), Chrome::index(Tab::share));

    QPointer<QWidget> old = panel->content();
    auto *next = new Flat;
    panel->setContent(next);
    EXPECT_EQ(panel->content(), next);
    EXPECT_TRUE(old->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(next->geometry(), QRect(QPoint(0, 0), panel->contentArea().size()));
}

TEST(PanelBackground, PaintsThePanelColourInBothSchemes)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        PanelBackground background;
        background.resize(40, 40);
        const QImage image = renderToImage(background, context(s));
        EXPECT_EQ(probe(image, {20, 20}), Palette::panel().at(s));
    }
}

} // namespace
} // namespace zephlow::test
