// The avatar's initials and hue, and its loads: a new customer never keeps
// the previous one's picture, and a late answer for an old identity is dropped.
#include "../ui/render_support.h"
#include "screens/common/avatar_view.h"
#include "shell/desktop/avatar_loader.h"
#include "support/coro_wait.h"
#include "support/fake_http_server.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(AvatarLook, Initials)
{
    struct Case {
        QString name;
        QString initials;
    };
    for (const Case &c : {Case{"", "?"}, Case{" .@ ", "?"}, Case{"ada lovelace king", "AL"}, Case{"grace", "G"},
                          Case{"jean-luc picard", "JP"}, Case{"anna-maria", "A"}, Case{"a\tb", "A"},
                          Case{"ada@example.com", "AE"}, Case{QString::fromUtf8("\u00dfen x"), "SSX"},
                          Case{QString::fromUtf8("e\u0301mile zola"), QString::fromUtf8("E\u0301Z")},
                          Case{QString::fromUtf8("\U0001F600 smile"), QString::fromUtf8("\U0001F600S")}})
        EXPECT_EQ(AvatarLook::initials(c.name), c.initials) << c.name.toStdString();
}

TEST(AvatarLook, HueFollowsTheNameWithSixteenBitSteps)
{
    // The expected indexes are fixed numbers, so a change in how a name leads to its hue, which
    // would recolour known names, fails here.
    EXPECT_EQ(AvatarLook::hueIndex(QString()), 0) << "blue";
    EXPECT_EQ(AvatarLook::hueIndex(QStringLiteral("A")), 5) << "teal";
    EXPECT_EQ(AvatarLook::hueIndex(QStringLiteral("abc")), 2) << "orange, truncating at every step";
    EXPECT_EQ(AvatarLook::hueIndex(QStringLiteral("Ada Lovelace")), AvatarLook::hueIndex(QStringLiteral("Ada Lovelace")));
}

// Encodes the picture in memory: the buffer writes into bytes and has to be open before the image
// is saved. A single colour lets a test recognise the picture from one pixel at whatever size it
// is drawn.
QByteArray solidPng(QColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class AvatarViewTest : public ::testing::Test {
protected:
    // This runs after the members below are made, the loader included, so a loader that read the
    // variable in its constructor would miss it.
    AvatarViewTest() { qputenv("ZEPHLOW_AVATARS", server.origin().toString().toUtf8()); }
    // The environment belongs to the whole process; left set, the variable would point later tests
    // at a server that is gone.
    ~AvatarViewTest() override { qunsetenv("ZEPHLOW_AVATARS"); }

    FakeHttpServer server;
    // Declared before the settings and the loader, whose initializers ask for its path. Members
    // are destroyed in reverse, so the directory also outlives both.
    QTemporaryDir dir;
    Settings settings{dir.path() + QStringLiteral("/settings.json")};
    AvatarLoader loader{AvatarLoader::Parts{dir.path() + QStringLiteral("/avatars")}};
};

TEST_F(AvatarViewTest, NoSeedNoRequest)
{
    AvatarView view(loader, settings, 42);
    view.setCustomer(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), std::nullopt);
    // Gives a wrongly sent request time to reach the server; without the wait, a count of 0 would
    // say little.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(view.image());
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        view.resize(42, 42);
        // The pixel at (8, 21) is at mid-height and well left of the centre, away from the
        // letters, so it shows the fill behind them. That is compared with the top colour of the
        // name's hue, with some tolerance.
        const QImage image = renderWidget(QStringLiteral("avatar-initials"), view, s);
        EXPECT_TRUE(near(probe(image, {8, 21}), Palette::accountHues().at(AvatarLook::hueIndex("Ada")).top.at(s), 40));
    }
}

TEST_F(AvatarViewTest, ANewCustomerNeverShowsTheOldPicture)
{
    settings.setAvatarStyle(AvatarStyle::glass);
    server.setAnswer(QStringLiteral("/9.x/glass/png"), FakeAnswer::text(200, solidPng(Qt::red), "image/png"));
    AvatarView view(loader, settings, 42);
    // The spy is in place before the customer is set, so the signal can't come before anything
    // listens for it.
    QSignalSpy loaded(&view, &AvatarView::loaded);
    view.setCustomer(QStringLiteral("Ada"), std::nullopt, QStringLiteral("cus_a"));
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_TRUE(view.image());

    // The next customer's answer is slow; meanwhile the view shows initials.
    server.setAnswer(QStringLiteral("/9.x/glass/png"),
                     FakeAnswer::text(200, solidPng(Qt::blue), "image/png").after(std::chrono::milliseconds(300)));
    view.setCustomer(QStringLiteral("Bob"), std::nullopt, QStringLiteral("cus_b"));
    EXPECT_FALSE(view.image()) << "cleared at once";
    // And before that answer arrives, a third customer: Bob's answer is dropped.
    server.setAnswer(QStringLiteral("/9.x/initials/png"), FakeAnswer::text(404, "none"));
    view.setCustomer(QStringLiteral("Cy"), std::nullopt, QStringLiteral("cus_c"));
    // Cy's own load began under the glass style. Changing the style makes that one outdated too
    // and starts a load of initials, which the server answers with 404, so no picture is due from
    // any side.
    settings.setAvatarStyle(AvatarStyle::initials);
    // Bob's and Cy's glass answers arrive after Cy's initials style ended the load.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return server.requests(QStringLiteral("/9.x/glass/png")).size() >= 3 && loader.inFlight() == 0;
    })) << "every answer is in";
    // One each for Ada, Bob and Cy. The wait above also asked for no load in flight, so the late
    // answers have been dealt with by now and the missing picture below means they were dropped.
    EXPECT_EQ(server.requests(QStringLiteral("/9.x/glass/png")).size(), 3);
    EXPECT_FALSE(view.image()) << "Bob's late picture never lands on Cy";
    EXPECT_TRUE(view.identity().startsWith(QStringLiteral("cus_c||initials|")));
}

// A loaded picture fades in over the initials; hidden, it shows at once.
TEST_F(AvatarViewTest, ALoadedPictureFadesInOverTheInitials)
{
    settings.setAvatarStyle(AvatarStyle::glass);
    server.setAnswer(QStringLiteral("/9.x/glass/png"), FakeAnswer::text(200, solidPng(Qt::red), "image/png"));
    AvatarView view(loader, settings, 42);
    view.resize(42, 42);
    // The view has to be visible, since a hidden one skips the fade.
    view.show();
    QSignalSpy loaded(&view, &AvatarView::loaded);
    view.setCustomer(QStringLiteral("Ada"), std::nullopt, QStringLiteral("cus_a"));
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_TRUE(view.image());
    EXPECT_TRUE(view.fading());
    // Read straight after the signal, while the fade has barely begun.
    EXPECT_LT(view.imageOpacity(), 1);
    const QColor hue = Palette::accountHues().at(AvatarLook::hueIndex("Ada")).top.at(Scheme::light);
    const QImage start = renderWidget(QStringLiteral("avatar-fade-start"), view, Scheme::light);
    EXPECT_FALSE(near(probe(start, {21, 21}), QColor(Qt::red), 40)) << "the initials still show through";
    // Waits for the fade's end itself and not for a set time, so the test doesn't depend on how
    // long the fade takes.
    ASSERT_TRUE(waitFor([&] { return !view.fading(); }));
    EXPECT_EQ(view.imageOpacity(), 1);
    const QImage end = renderWidget(QStringLiteral("avatar-fade-end"), view, Scheme::light);
    EXPECT_TRUE(near(probe(end, {21, 21}), QColor(Qt::red), 10));
    // Off the centre, where the initials' fill used to show, the hue is gone as well: the picture
    // covers it and isn't merely drawn in the middle.
    EXPECT_FALSE(near(probe(end, {8, 21}), hue, 40));

    // Hidden halfway, the fade ends at once.
    settings.setAvatarStyle(AvatarStyle::lorelei);
    server.setAnswer(QStringLiteral("/9.x/lorelei/png"), FakeAnswer::text(200, solidPng(Qt::blue), "image/png"));
    // The spy already holds Ada's signal, but wait() returns for a new one, so this is the lorelei
    // picture.
    ASSERT_TRUE(loaded.wait(5000));
    // The fade has to be running at this point, or hiding the view below would have nothing to
    // end.
    ASSERT_TRUE(view.fading());
    view.hide();
    EXPECT_FALSE(view.fading());
    EXPECT_EQ(view.imageOpacity(), 1);

    // A picture loaded while hidden shows whole.
    view.setCustomer(QStringLiteral("Bob"), std::nullopt, QStringLiteral("cus_b"));
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_FALSE(view.fading());
    EXPECT_EQ(view.imageOpacity(), 1);
}

} // namespace
} // namespace zephlow::test
