// The customer story screen: its parts over the store, and the detail it
// loads from a fake Stripe once, with its failure (never loaded again) and
// the ways the load can be overtaken (engine gone, screen gone).
#include "screens/activity/story_screen.h"

#include "screen_fixture.h"
#include "panel/screen_table.h"
#include "screens/activity/selectable_line.h"
#include "screens/activity/timeline_row.h"
#include "screens/common/avatar_view.h"
#include "screens/screens.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/stripe_subscriptions.h"
#include "ui/buttons.h"
#include "ui/fonts.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// Opens the story screen over a store whose account talks to a fake Stripe held by the fixture.
// Stores and screens are locals of the test bodies, so they are destroyed before the server and
// before the clock value that the engine reads through the fixture.
class StoryScreenTest : public test::ScreenTest {
protected:
    StoryScreenTest()
    {
        // The four lists start out empty, so a test sets just the rows it cares about. A later
        // setRows() for the same path, as in subscriptions(), replaces the empty list.
        for (const char *path : {"products", "events", "balance_transactions", "subscriptions"})
            server.setRows(QString::fromLatin1(path), QList<QByteArray>{});
    }

    // A store whose account "acct1" syncs with the fake Stripe.
    std::unique_ptr<Store> live()
    {
        auto store = sampleStore({preview(QStringLiteral("acct1"))});
        // The sample store already has a preview engine under "acct1". Attaching an engine with
        // the same id puts this one in its place, with a client aimed at the fake server's
        // address. The clock lambda captures the fixture, which must therefore outlive the store.
        store->attach(std::make_unique<AccountEngine>(
            test::accountConfig(QStringLiteral("acct1")),
            std::make_unique<StripeClient>(QStringLiteral("rk_test_abcd"), server.base()), [this] { return now; }));
        return store;
    }

    // With nullopt both the story and its fact are left without a customer, which is how the test
    // for an unknown customer gets its story.
    static Story story(const std::optional<QString> &customer = QStringLiteral("cus_1"))
    {
        return Story{QStringLiteral("acct1:evt_1#0"), QStringLiteral("acct1"), customer,
                     {storyFact("evt_1", FactKind::signup, customer, 30, 4900)}};
    }

    // Makes subscriptions of cus_1 created one day apart, oldest first. With a count of 250, sub_0
    // is 250 days old and sub_249 is one day old, so the highest number is the newest.
    void subscriptions(int count)
    {
        QList<QJsonObject> rows;
        for (int i = 0; i < count; ++i)
            rows << test::SubscriptionBuilder()
                        .set("id", QStringLiteral("sub_%1").arg(i))
                        .set("created", test::kStoreNow - 86400 * (count - i))
                        .set("customer", "cus_1")
                        .json();
        server.setRows(QStringLiteral("subscriptions"), rows);
    }

    // Builds the screen but does not show it. Without a preset the load starts during
    // construction, so server answers have to be set up before this call. A test that checks
    // visibility must call show() itself.
    std::unique_ptr<StoryScreen> open(Store &store, const Story &s = story(),
                                      std::optional<CustomerDetail> preset = std::nullopt)
    {
        auto screen = std::make_unique<StoryScreen>(store, s, [] {}, std::move(preset));
        screen->resize(400, 600);
        return screen;
    }

    FakeStripeServer server;
};

TEST_F(StoryScreenTest, LoadsSubscriptionsAndAFreshRecordOnce)
{
    // At Stripe's maximum of 100 rows a page, 250 rows would need a third page, so the count of
    // two listings below proves that the load stops early and does not merely run out of rows.
    subscriptions(250);
    server.setObject(QStringLiteral("customers/cus_1"),
                     QJsonObject{{"id", "cus_1"}, {"name", "Jenny Rosen"}, {"email", "jenny@example.com"},
                                 {"created", 1700000000}});
    auto store = live();
    auto screen = open(*store);
    // The event loop has not turned since the screen was built, so no answer can have been handled
    // yet and the loading state is certain to be seen here.
    EXPECT_TRUE(screen->subscriptions().loading);
    ASSERT_TRUE(waitFor([&] { return screen->detail().has_value(); }));

    const QList<FakeRequest> listings = server.requests(QStringLiteral("subscriptions"));
    ASSERT_EQ(listings.size(), 2) << "at most two pages";
    EXPECT_EQ(listings.first().queryValue("customer"), "cus_1");
    EXPECT_EQ(listings.first().queryValue("status"), "all");
    EXPECT_EQ(server.requests(QStringLiteral("customers/cus_1")).size(), 1);

    const SubscriptionsModel &subs = screen->subscriptions();
    EXPECT_FALSE(subs.loading);
    EXPECT_EQ(subs.message, std::nullopt);
    // The load brings in far more rows than this; the model cuts them down to six, and marks the
    // first as the newest.
    EXPECT_EQ(subs.rows.size(), 6);
    EXPECT_TRUE(subs.rows.first().newest);
    EXPECT_FALSE(subs.rows[1].newest);
    ASSERT_TRUE(subs.spans);
    EXPECT_EQ(subs.spans->subs.first().id, "sub_249");
    EXPECT_EQ(screen->identity().email, "jenny@example.com");
    // 1700000000 falls on 14 November 2023 in UTC, far enough from either end of the month to give
    // the same text in every time zone.
    EXPECT_EQ(screen->identity().since, "Customer since Nov 2023");
    // The avatar's identity string begins with the customer id and the e-mail, joined by bars.
    // Just that beginning is compared; what follows the second bar is left open.
    EXPECT_TRUE(screen->identityView()->avatar()->identity().startsWith("cus_1|jenny@example.com|"))
        << "the picture follows the fresh record";
    EXPECT_EQ(screen->identityView()->email()->fullText(), "jenny@example.com");
    EXPECT_TRUE(screen->identityView()->email()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Redraws ask nothing more.
    store->recompute();
    test::spin();
    // Two listing pages and one customer record make three. The count covers the whole server, so
    // a request from the engine itself would also break it.
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(StoryScreenTest, AFailedLoadShowsItsErrorAndIsNotLoadedAgain)
{
    subscriptions(1);
    // The queued error is answered ahead of the row set above. Because the server does have a
    // subscription, the empty list checked below comes from the failure and not from a lack of
    // data.
    server.enqueue(QStringLiteral("subscriptions"), FakeStripeServer::error(401, "Invalid API Key"));
    auto store = live();
    auto screen = open(*store);
    // A child of a hidden window reports itself as not visible, so without show() the button check
    // below would pass whatever the screen contained.
    screen->show();
    // A failed load also ends with a detail, which carries the error. Having a value here means
    // that the load has finished, not that it succeeded.
    ASSERT_TRUE(waitFor([&] { return screen->detail().has_value(); }));
    test::spin();
    EXPECT_EQ(screen->subscriptions().message, "Stripe rejected this key. It may have been deleted or expired.");
    EXPECT_TRUE(screen->subscriptions().rows.isEmpty());
    // Nothing on the screen loads it again: no button beside the message,
    // and a redraw or another call asks nothing more.
    for (const TextButton *button : screen->subscriptionsSection()->findChildren<TextButton *>())
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    // The count is taken after the load has ended, so the check compares before and after and does
    // not depend on how many requests a failed load makes.
    const int requests = server.requestCount();
    store->recompute();
    // Calls the load directly, past anything the screen's own redraw might hold back: a screen
    // that already has its detail must ignore it.
    screen->load();
    test::spin();
    EXPECT_EQ(server.requestCount(), requests);
    EXPECT_TRUE(screen->subscriptions().rows.isEmpty());
}

// The lists are empty and no customer record is set on the server, yet the message is the plain
// one for an empty list and not an error.
TEST_F(StoryScreenTest, NoSubscriptionsAndNoErrorSaysSo)
{
    auto store = live();
    auto screen = open(*store);
    ASSERT_TRUE(waitFor([&] { return screen->detail().has_value(); }));
    EXPECT_EQ(screen->subscriptions().message, "No subscriptions.");
}

TEST_F(StoryScreenTest, AnEngineReplacedMeanwhileGivesNoResult)
{
    subscriptions(2);
    // The delay keeps the first request open long enough for the engine to be replaced while its
    // answer is still on the way.
    server.enqueue(QStringLiteral("subscriptions"),
                   FakeAnswer::json(R"({"object":"list","data":[],"has_more":false})").after(std::chrono::milliseconds(300)));
    auto store = live();
    auto screen = open(*store);
    ASSERT_TRUE(screen->loading());
    // Waiting until the request has reached the server makes sure the swap happens in the middle
    // of a load and not before it began.
    ASSERT_TRUE(server.waitForRequests(1));
    // The account is removed and added again: another engine, same id.
    store->attach(std::make_unique<AccountEngine>(preview(QStringLiteral("acct1"))));
    // Waits on loading() because detail() stays empty in this case and waiting for it would time
    // out. The two states differ: the load itself is over, while the subscriptions model still
    // shows its loading row.
    ASSERT_TRUE(waitFor([&] { return !screen->loading(); }));
    EXPECT_EQ(screen->detail(), std::nullopt);
    EXPECT_TRUE(screen->subscriptions().loading) << "the loading row stays";
}

TEST_F(StoryScreenTest, AScreenClosedMeanwhileIsLeftAlone)
{
    subscriptions(2);
    server.enqueue(QStringLiteral("subscriptions"),
                   FakeAnswer::json(R"({"object":"list","data":[],"has_more":false})").after(std::chrono::milliseconds(200)));
    auto store = live();
    auto screen = open(*store);
    ASSERT_TRUE(server.waitForRequests(1));
    // Destroys the screen while the listing is still unanswered. The load goes on without it,
    // which the second request below proves, so its later steps must not touch the screen.
    screen.reset();
    // The answer arrives and the record is fetched with no screen to take them.
    ASSERT_TRUE(server.waitForRequests(2));
    // Turns the event loop while the store and server still exist, so that what the load does
    // after its requests happens inside this test.
    test::spin(10);
}

// A detail handed to the constructor takes the place of the load: the screen is complete at once
// and the server sees no request, even though the engine could reach it.
TEST_F(StoryScreenTest, APresetDetailLoadsNothing)
{
    auto store = live();
    CustomerDetail preset;
    preset.info = customer("Jenny Rosen");
    auto screen = open(*store, story(), preset);
    test::spin();
    EXPECT_FALSE(screen->subscriptions().loading);
    EXPECT_EQ(screen->subscriptions().message, "No subscriptions.");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(StoryScreenTest, ThePictureVariantShowsTheGivenDetailAndNothingWithoutAStory)
{
    ScreenTable table = ScreenTable::standard();
    // The screens have to be provided before the row is read, as the picture function comes from
    // there. The reference taken next points into the table, so the table must stay alive while it
    // is used.
    provideScreens(table);
    const auto &picture = table.row(Route::Kind::story).picture;
    ASSERT_TRUE(picture);
    auto store = live();
    CustomerDetail preset;
    preset.info = customer("Jenny Rosen");
    const ScreenContext context{*store, [](const Route &) {}, [] {}, Route{Route::Kind::story, {}}};
    // Without a story there is nothing to draw, and the function answers with null instead of an
    // empty screen.
    EXPECT_EQ(picture(PictureContext{context, nullptr, preset}), nullptr);

    // Kept in a named local because the context takes its address.
    const Story shown = story();
    // The function returns a bare pointer and the caller owns the widget. The cast below only
    // looks at it and takes no ownership.
    std::unique_ptr<QWidget> made(picture(PictureContext{context, &shown, preset}));
    auto *screen = dynamic_cast<StoryScreen *>(made.get());
    ASSERT_NE(screen, nullptr);
    test::spin();
    EXPECT_EQ(screen->story().id, shown.id);
    EXPECT_FALSE(screen->subscriptions().loading);
    EXPECT_EQ(screen->subscriptions().message, "No subscriptions.");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(StoryScreenTest, AStoryWithoutCustomerHasNoSubscriptionsOrPayments)
{
    auto store = live();
    auto screen = open(*store, story(std::nullopt));
    test::spin();
    // The two parts are absent in different ways: the subscriptions section is not created, while
    // the lifetime widget exists and is hidden. Hence a null check for one and isHidden() for the
    // other.
    EXPECT_EQ(screen->subscriptionsSection(), nullptr);
    EXPECT_TRUE(screen->lifetime()->isHidden());
    EXPECT_EQ(screen->identity().name, "Someone");
    EXPECT_EQ(server.requestCount(), 0);
}

// Checks the models, layouts and small widgets of the story screen directly on data in memory,
// with no server and no load.
class StoryPartsTest : public test::ScreenTest {};

TEST_F(StoryPartsTest, IdentityPrefersTheLoadedRecordAndHidesARepeatedEmail)
{
    AccountEngine::Preview a = preview(QStringLiteral("acct1"));
    // The first customer has a name, an e-mail and a date in the cache. The second has an empty
    // name, so the e-mail must stand in for it.
    a.customers = {{QStringLiteral("cus_1"), customer("Jenny Rosen", QStringLiteral("cached@example.com"), 1600000000)},
                   {QStringLiteral("cus_2"), customer("", QStringLiteral("only@example.com"))}};
    auto store = sampleStore({a});
    const Story jenny{QStringLiteral("acct1:e1"), QStringLiteral("acct1"), QStringLiteral("cus_1"),
                      {storyFact("e1", FactKind::signup, QStringLiteral("cus_1"), 5)}};
    const IdentityModel cached = IdentityModel::make(*store, jenny, std::nullopt);
    EXPECT_EQ(cached.name, "Jenny Rosen");
    EXPECT_EQ(cached.seed, "cus_1");
    EXPECT_EQ(cached.avatarEmail, "cached@example.com");
    EXPECT_EQ(cached.email, "cached@example.com");
    EXPECT_EQ(cached.since, "Customer since Sep 2020");
    EXPECT_EQ(cached.tag, std::nullopt) << "one account: no tag";

    CustomerDetail loaded;
    // This record has neither e-mail nor date. The cached ones must not fill the gaps: the loaded
    // record replaces the cached one as a whole.
    loaded.info = customer("Jenny Rosen");
    const IdentityModel fresh = IdentityModel::make(*store, jenny, loaded);
    EXPECT_EQ(fresh.email, std::nullopt) << "a loaded record wins even without an e-mail";
    EXPECT_EQ(fresh.since, std::nullopt);

    const Story onlyEmail{QStringLiteral("acct1:e2"), QStringLiteral("acct1"), QStringLiteral("cus_2"),
                          {storyFact("e2", FactKind::signup, QStringLiteral("cus_2"), 5)}};
    const IdentityModel same = IdentityModel::make(*store, onlyEmail, std::nullopt);
    EXPECT_EQ(same.name, "only@example.com");
    // The e-mail already serves as the name, so a second line with the same text is dropped.
    EXPECT_EQ(same.email, std::nullopt);
    EXPECT_EQ(same.avatarEmail, "only@example.com") << "the picture is still found by it";

    // The tag tells accounts apart, so it appears once the store holds a second one, and it names
    // the story's own account.
    auto two = sampleStore({a, preview(QStringLiteral("acct2"), QStringLiteral("Beta"))});
    ASSERT_TRUE(IdentityModel::make(*two, jenny, std::nullopt).tag);
    EXPECT_EQ(IdentityModel::make(*two, jenny, std::nullopt).tag->name, "Acme");
}

TEST_F(StoryPartsTest, ASqueezedEmailCopiesWhole)
{
    const QString address = QStringLiteral("jennifer.rosenberg-whitfield@example-company.com");
    struct Case {
        const char *name;
        int width;
        int from, length; // the selection; -1 selects the whole shown line
        QString copied;
    };
    const QList<Case> cases{
        {"fits, all", 400, 0, -1, address},
        {"fits, part", 400, 0, 8, QStringLiteral("jennifer")},
        {"squeezed, all", 120, 0, -1, address},
        {"squeezed, part", 120, 0, 3, QStringLiteral("jen")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectableLine line(Fonts::system(11), Palette::secondary());
        line.setFullText(address);
        line.resize(c.width, 16);
        line.show();
        // The ellipsis shows that the text was cut. 200 is just a value between the two widths in
        // use: at 400 the address fits, at 120 it does not.
        EXPECT_EQ(line.text().contains(QChar(0x2026)), c.width < 200);
        // The full selection is measured on the shown text, ellipsis included, since that is what
        // a user can select when the address is squeezed.
        line.setSelection(c.from, c.length < 0 ? int(line.text().size()) : c.length);
        // Selecting the whole squeezed line copies the full address, not the shortened text with
        // its ellipsis. A partial selection copies just the characters selected.
        EXPECT_EQ(line.copiedText(), c.copied);
    }
}

TEST_F(StoryPartsTest, TimelineShowsForeignPaymentsWithTheirValue)
{
    // Euros paid out at 1.1 dollars.
    LedgerEntry paid = test::entry(QStringLiteral("txn_1"), test::kStoreNow - 86400, 1100);
    paid.sourceCurrency = QStringLiteral("eur");
    paid.sourceAmount = 1000;
    paid.exchangeRate = 1.1;
    // The book learns its euro rate from this one entry: 1000 cents at 1.1 became 1100. A payment
    // of 4900 euro cents is then worth 5390, shown as $53.90.
    RateBook rates({paid});
    const QString usd = QStringLiteral("usd");
    struct Case {
        const char *name;
        FactKind kind;
        QString currency;
        std::optional<qint64> amount;
        // Empty when the row gets no amount text of this kind: the rate is unknown, the currency
        // is already the display currency, the fact is of another kind, or it has no amount.
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"foreign payment", FactKind::payment, "eur", 4900, "Paid \u20ac49.00 (\u2248 $53.90)"},
        {"foreign refund", FactKind::refund, "eur", 4900, "Was refunded \u20ac49.00 (\u2248 $53.90)"},
        {"no rate", FactKind::payment, "gbp", 4900, std::nullopt},
        {"display currency", FactKind::payment, "usd", 4900, std::nullopt},
        {"other kind", FactKind::paymentFailed, "eur", 4900, std::nullopt},
        {"no amount", FactKind::payment, "eur", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        Fact f = test::fact(QStringLiteral("evt"), c.kind, test::kStoreNow, QStringLiteral("cus_1"), 0, c.currency,
                            c.amount);
        EXPECT_EQ(TimelineRowModel::amountText(f, usd, rates), c.text) << c.name;
    }
    // A yen amount has no fraction digits.
    Fact yen = test::fact(QStringLiteral("evt"), FactKind::payment, test::kStoreNow, std::nullopt, 0,
                          QStringLiteral("jpy"), 5000);
    LedgerEntry yenPaid = test::entry(QStringLiteral("txn_2"), test::kStoreNow, 33);
    yenPaid.sourceCurrency = QStringLiteral("jpy");
    yenPaid.sourceAmount = 5000;
    yenPaid.exchangeRate = 0.0066;
    // The 5000 counts whole yen and not hundredths, so 5000 times 0.0066 gives 33 dollars.
    // Treating it as cents would make both figures a hundred times too small.
    EXPECT_EQ(TimelineRowModel::amountText(yen, usd, RateBook({yenPaid})), "Paid \u00a55,000 (\u2248 $33.00)");
}

TEST_F(StoryPartsTest, TimelineRowsEndTheLineAtTheLast)
{
    TimelineRowModel m;
    m.title = QStringLiteral("Signed up");
    m.time = QStringLiteral("9:41 AM");
    m.detail = QStringLiteral("Subscribed to Pro");
    const TimelineRowLayout middle = TimelineRow::layoutRow(m, 368);
    m.isLast = true;
    const TimelineRowLayout last = TimelineRow::layoutRow(m, 368);
    EXPECT_FALSE(middle.line.isEmpty());
    EXPECT_TRUE(last.line.isEmpty());
    // The last row is 10 shorter as well as having no line, so the space that leads on to a next
    // row goes away with it.
    EXPECT_DOUBLE_EQ(middle.size.height() - last.size.height(), 10);
    // Without a web address the detail takes the button's room.
    EXPECT_TRUE(last.button.isEmpty());
    // The model is still marked as last, so the address is the one difference from the layout it
    // is compared with.
    m.url = QUrl(QStringLiteral("https://dashboard.stripe.com/events/evt_1"));
    EXPECT_LT(TimelineRow::layoutRow(m, 368).detail.width(), last.detail.width());
}

TEST_F(StoryPartsTest, SentenceCardTakesTheMainFactsColour)
{
    auto store = sampleStore({preview(QStringLiteral("acct1"))});
    struct Case {
        FactKind kind;
        qint64 delta;
    };
    // Two facts that leave the recurring amount unchanged and one that lowers it: the chip must
    // appear for the last alone.
    for (const Case &c : {Case{FactKind::trial, 0}, Case{FactKind::refund, 0}, Case{FactKind::canceled, -4900}}) {
        const Story s{QStringLiteral("acct1:e"), QStringLiteral("acct1"), QStringLiteral("cus_1"),
                      {storyFact("e", c.kind, QStringLiteral("cus_1"), 5, c.delta)}};
        const SentenceModel m = SentenceModel::make(*store, s);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.chip.has_value(), c.delta != 0);
        if (m.chip) {
            // U+2212 is the true minus sign; a plain hyphen would fail here.
            EXPECT_TRUE(m.chip->text.startsWith(QChar(0x2212)));
        }
    }
}

TEST_F(StoryPartsTest, SentenceIsSelectableAndTheCardKeepsEveryLineOfIt)
{
    SentenceModel m;
    m.summary = QStringLiteral("Upgraded from Starter ($39/mo) to Pro ($99/mo) with Extra seats \u00d75 and a yearly "
                               "discount, after a trial of fourteen days and two failed payments that were retried");
    m.chip = MRRChip{QStringLiteral("+$60"), true, QStringLiteral("/mo")};
    for (int width : {368, 240, 160}) {
        SentenceCard card;
        card.setSentence(m);
        // The sentence is set first because the height depends on it. The card gets exactly the
        // height it asked for, so a line it failed to count would have no spare room to hide in.
        card.resize(width, card.heightForWidth(width));
        QLabel *text = card.text();
        // Broken into lines by the card, which read as the sentence.
        EXPECT_EQ(text->text().split(QChar::LineSeparator).join(u' '), m.summary) << width;
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The label gets all the height it needs, and the chip sits below it.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        EXPECT_GE(card.height(), text->geometry().bottom() + int(m.chip->sizeHint().height())) << width;
    }
}

TEST_F(StoryPartsTest, EightSubscriptionsShowTheSixNewest)
{
    auto store = sampleStore({preview(QStringLiteral("acct1"))});
    CustomerDetail detail;
    for (int i = 0; i < 8; ++i) {
        SubSnapshot s;
        s.id = QString::number(i);
        s.status = QStringLiteral("active");
        s.currency = QStringLiteral("usd");
        // The snapshots go in oldest first: "0" is eight days old and "7" is one day old. The
        // model has to order them by creation time, which leaves "7" down to "2" as the six
        // newest.
        s.created = test::kStoreNow - (8 - i) * 86400;
        detail.subscriptions << s;
    }
    const Story s{QStringLiteral("acct1:e"), QStringLiteral("acct1"), QStringLiteral("cus_1"),
                  {storyFact("e", FactKind::signup, QStringLiteral("cus_1"), 5)}};
    const SubscriptionsModel m = SubscriptionsModel::make(*store, s, detail, test::kStoreNow);
    ASSERT_EQ(m.rows.size(), 6);
    ASSERT_TRUE(m.spans);
    EXPECT_EQ(m.spans->subs.first().id, "7");
    EXPECT_EQ(m.spans->subs.last().id, "2");
    EXPECT_TRUE(m.newestFirstNote());

    // Keeps just the first snapshot. With a single subscription there is nothing to compare, so
    // the newest mark, the spans and the note about the order are all left out.
    detail.subscriptions = detail.subscriptions.mid(0, 1);
    const SubscriptionsModel one = SubscriptionsModel::make(*store, s, detail, test::kStoreNow);
    EXPECT_EQ(one.rows.size(), 1);
    EXPECT_FALSE(one.spans);
    EXPECT_FALSE(one.rows.first().newest);
    EXPECT_FALSE(one.newestFirstNote());
}

} // namespace
} // namespace zephlow
