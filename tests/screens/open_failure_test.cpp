// Every link of the panel that opens the browser says so when no browser
// took the page, as "Open Stripe" of the connect form does: the sentence and
// the address to copy, beside the link; a later press that opens the page
// takes them away.
#include "devmodes/demo.h"
#include "panel/open_failure.h"
#include "screens/activity/story_screen.h"
#include "screens/activity/timeline_row.h"
#include "screens/overview/latest_activity.h"
#include "screens/overview/overview_screen.h"
#include "screens/settings/key_links.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_sections.h"
#include "screens_support.h"
#include "ui/buttons.h"

#include <QLabel>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace zephlow::test {
namespace {

class OpenFailureTest : public ScreenStoreTest {
protected:
    void SetUp() override { store = sampleStore({ Demo::account(now) }); }

    ScreenContext context(const Route &route)
    {
        return { *store, [](const Route &) {}, [] {}, route };
    }

    // A screen at the panel's width, shown.
    template <class T> T *shown(std::unique_ptr<QWidget> made)
    {
        screen = std::move(made);
        screen->resize(400, 900);
        screen->show();
        spin();
        return static_cast<T *>(screen.get());
    }

    std::unique_ptr<Store> store;
    std::unique_ptr<QWidget> screen;
};

// One link: the screen it is on, what presses it, the page it opens and
// where its failure shows.
struct LinkCase {
    const char *name;
    std::function<void()> make;
    std::function<void(QWidget *)> press;
    std::function<QUrl(Store &)> page;
    std::function<OpenFailure *(QWidget *)> report;
};

TEST_F(OpenFailureTest, EveryLinkSaysWhenNoBrowserOpened)
{
    const auto overview
        = [this] { shown<OverviewScreen>(std::make_unique<OverviewScreen>(context(Route::overview()))); };
    const auto story = [this] {
        const Story first = store->data().stories.first();
        shown<StoryScreen>(std::make_unique<StoryScreen>(*store, first, [] {}));
    };
    const auto settings = [this] {
        shown<SettingsScreen>(std::make_unique<SettingsScreen>(context(Route::settings()), false));
    };
    const auto overviewReport = [](QWidget *s) { return static_cast<OverviewScreen *>(s)->openFailure(); };
    const auto storyReport = [](QWidget *s) { return static_cast<StoryScreen *>(s)->openFailure(); };
    const auto accountsReport
        = [](QWidget *s) { return static_cast<SettingsScreen *>(s)->accounts()->openFailure(); };
    const auto creditLabel = [](QWidget *s) {
        // The last line of the credits: "About API keys · Stripe status".
        const QList<QLabel *> labels = s->findChildren<QLabel *>(QStringLiteral("credit"));
        return labels.isEmpty() ? nullptr : labels.last();
    };
    const LinkCase cases[] = {
        { "overview's Open Stripe", overview,
            [](QWidget *s) { Q_EMIT static_cast<OverviewScreen *>(s)->activity()->stripeOpened(); },
            [](Store &st) { return st.dashboardURL(); }, overviewReport },
        { "permission hint's Open", overview,
            [](QWidget *s) { Q_EMIT static_cast<OverviewScreen *>(s)->activity()->keysOpened(); },
            [](Store &) { return KeyLinks::keysURL(); }, overviewReport },
        { "story's Stripe", story, [](QWidget *s) { static_cast<StoryScreen *>(s)->stripeButton()->click(); },
            [](Store &st) { return *st.customerURL(st.data().stories.first()); }, storyReport },
        { "timeline's Open in Stripe", story,
            [](QWidget *s) {
                static_cast<StoryScreen *>(s)->timelineRows().first()->stripeButton()->click();
            },
            [](Store &st) { return *st.data().stories.first().facts.first().url; }, storyReport },
        { "Edit key permissions in Stripe", settings,
            [](QWidget *s) { static_cast<SettingsScreen *>(s)->accounts()->openKeysPage(); },
            [](Store &) { return KeyLinks::keysURL(); }, accountsReport },
        { "credits' Stripe status", settings,
            [creditLabel](QWidget *s) {
                Q_EMIT creditLabel(s)->linkActivated(QStringLiteral("https://status.stripe.com"));
            },
            [](Store &) { return QUrl(QStringLiteral("https://status.stripe.com")); },
            [creditLabel](QWidget *s) { return OpenFailure::nearest(creditLabel(s)); } },
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        OpenFailure *report = c.report(screen.get());
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->isVisibleTo(screen.get()));
        const QUrl page = c.page(*store);
        ASSERT_TRUE(page.isValid());

        OpenedLinks links;
        links.opens = false;
        c.press(screen.get());
        ASSERT_EQ(links.urls, QList<QUrl> { page });
        // Looked up again: a section made anew keeps its report.
        report = c.report(screen.get());
        ASSERT_TRUE(report);
        EXPECT_TRUE(report->isVisibleTo(screen.get()));
        EXPECT_EQ(report->label()->text(), "Zephlow couldn't open a browser. Copy this address into one:");
        EXPECT_EQ(report->address()->toPlainText(), page.toString(QUrl::FullyEncoded));
        EXPECT_GT(report->height(), report->label()->height())
            << "the address is laid out under the sentence";
        for (const Scheme scheme : { Scheme::light, Scheme::dark })
            renderWidget(QStringLiteral("open-failure-")
                    + QString::fromLatin1(c.name).replace(u' ', u'-').remove(u'\''),
                *screen, scheme);

        links.opens = true;
        c.press(screen.get());
        EXPECT_EQ(links.urls.size(), 2);
        EXPECT_FALSE(report->isVisibleTo(screen.get())) << "a page that opened takes the report away";
        screen.reset();
    }
}

// The answer may come after the link's row was made anew, or after the
// screen is gone.
TEST_F(OpenFailureTest, ALateAnswerReachesTheReportOrNothing)
{
    std::function<void(bool)> answer;
    OpenedLinks links; // puts the opener back at the end
    Links::shared().open = [&](const QUrl &, Links::Done done) { answer = std::move(done); };
    auto *settingsScreen
        = shown<SettingsScreen>(std::make_unique<SettingsScreen>(context(Route::settings()), false));
    AccountsSection *accounts = settingsScreen->accounts();
    accounts->openKeysPage();
    ASSERT_TRUE(answer);
    accounts->startRename(store->accounts().first().id);
    accounts->rebuild();
    answer(false);
    EXPECT_TRUE(accounts->openFailure()->isVisibleTo(settingsScreen));

    accounts->openKeysPage();
    screen.reset();
    answer(false); // nothing left to show it: no crash
}

} // namespace
} // namespace zephlow::test
