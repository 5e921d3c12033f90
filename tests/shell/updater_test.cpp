// Update checks against a local feed.
#include "shell/desktop/updater.h"

#include "panel/links.h"
#include "panel/open_failure.h"
#include "store/settings.h"
#include "ui/appearance.h"
#include "support/coro_wait.h"
#include "support/fake_boot_clock.h"
#include "support/fake_http_server.h"

#include "../ui/render_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Drives Updater against a local HTTP server with appcasts built by appcast(), which does not
// escape its strings, so they must hold no & or <. The fixture's parts() wires an updater to that
// server, to settings in a temporary folder and to two clocks that only the test moves. Answers go
// to the `show` callback, which fills `shown`, or, where a test sets it to null, to the updater's
// own dialogs, which are found among the top-level windows. The last check and the skipped version
// live in the settings, so a second Updater on the same ones stands for a restart. The link opener
// is shared by the whole process, so tests that replace it put it back.
QByteArray appcast(const QList<std::pair<QString, QString>> &items)
{
    QByteArray xml = R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";
    for (const auto &[version, link] : items)
        xml += "<item><title>Zephlow " + version.toUtf8() + "</title><sparkle:shortVersionString>" + version.toUtf8()
            + "</sparkle:shortVersionString><link>" + link.toUtf8() + "</link></item>";
    return xml + "</channel></rss>";
}

TEST(Updater, VersionsCompareNumberByNumber)
{
    struct Row {
        const char *a;
        const char *b;
        // Exactly 1, 0 or -1, as the result is compared for equality and not by sign.
        int order;
    };
    // Parts are compared as numbers, so 1.10 is above 1.9 because 10 is above 9, though as text it
    // would sort below. A missing part counts as 0, which makes 1.4 equal to 1.4.0. The first
    // difference decides: 2 is above 1.99.
    for (const Row &row : {Row{"1.10", "1.9", 1}, Row{"1.4", "1.4.0", 0}, Row{"0.1.0", "0.2", -1}, Row{"2", "1.99", 1}})
        EXPECT_EQ(Updater::compareVersions(row.a, row.b), row.order) << row.a << " " << row.b;
}

TEST(Updater, NewestReleaseWithAWebPage)
{
    // The newest release stands in the middle, so taking the first or the last item would fail,
    // and so would comparing versions as text, which picks 1.9.
    EXPECT_EQ(Updater::newest(appcast({{"1.2", "https://zephlow.example/1.2"}, {"1.10", "https://zephlow.example/1.10"},
                                       {"1.9", "https://zephlow.example/1.9"}})),
              (Release{"1.10", QUrl("https://zephlow.example/1.10")}));
    // A page that is no web page is never offered.
    EXPECT_EQ(Updater::newest(appcast({{"9.0", "file:///etc/passwd"}, {"1.0", "https://zephlow.example/1.0"}})),
              (Release{"1.0", QUrl("https://zephlow.example/1.0")}));
    // The enclosure names version and address when the item does not.
    EXPECT_EQ(Updater::newest(R"(<rss xmlns:sparkle="s"><channel><item><enclosure url="https://zephlow.example/z.tar.gz" sparkle:version="2.0"/></item></channel></rss>)"),
              (Release{"2.0", QUrl("https://zephlow.example/z.tar.gz")}));
    // A cut-off feed or a page that is no appcast reads as nothing at all;
    // an appcast without releases reads as no release.
    EXPECT_EQ(Updater::newest("<rss><channel><item>"), std::nullopt);
    // Well-formed, and it even holds an rss element, but not as the root, so it does not count as
    // a feed.
    EXPECT_EQ(Updater::newest("<html><body><rss/></body></html>"), std::nullopt);
    EXPECT_EQ(Updater::newest(""), std::nullopt);
    // Two layers with different meanings: the outer one is empty when the feed could not be read,
    // the inner one when it was read and lists no release. The first is a failed check, the second
    // means there is nothing newer.
    const std::optional<std::optional<Release>> empty = Updater::newest(appcast({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, std::nullopt);
}

class UpdaterTest : public ::testing::Test {
protected:
    // The running version is 1.4, so 1.5 is an offer and 1.4 is not. A feed of nullopt means none
    // is configured, which is not the same as an empty string. The result points into the fixture,
    // so an Updater made from it must not outlive the test; they are all locals of the test
    // bodies.
    Updater::Parts parts(std::optional<QString> feed)
    {
        Updater::Parts p;
        p.feed = std::move(feed);
        p.version = "1.4";
        p.network = &network;
        // Takes the place of the dialogs. Tests of the real ones set this to null after calling
        // parts().
        p.show = [this](const UpdateAnswer &answer, bool user) { shown.append({answer, user}); };
        p.settings = settings;
        p.clock = [this] { return now; };
        p.bootClock = &boot;
        return p;
    }

    // Time goes by, on the wall and on the boot-time clock alike.
    void pass(std::chrono::minutes time)
    {
        // The wall clock moves first: a check that the boot-time clock sets off reads `now`, and
        // must find the new time there and not the old one.
        now = now.addSecs(std::chrono::seconds(time).count());
        boot.advance(time);
    }

    // Makes the server offer one release whose page address ends in its version, so a test can
    // tell from the address which release it was given.
    void feed(const QString &version)
    {
        server.setAnswer("/appcast.xml",
            FakeAnswer::text(
                200, appcast({{version, "https://zephlow.example/" + version}}), "application/rss+xml"));
    }

    FakeHttpServer server;
    QNetworkAccessManager network;
    // One entry for each answer the updater reported. The bool says whether the user asked for it;
    // a scheduled check reports false.
    QList<std::pair<UpdateAnswer, bool>> shown;
    // Must stay above `settings`, whose file path is taken from it: members are set up in the
    // order they are declared.
    QTemporaryDir dir;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(dir.filePath("settings.json"));
    // A fixed start, so that sums over hours and days do not depend on when the tests run.
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    FakeBootClock boot;
};

// The visible offers of a newer release.
QList<QDialog *> offers()
{
    // A closed dialog may still be waiting for its deletion, and a test body does not go back to
    // the main event loop that would carry it out. Doing it here means a dialog that was put away
    // is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QDialog *> found;
    // An offer is known by its skip button, so a message box from a failed check is not taken for
    // one.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget);
            dialog && dialog->isVisible() && dialog->findChild<QPushButton *>("skipThisVersion"))
            found.append(dialog);
    return found;
}

TEST_F(UpdaterTest, WithoutAFeedOrInTheDemoNothingIsChecked)
{
    // The test build names no feed.
    Updater none(parts(std::nullopt));
    // Without a feed both start() and check() must come back without a request. The check is
    // waited for, so nothing is left under way when the requests are counted.
    EXPECT_FALSE(none.available());
    none.start();
    blockOn(none.check(true));
    // The demo gets a working feed address, so only the flag can be what keeps it from asking.
    Updater::Parts demoParts = parts(server.url("/appcast.xml").toString());
    demoParts.demo = true;
    Updater demo(demoParts);
    EXPECT_FALSE(demo.available());
    blockOn(demo.check(true));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(UpdaterTest, ANewerReleaseIsOfferedAndTheUserHearsWhenThereIsNone)
{
    server.setAnswer("/appcast.xml", FakeAnswer::text(200, appcast({{"1.4", "https://zephlow.example/1.4"}}),
                                                      "application/rss+xml"));
    Updater updater(parts(server.url("/appcast.xml").toString()));
    ASSERT_TRUE(updater.available());
    // No check is on record yet, so starting makes one at once.
    updater.start();
    ASSERT_TRUE(server.waitForRequests(1));
    // The request reaching the server is not yet the end of the check. Until it is over, another
    // check() would join it instead of reading the feed again.
    ASSERT_TRUE(waitFor([&] { return !updater.checking(); }));
    EXPECT_TRUE(updater.started());
    blockOn(updater.check(false));
    EXPECT_TRUE(shown.isEmpty()) << "the same version is not offered";
    blockOn(updater.check(true));
    ASSERT_EQ(shown.size(), 1);
    // An answer with neither a newer release nor a failure means the program is up to date. Only a
    // user who asked is told so; the two checks before this said nothing.
    EXPECT_EQ(shown[0], (std::pair<UpdateAnswer, bool>{UpdateAnswer{}, true}));

    server.setAnswer("/appcast.xml", FakeAnswer::text(200, appcast({{"1.5", "https://zephlow.example/1.5"}}),
                                                      "application/rss+xml"));
    // Not asked for by the user, yet reported, because this time there is something newer.
    blockOn(updater.check(false));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].first.newer, (Release{"1.5", QUrl("https://zephlow.example/1.5")}));
}

TEST_F(UpdaterTest, AnEmptyFeedStillCountsAsPresent)
{
    // An empty QString is a feed that was given but leads nowhere. The updater stays available,
    // and its check ends in a failure without any request going out.
    Updater updater(parts(QString()));
    EXPECT_TRUE(updater.available());
    blockOn(updater.check(true));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].first.failure) << "its check fails, and says so";
    EXPECT_EQ(server.requestCount(), 0);
}

// Release hosting answers with redirects; anything but a 2xx appcast is a
// failed check, which the user hears of in words and a daily check keeps quiet.
TEST_F(UpdaterTest, RedirectsAreFollowedAndFailuresAreSaidInWords)
{
    // Hides the fixture's feed() in this test. It holds a good appcast that is served as it is,
    // reached by a redirect, and cut in half for the truncated case.
    const QByteArray feed = appcast({{"1.5", "https://zephlow.example/1.5"}});
    server.setAnswer("/feed.xml", FakeAnswer::text(200, feed, "application/rss+xml"));
    server.setAnswer("/page.html", FakeAnswer::text(200, "<!DOCTYPE html><html><body>Releases</body></html>", "text/html"));
    const auto redirect = [&](const QString &to) {
        return FakeAnswer::text(302, "").withHeader("Location", server.url(to).toEncoded());
    };
    struct Case {
        const char *name;
        FakeAnswer answer;
        // The words the user is to read; nullopt where the check works and 1.5 must be offered.
        std::optional<QString> failure;
    };
    // Redirects within the local server are followed, and what counts is the page at the end. The
    // one to plain HTTP on another host is not followed, so its own status, 302, becomes the
    // failure.
    const Case cases[] = {
        {"302 to the appcast", redirect("/feed.xml"), std::nullopt},
        {"302 to a web page", redirect("/page.html"), "The update feed couldn't be read. Try again later."},
        {"404", FakeAnswer::text(404, "Not Found"), "The update feed returned HTTP 404. Try again later."},
        {"truncated", FakeAnswer::text(200, feed.left(feed.size() / 2), "application/rss+xml"),
         "The update feed couldn't be read. Try again later."},
        {"302 to plain HTTP elsewhere", FakeAnswer::text(302, "").withHeader("Location", "http://192.0.2.1/feed.xml"),
         "The update feed returned HTTP 302. Try again later."},
        {"500", FakeAnswer::text(500, "down"), "The update feed returned HTTP 500. Try again later."},
    };
    Updater updater(parts(server.url("/appcast.xml").toString()));
    for (const Case &c : cases) {
        server.setAnswer("/appcast.xml", c.answer);
        shown.clear();
        blockOn(updater.check(false));
        if (c.failure) {
            EXPECT_TRUE(shown.isEmpty()) << c.name << ": a daily check fails quietly";
        }
        blockOn(updater.check(true));
        // Two checks ran since the list was cleared. A failure is reported for the user's check
        // only, which makes 1; a release is offered by both, which makes 2.
        ASSERT_EQ(shown.size(), c.failure ? 1 : 2) << c.name;
        EXPECT_EQ(shown.last().first.failure, c.failure) << c.name;
        // The last answer belongs to the second check, the user's own.
        EXPECT_TRUE(shown.last().second) << c.name;
        if (!c.failure) {
            EXPECT_EQ(shown.last().first.newer, (Release{"1.5", QUrl("https://zephlow.example/1.5")})) << c.name;
        }
    }
}

// An endless or trickling feed ends at the size cap or the deadline; the
// checker is free again for the next check.
TEST_F(UpdaterTest, AnswersFromTheFeedAreBounded)
{
    Updater::Parts p = parts(server.url("/appcast.xml").toString());
    // 64 << 10 is 65,536 bytes, and divided by 1,048,576 that gives the 0.0625 MB in the message.
    p.limits.maxBytes = 64 << 10;
    // Covers the whole answer and not only a silence. The trickling feed below keeps sending at
    // steps of 100 ms, so a limit on the gaps alone would not end it.
    p.limits.deadline = std::chrono::milliseconds(400);
    Updater updater(p);
    FakeAnswer endless = FakeAnswer::text(200, QByteArray(4096, 'x'), "application/rss+xml");
    endless.endless = true;
    FakeAnswer trickle = FakeAnswer::text(200, appcast({{"1.5", "https://zephlow.example/1.5"}}), "application/rss+xml");
    trickle.trickle = std::chrono::milliseconds(100);
    // 1 << 20 is 1,048,576 bytes, 16 times the cap. Unlike the endless answer this one has an end,
    // but reading must stop long before it.
    FakeAnswer huge = FakeAnswer::text(200, QByteArray(1 << 20, 'x'), "application/rss+xml");
    struct Case {
        const char *name;
        FakeAnswer answer;
        QString failure;
    };
    const Case cases[] = {
        {"endless", endless, "The update feed was larger than 0.0625 MB. Zephlow stopped reading it."},
        {"too large", huge, "The update feed was larger than 0.0625 MB. Zephlow stopped reading it."},
        {"trickle", trickle, "The update feed took too long to answer. Try again later."},
    };
    for (const Case &c : cases) {
        server.setAnswer("/appcast.xml", c.answer);
        shown.clear();
        blockOn(updater.check(true));
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_EQ(shown[0].first.failure, c.failure) << c.name;
        // A check still marked as running would swallow the next case, whose check would wait for
        // this one's answer.
        EXPECT_FALSE(updater.checking()) << c.name;
    }
}

TEST_F(UpdaterTest, AClickDuringADailyCheckWaitsForItsAnswer)
{
    // The delay of 200 ms keeps the first check open long enough for the user's check to fall into
    // it.
    server.setAnswer("/appcast.xml",
                     FakeAnswer::text(200, appcast({{"1.4", "https://zephlow.example/1.4"}}), "application/rss+xml")
                         .after(std::chrono::milliseconds(200)));
    Updater updater(parts(server.url("/appcast.xml").toString()));
    updater.start();
    // Has to hold before the click, or the test would merely run two checks one after the other.
    ASSERT_TRUE(updater.checking());
    blockOn(updater.check(true));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], (std::pair<UpdateAnswer, bool>{UpdateAnswer{}, true})) << "the daily check's answer, told to the user";
    // One request and one answer: the user's check made no request of its own but took over the
    // running one, which also turned a silent result into a reported one.
    EXPECT_EQ(server.requestCount(), 1);
}

// The program's own dialog says why a check failed and comes to the front.
TEST_F(UpdaterTest, TheDialogOfAUsersCheckSaysWhatFailedAndComesForward)
{
    server.setAnswer("/appcast.xml", FakeAnswer::text(404, "Not Found"));
    Updater::Parts p = parts(server.url("/appcast.xml").toString());
    // With no callback the updater shows its own windows, which is what this test looks at.
    p.show = nullptr;
    Updater updater(p);
    blockOn(updater.check(true));
    QMessageBox *box = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QMessageBox *>(widget); found && found->isVisible())
            box = found;
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Zephlow couldn't check for updates.");
    EXPECT_EQ(box->informativeText(), "The update feed returned HTTP 404. Try again later.");
    // Becoming the active window is settled by events, so it has to be waited for.
    EXPECT_TRUE(waitFor([&] { return box->isActiveWindow(); }));
    // Top-level windows outlive the test body, and later tests search among them.
    box->close();
}

// The offer's button: a browser that took the page puts the offer away;
// with none, the offer comes back saying so, with the address to copy.
TEST_F(UpdaterTest, TheOffersButtonSaysWhenNoBrowserOpened)
{
    // Holds an escaped character on purpose: the address must reach the browser, and the text
    // offered for copying, still escaped and otherwise unchanged.
    const QString page = QStringLiteral("https://zephlow.example/releases/1.5?from=%C3%A9");
    server.setAnswer("/appcast.xml", FakeAnswer::text(200, appcast({{"1.5", page}}), "application/rss+xml"));
    Links &links = Links::shared();
    const auto savedOpen = links.open;
    // Puts the opener back however the test ends, a failed ASSERT included. The pointer is there
    // only to be non-null, as a unique_ptr does not run its deleter for null; the deleter ignores
    // it.
    const std::unique_ptr<void, std::function<void(void *)>> restore(&links, [&](void *) { links.open = savedOpen; });
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "a browser" : "no browser");
        QStringList asked;
        // Stands in for the browser. It reports its result before returning, so the dialog's
        // reaction can be checked right after the click.
        links.open = [&](const QUrl &url, Links::Done done) {
            asked << url.toString(QUrl::FullyEncoded);
            done(browser);
        };
        Updater::Parts p = parts(server.url("/appcast.xml").toString());
        p.show = nullptr;
        Updater updater(p);
        blockOn(updater.check(true));
        // Turns null when the dialog is deleted, which the browser case uses as its proof and
        // which a plain pointer could not show.
        QPointer<QDialog> offer;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<QDialog *>(widget); found && found->isVisible())
                offer = found;
        ASSERT_TRUE(offer);
        auto *open = offer->findChild<QPushButton *>(QStringLiteral("openReleasePage"));
        auto *failure = offer->findChild<OpenFailure *>();
        ASSERT_TRUE(open && failure);
        // Asks whether the report would show inside the offer, so it tests the report's own state
        // and not the window's.
        EXPECT_FALSE(failure->isVisibleTo(offer));
        open->click();
        EXPECT_EQ(asked, QStringList{page});
        if (browser) {
            // Closing deletes the dialog only later, so each try carries out pending deletions
            // before it looks.
            EXPECT_TRUE(waitFor([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return offer.isNull();
            }));
            continue;
        }
        // Checked again, since the click could have closed and deleted it.
        ASSERT_TRUE(offer);
        EXPECT_TRUE(offer->isVisible());
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->label()->text(), "Zephlow couldn't open a browser. Copy this address into one:");
        EXPECT_EQ(failure->address()->toPlainText(), page);
        save(offer->grab().toImage(), QStringLiteral("updater-offer-no-browser"), Scheme::light);
        offer->close();
    }
}

// The offer is drawn in the desktop's palette: its report of a browser that
// did not open reads in it whatever scheme the panel follows.
TEST_F(UpdaterTest, TheOffersReportReadsInTheDialogsOwnColours)
{
    feed("1.5");
    Links &links = Links::shared();
    const auto savedOpen = links.open;
    const QPalette savedPalette = QApplication::palette();
    // Three settings of the whole process are changed here: the opener, the scheme override and
    // the palette. All are put back together, even after a failed ASSERT.
    const std::unique_ptr<void, std::function<void(void *)>> restore(&links, [&](void *) {
        links.open = savedOpen;
        Appearance::instance().setOverride(std::nullopt);
        QApplication::setPalette(savedPalette);
    });
    links.open = [](const QUrl &, Links::Done done) { done(false); };
    struct Case {
        Scheme panel;
        Scheme desktop;
    };
    // All four pairs of panel and desktop scheme. The mixed ones matter most: text coloured for
    // the panel's scheme would be light on light or dark on dark there.
    for (const Case c : {Case{Scheme::light, Scheme::light}, Case{Scheme::dark, Scheme::light},
             Case{Scheme::light, Scheme::dark}, Case{Scheme::dark, Scheme::dark}}) {
        const QString name = QString("updater-offer-no-browser-panel-%1-desktop")
                                 .arg(c.panel == Scheme::dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString() + (c.desktop == Scheme::dark ? " dark" : " light"));
        Appearance::instance().setOverride(c.panel);
        // Qt works out the other colours from this single one, so a dark grey gives a dark window
        // with light text.
        const QPalette dark(QColor(0x2b, 0x2b, 0x2b));
        QApplication::setPalette(c.desktop == Scheme::dark ? dark : savedPalette);
        Updater::Parts p = parts(server.url("/appcast.xml").toString());
        p.show = nullptr;
        Updater updater(p);
        blockOn(updater.check(true));
        // Exactly one, because each round waits at its end until its offer is gone.
        ASSERT_EQ(offers().size(), 1);
        QDialog *offer = offers()[0];
        offer->findChild<QPushButton *>("openReleasePage")->click();
        auto *failure = offer->findChild<OpenFailure *>();
        ASSERT_TRUE(failure && failure->isVisible());
        // The desktop's palette may also change while the offer is open.
        if (c.desktop == Scheme::dark && c.panel == Scheme::dark) {
            // There and back again, so the report gets two palette changes while it is open and
            // must end up readable in the dark one.
            QApplication::setPalette(savedPalette);
            QApplication::setPalette(dark);
        }
        const QColor window = offer->palette().color(QPalette::Window);
        const QColor text = failure->address()->palette().color(QPalette::Text);
        // Lightness runs from 0 to 1. The dark window, 0x2b of 0xff, is at about 0.17, so its text
        // must be above 0.67.
        EXPECT_GT(std::abs(window.lightnessF() - text.lightnessF()), 0.5)
            << qPrintable(window.name()) << " " << qPrintable(text.name());
        save(offer->grab().toImage(), name, c.desktop);
        offer->close();
        EXPECT_TRUE(waitFor([&] { return offers().isEmpty(); }));
    }
}

// Starts, autostart among them, read the feed only once the last check is a
// day old; a program left running checks every day, its wait counting on
// through a suspend.
TEST_F(UpdaterTest, ScheduledChecksComeAtMostOnceADayAcrossStarts)
{
    using namespace std::chrono_literals;
    // The same version as the running one, so no offer gets in the way and only requests are
    // counted.
    feed("1.4");
    const QString url = server.url("/appcast.xml").toString();
    {
        // Ends with the block, as when the program quits. What the second one knows of this check
        // comes from the settings.
        Updater first(parts(url));
        first.start();
        ASSERT_TRUE(server.waitForRequests(1));
        ASSERT_TRUE(waitFor([&] { return !first.checking(); }));
    }
    pass(2h);
    Updater second(parts(url));
    second.start();
    EXPECT_TRUE(second.started());
    // Real time, not the test's clock: a request sent by mistake gets the chance to arrive before
    // the count is read.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 1) << "a start within a day of the last check reads nothing";
    // 2 h and 21 h 59 min make 23 h 59 min since the check, one minute short of a day. The next
    // minute completes it.
    pass(21h + 59min);
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 1);
    pass(1min);
    EXPECT_TRUE(server.waitForRequests(2)) << "a day after the last check";
    ASSERT_TRUE(waitFor([&] { return !second.checking(); }));
    // The wall clock stands still while the boot-time clock runs on: a
    // suspend through the day still ends in a check.
    boot.advance(24h);
    // Only the boot-time clock has moved since the second check, so the alarm must go by that one;
    // by the wall clock no time has passed.
    EXPECT_TRUE(server.waitForRequests(3)) << "and every day after";
    ASSERT_TRUE(waitFor([&] { return !second.checking(); }));
    EXPECT_EQ(boot.alarmsSet(), 1);
}

// A user's check counts as the day's: the scheduled one comes a day after
// it. A last check dated in the future, by a clock set back since, counts as
// none.
TEST_F(UpdaterTest, TheNextScheduledCheckCountsFromTheLastCheckOfAnyKind)
{
    using namespace std::chrono_literals;
    feed("1.4");
    const QString url = server.url("/appcast.xml").toString();
    Updater updater(parts(url));
    updater.start();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(waitFor([&] { return !updater.checking(); }));
    pass(12h);
    // Twelve hours after the first check. It reads the feed at once, because the daily limit holds
    // for scheduled checks and not for the user's.
    blockOn(updater.check(true));
    EXPECT_EQ(server.requestCount(), 2);
    // Now 35 hours after the first check but 23 after the user's. Counted from the first, a check
    // would have come at 24 hours and the count would be 3. One hour more makes a full day since
    // the user's.
    pass(23h);
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 2) << "a day after the user's check, not after the first";
    pass(1h);
    EXPECT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(waitFor([&] { return !updater.checking(); }));

    // Taken at its word, this date would put off the next check for more than a year. The
    // restarted updater has to check at once instead.
    settings->setValue(SettingKeys::lastUpdateCheck, std::optional<QDateTime>(now.addYears(1)));
    Updater restarted(parts(url));
    restarted.start();
    EXPECT_TRUE(server.waitForRequests(4)) << "a check dated next year";
    EXPECT_TRUE(waitFor([&] { return !restarted.checking(); }));
}

// A skipped release comes back only when the user asks, or as a newer one.
TEST_F(UpdaterTest, ASkippedReleaseIsOfferedOnlyOnTheUsersCheckOrWhenANewerOneComes)
{
    struct Case {
        const char *feed;
        // Whether the check is the user's own, which shows a skipped release all the same.
        bool user;
        bool offered;
    };
    // The skip goes by version and not by text: 1.5.0 equals the skipped 1.5 and stays quiet,
    // while 1.5.1 is newer and is offered.
    const Case cases[] = {
        {"1.5", false, false},
        {"1.5", true, true},
        {"1.5.0", false, false},
        {"1.5.1", false, true},
        {"1.6", false, true},
    };
    settings->setValue(SettingKeys::skippedVersion, std::optional<QString>("1.5"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.feed) + (c.user ? ", the user's check" : ", a scheduled check"));
        feed(c.feed);
        shown.clear();
        // Each on its own start: the skip is kept in the settings.
        Updater updater(parts(server.url("/appcast.xml").toString()));
        blockOn(updater.check(c.user));
        // Either one answer or none: a skipped release on a scheduled check is passed over without
        // a word.
        ASSERT_EQ(shown.size(), c.offered ? 1 : 0);
        if (c.offered) {
            EXPECT_EQ(shown[0].first.newer,
                (Release{c.feed, QUrl(QString("https://zephlow.example/") + c.feed)}));
        }
        EXPECT_EQ(updater.skipped(), "1.5") << "a check never undoes the skip";
    }
}

// The offer's buttons, by mouse and by keys: Return opens the release page
// as the focus starts there, Escape reminds later, Tab reaches the others.
TEST_F(UpdaterTest, TheOffersButtonsByClickAndByKeys)
{
    feed("1.5");
    Links &links = Links::shared();
    const auto savedOpen = links.open;
    const std::unique_ptr<void, std::function<void(void *)>> restore(&links, [&](void *) { links.open = savedOpen; });
    QStringList opened;
    links.open = [&](const QUrl &url, Links::Done done) {
        // Kept so the test can tell that only the open outcome reached the browser. The browser
        // reports success, which makes the offer go away.
        opened << url.toString();
        done(true);
    };
    // `later` is the outcome that leaves no trace: no page opened and no version skipped.
    enum class Outcome { open, skip, later };
    struct Case {
        const char *name;
        // A button clicked; else Tab to it (none: stay) and a key.
        const char *click;
        const char *tabTo;
        // Used only when `click` is null; the rows that click carry Key_unknown.
        Qt::Key key;
        Outcome outcome;
    };
    const Case cases[] = {
        {"click Skip This Version", "skipThisVersion", nullptr, Qt::Key_unknown, Outcome::skip},
        {"click Remind Me Later", "remindMeLater", nullptr, Qt::Key_unknown, Outcome::later},
        {"click Open Release Page", "openReleasePage", nullptr, Qt::Key_unknown, Outcome::open},
        {"Return", nullptr, nullptr, Qt::Key_Return, Outcome::open},
        {"Escape", nullptr, nullptr, Qt::Key_Escape, Outcome::later},
        {"Tab to Skip This Version, Return", nullptr, "skipThisVersion", Qt::Key_Return, Outcome::skip},
        {"Tab to Remind Me Later, Space", nullptr, "remindMeLater", Qt::Key_Space, Outcome::later},
        {"Tab round to Open Release Page, Return", nullptr, "openReleasePage", Qt::Key_Return, Outcome::open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back the skip left by an earlier row, as the settings are shared by all of them
        // and each starts without one.
        settings->setValue(SettingKeys::skippedVersion, std::optional<QString>());
        opened.clear();
        Updater::Parts p = parts(server.url("/appcast.xml").toString());
        p.show = nullptr;
        Updater updater(p);
        blockOn(updater.check(true));
        const QList<QDialog *> shownOffers = offers();
        ASSERT_EQ(shownOffers.size(), 1);
        QPointer<QDialog> offer = shownOffers[0];
        // Qt has no focus widget while none of the program's windows is active, so the focus can
        // be checked and keys sent only after this.
        ASSERT_TRUE(waitFor([&] { return offer->isActiveWindow(); }));
        auto *open = offer->findChild<QPushButton *>("openReleasePage");
        ASSERT_TRUE(open);
        EXPECT_EQ(QApplication::focusWidget(), open) << "Return must never skip";
        if (c.click) {
            offer->findChild<QPushButton *>(c.click)->click();
        } else {
            // The first Tab is pressed before looking, because the row that goes round to Open
            // Release Page starts on that very button and would otherwise stop without moving.
            if (c.tabTo) {
                // Away and round, whatever the desktop's button order.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // The limit of four more keeps a button that Tab cannot reach from looping for
                // ever; the check after the loop then names the failure.
                for (int i = 0; i < 4 && QApplication::focusWidget()->objectName() != c.tabTo; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget()->objectName(), c.tabTo);
            }
            QTest::keyClick(QApplication::focusWidget(), c.key);
        }
        EXPECT_TRUE(waitFor([&] { return offers().isEmpty(); })) << "every button puts the offer away";
        EXPECT_EQ(opened,
            c.outcome == Outcome::open ? QStringList{"https://zephlow.example/1.5"} : QStringList{});
        // Only the skip outcome may leave a version behind. Opening the page and putting it off
        // both leave the setting empty.
        EXPECT_EQ(updater.skipped(),
            c.outcome == Outcome::skip ? std::optional<QString>("1.5") : std::nullopt);
    }
}

// "Remind Me Later" puts the offer away until the next scheduled check, a
// day on, also across a restart; an offer left open gives way to the next.
TEST_F(UpdaterTest, RemindMeLaterOffersItAgainAtTheNextScheduledCheck)
{
    using namespace std::chrono_literals;
    feed("1.5");
    const QString url = server.url("/appcast.xml").toString();
    // Both updaters below are made from this one set, so the second finds the settings and clocks
    // as the first left them.
    Updater::Parts p = parts(url);
    p.show = nullptr;
    {
        Updater updater(p);
        updater.start();
        ASSERT_TRUE(waitFor([&] { return offers().size() == 1; }));
        offers()[0]->findChild<QPushButton *>("remindMeLater")->click();
        EXPECT_TRUE(waitFor([&] { return offers().isEmpty(); }));
    }
    pass(1h);
    Updater updater(p);
    updater.start();
    QTest::qWait(50);
    // The second start makes no check at all, as the last is an hour old, and so it has nothing to
    // offer. The request count shows the same.
    EXPECT_TRUE(offers().isEmpty()) << "not again on a start the same day";
    EXPECT_EQ(server.requestCount(), 1);
    // 1 h and 23 h complete the day since the first check.
    pass(23h);
    ASSERT_TRUE(waitFor([&] { return offers().size() == 1; })) << "again a day later";
    // Putting an offer off must not be stored as a skip, or it would not have come back.
    EXPECT_FALSE(updater.skipped());
    // Left open for a day, the offer is replaced, never stacked.
    ASSERT_TRUE(waitFor([&] { return !updater.checking(); }));
    pass(24h);
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(waitFor([&] { return !updater.checking(); }));
    // The check has ended by now, so its own offer is up. A count of one means the older window
    // was closed for it.
    EXPECT_EQ(offers().size(), 1);
    offers()[0]->close();
    EXPECT_TRUE(waitFor([&] { return offers().isEmpty(); }));
}

// Skipped in the offer of a scheduled check: no offer on the next days'
// checks, and again on the user's own.
TEST_F(UpdaterTest, SkipThisVersionHoldsForScheduledChecksButNotTheUsers)
{
    using namespace std::chrono_literals;
    feed("1.5");
    Updater::Parts p = parts(server.url("/appcast.xml").toString());
    p.show = nullptr;
    Updater updater(p);
    updater.start();
    ASSERT_TRUE(waitFor([&] { return offers().size() == 1; }));
    offers()[0]->findChild<QPushButton *>("skipThisVersion")->click();
    EXPECT_TRUE(waitFor([&] { return offers().isEmpty(); }));
    pass(24h);
    ASSERT_TRUE(server.waitForRequests(2));
    // The request only shows that the check began. Its answer must be dealt with before the lack
    // of an offer means anything.
    ASSERT_TRUE(waitFor([&] { return !updater.checking(); }));
    EXPECT_TRUE(offers().isEmpty());
    blockOn(updater.check(true));
    ASSERT_EQ(offers().size(), 1) << "the user's check shows it all the same";
    // Putting off an offer of a skipped release leaves the skip as it was, which the last check
    // confirms.
    offers()[0]->findChild<QPushButton *>("remindMeLater")->click();
    EXPECT_TRUE(waitFor([&] { return offers().isEmpty(); }));
    EXPECT_EQ(updater.skipped(), "1.5");
}

} // namespace
} // namespace zephlow::test
