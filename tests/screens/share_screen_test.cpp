// The share tab: which month it opens on and offers, what it says without a
// card, the exports into a Downloads folder of the test's own and the
// clipboard, and a video export that outlives its click or its tab.
#include "screens/share/share_screen.h"

#include "../ui/render_support.h"
#include "core/quitting.h"
#include "devmodes/demo.h"
#include "panel/open_failure.h"
#include "screen_fixture.h"
#include "screens/common/form_kit.h"
#include "screens/common/motion.h"
#include "screens/share/share_preview.h"
#include "ui/capped_scroll.h"
#include "share/card_export.h"
#include "share/share_canvas.h"
#include "share/share_store.h"
#include "support/failing_disk.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

QDateTime utc(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

qint64 secs(int y, int m, int d)
{
    return utc(y, m, d).toSecsSinceEpoch();
}

class ShareScreenTest : public test::ScreenTest {
protected:
    void SetUp() override
    {
        // The user's folders as the desktop names them, in a throwaway place.
        m_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        QDir().mkpath(dir.path() + QStringLiteral("/config"));
        QFile dirs(dir.path() + QStringLiteral("/config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads()) + "\"\n");
    }

    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_config); }

    QString downloads() const { return dir.path() + QStringLiteral("/Downloads"); }

    AccountEngine::Preview account(const QString &id = QStringLiteral("acct_a"), const QString &name = "Acme")
    {
        AccountEngine::Preview sample = preview(id, name);
        sample.mrr.insert(QStringLiteral("usd"), 10000);
        return sample;
    }

    // The real services but the file manager and the video writer.
    ShareExportServices services()
    {
        ShareExportServices s = ShareExportServices::standard();
        s.reveal = [this](const QString &path, std::function<void(bool)> done) {
            revealed << path;
            done(fileManager);
        };
        s.video = [this](ShareDesign design, ShareSize size, ShareData data, QString path) {
            videos << QStringLiteral("%1 %2 %3").arg(ShareDesigns::rawValue(design), ShareSizes::rawValue(size), path);
            Q_UNUSED(data);
            return fakeVideo(sleep.function(), videoError);
        };
        return s;
    }

    static QCoro::Task<std::optional<QString>> fakeVideo(Store::Sleep wait, std::optional<QString> error)
    {
        co_await wait(std::chrono::milliseconds(10));
        co_return error;
    }

    // Until the still export under way is done: it is made off the UI
    // thread, and reports on it.
    static void waitForStill(const ShareScreen &screen)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.working(); }, 120000));
    }

    // The block of Month, Design, Size and Name on card rows.
    static const QWidget *controls(const ShareScreen &screen)
    {
        return screen.designPicker()->parentWidget()->parentWidget();
    }

    // Lays out what the last events asked to move.
    static void relayout() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

    // The screens' tests look at everything at rest; these switch motion on.
    struct Moving {
        Moving() { SpringMotion::setReducedForTests(false); }
        ~Moving() { SpringMotion::setReducedForTests(true); }
    };

    QStringList revealed;
    // Whether a file manager shows what is revealed.
    bool fileManager = true;
    QStringList videos;
    std::optional<QString> videoError;

private:
    QByteArray m_config;
};

TEST(CardExportTest, FileNames)
{
    struct Case {
        ShareDesign design;
        ShareSize size;
        const char *name;
    };
    const Case cases[] = {
        {ShareDesign::chart, ShareSize::square, "Zephlow MRR March 2025 Chart 1x1"},
        {ShareDesign::breakdown, ShareSize::fiveFour, "Zephlow MRR March 2025 Breakdown 5x4"},
        {ShareDesign::dark, ShareSize::landscape, "Zephlow MRR March 2025 Dark 16x9"},
        {ShareDesign::dark, ShareSize::portrait, "Zephlow MRR March 2025 Dark 4x5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CardExport::fileBase(secs(2025, 3, 1), c.design, c.size), QString::fromLatin1(c.name));
}

TEST_F(ShareScreenTest, OpensOnTheStoredOrDefaultMonth)
{
    struct Case {
        const char *name;
        QDateTime now;
        std::optional<QDateTime> stored;
        qint64 shown;
    };
    const Case cases[] = {
        {"day 7 at 23:00: the previous month", utc(2025, 6, 7, 23), std::nullopt, secs(2025, 5, 1)},
        {"day 8: this month", utc(2025, 6, 8), std::nullopt, secs(2025, 6, 1)},
        {"the month the reminder stored", utc(2025, 6, 20), utc(2025, 5, 1), secs(2025, 5, 1)},
        {"a stored month no longer offered: the latest", utc(2025, 6, 20), utc(2025, 3, 1), secs(2025, 6, 1)},
    };
    for (const Case &c : cases) {
        now = c.now;
        settings->setValue(SettingKeys::shareMonth, c.stored);
        auto store = sampleStore({account()});
        ShareScreen screen(*store, services());
        EXPECT_EQ(screen.model().shownMonth, c.shown) << c.name;
        ASSERT_TRUE(screen.monthPicker()) << c.name;
        EXPECT_EQ(screen.model().monthTitles, (QStringList{"May", "June so far"})) << c.name;
        EXPECT_EQ(screen.monthPicker()->selected(), c.shown == secs(2025, 5, 1) ? 0 : 1) << c.name;
    }
}

TEST_F(ShareScreenTest, PickedMonthLivesOnlyWithTheTab)
{
    auto store = sampleStore({account()});
    {
        ShareScreen screen(*store, services());
        EXPECT_EQ(screen.model().shownMonth, secs(2025, 6, 1));
        screen.pickMonth(0);
        EXPECT_EQ(screen.model().shownMonth, secs(2025, 5, 1));
        EXPECT_TRUE(screen.model().data->points.size() == 31);
    }
    EXPECT_FALSE(settings->value(SettingKeys::shareMonth));
    ShareScreen again(*store, services());
    EXPECT_EQ(again.model().shownMonth, secs(2025, 6, 1));
}

TEST_F(ShareScreenTest, OneOfferedMonthIsPlainText)
{
    // Events only from the 1st of this month: last month has no card.
    now = utc(2025, 6, 10);
    auto store = sampleStore({account()}, 9);
    ShareScreen screen(*store, services());
    EXPECT_EQ(screen.model().months, (QList<qint64>{secs(2025, 6, 1)}));
    EXPECT_FALSE(screen.monthPicker());
    ASSERT_TRUE(screen.monthText());
    EXPECT_EQ(screen.monthText()->text(), QStringLiteral("June so far"));
    EXPECT_EQ(screen.monthText()->toolTip(),
        QStringLiteral("Earlier months appear once Zephlow has seen a whole month of MRR."));
}

TEST_F(ShareScreenTest, MessagesInsteadOfACard)
{
    auto loading = sampleStore({});
    ShareScreen waiting(*loading, services());
    EXPECT_EQ(waiting.messageLabel()->text(), QStringLiteral("Loading MRR from Stripe\u2026"));
    EXPECT_FALSE(waiting.monthPicker());
    EXPECT_FALSE(waiting.monthText());

    auto young = sampleStore({account()}, 0);
    ShareScreen early(*young, services());
    ASSERT_FALSE(early.model().data);
    EXPECT_EQ(early.messageLabel()->text(), QStringLiteral("Cards appear once Zephlow knows most of a month of MRR."));
    early.resize(400, 600);
    early.show();
    EXPECT_TRUE(early.messageLabel()->isVisible());
    EXPECT_FALSE(early.actions()->isVisible());
    EXPECT_FALSE(early.preview()->isVisible());
    EXPECT_TRUE(early.designPicker()->isVisible());
}

// The status line stands with 40 points of space above and below its text,
// in a tall panel and in one too short for everything, where the tab
// scrolls instead of taking the space away.
TEST_F(ShareScreenTest, TheStatusLineHasItsSpace)
{
    struct Row {
        const char *name;
        QList<AccountEngine::Preview> accounts;
        int height;
    };
    const Row rows[] = {
        {"loading, tall", {}, 600},
        {"loading, short", {}, 200},
        {"too early, tall", {account()}, 600},
        {"too early, short", {account()}, 200},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto store = sampleStore(row.accounts, 0);
        ShareScreen screen(*store, services());
        screen.resize(400, row.height);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        test::spin(3);
        const QLabel *label = screen.messageLabel();
        ASSERT_TRUE(label->isVisible());
        const QWidget *box = label->parentWidget();
        const QRect text = label->geometry();
        EXPECT_EQ(text.top(), 40) << "space above";
        EXPECT_EQ(box->height() - text.bottom() - 1, 40) << "space below";
        EXPECT_GE(text.height(), label->heightForWidth(text.width())) << "the text has its whole height";
        // As drawn: the ink of the line between the stack's top and the
        // controls, in the middle of the width (the row titles stand at the
        // leading edge). Glyphs stand a little inside their line.
        const QImage image = test::renderWidget(
            QStringLiteral("share-status-") + QString::fromLatin1(row.name).replace(u',', u'-').remove(u' '), screen,
            Scheme::dark);
        const QColor panel = Palette::panel().at(Scheme::dark);
        const qreal k = test::kRenderScale;
        // The control block, after the stack's spacing.
        const QWidget *controls = screen.designPicker()->parentWidget()->parentWidget();
        const int rowsAbove = controls->mapTo(&screen, QPoint()).y();
        std::optional<int> inkTop, inkBottom;
        for (int y = 0; y < int(rowsAbove * k); ++y)
            for (int x = int(120 * k); x < int(280 * k); ++x)
                if (!test::near(image.pixelColor(x, y), panel, 24)) {
                    inkTop = inkTop.value_or(y);
                    inkBottom = y;
                    break;
                }
        ASSERT_TRUE(inkTop && inkBottom);
        const qreal stackTop = ShareScreenStyle().paddingTop;
        EXPECT_NEAR(*inkTop / k - stackTop, 40, 4) << "space above, as drawn";
        EXPECT_NEAR(rowsAbove - ShareScreenStyle().spacing - *inkBottom / k, 40, 4) << "space below, as drawn";
    }
}

TEST_F(ShareScreenTest, ControlsFollowTheStoredChoices)
{
    settings->setValue(SettingKeys::shareSize, QStringLiteral("huge"));
    auto store = sampleStore({account("acct_a", "Acme"), account("acct_b", "Bolt")});
    ShareScreen screen(*store, services());
    screen.resize(400, 600);
    screen.show();
    EXPECT_EQ(screen.model().size, ShareSize::fiveFour);
    EXPECT_EQ(screen.sizePicker()->selected(), 1);
    EXPECT_EQ(screen.sizeHintLabel()->text(), QStringLiteral("LinkedIn and Facebook"));
    EXPECT_EQ(screen.designPicker()->selected(), 1);
    EXPECT_EQ(screen.nameEdit()->placeholderText(), QStringLiteral("Acme"));

    screen.pickSize(3);
    screen.pickDesign(2);
    EXPECT_EQ(settings->value(SettingKeys::shareSize), QStringLiteral("portrait"));
    EXPECT_EQ(settings->value(SettingKeys::shareDesign), QStringLiteral("dark"));
    EXPECT_EQ(screen.sizeHintLabel()->text(), QStringLiteral("LinkedIn and phones"));
    ASSERT_TRUE(screen.preview()->card());
    EXPECT_EQ(screen.preview()->card()->size, ShareSize::portrait);
    EXPECT_EQ(SharePreview::frameSize(ShareSize::portrait), QSizeF(216, 270));
    EXPECT_EQ(SharePreview::frameSize(ShareSize::landscape), QSizeF(368, 207));

    store->setSelection(QStringLiteral("acct_b"));
    test::spin();
    EXPECT_EQ(screen.nameEdit()->placeholderText(), QStringLiteral("Bolt"));
    // Typed as is; the card trims it.
    QTest::keyClicks(screen.nameEdit(), QStringLiteral("  "));
    EXPECT_EQ(settings->value(SettingKeys::shareName), QStringLiteral("  "));
    EXPECT_EQ(screen.model().data->name, QStringLiteral("Bolt"));
}

// The preview is the card's frame, W·s × H·s with s = min(270 / H, 368 / W),
// centred in the stack's width, and the controls stand the stack's spacing
// below it whatever its height.
TEST_F(ShareScreenTest, ThePreviewTakesItsCardsFrameAndTheControlsFollow)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.resize(400, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const struct {
        ShareSize size;
        QSizeF frame;
    } cases[] = {
        {ShareSize::fiveFour, {337.5, 270}},
        {ShareSize::landscape, {368, 207}},
        {ShareSize::square, {270, 270}},
        {ShareSize::portrait, {216, 270}},
    };
    const SharePreview *preview = screen.preview();
    std::optional<int> tallControls;
    for (const auto &c : cases) {
        SCOPED_TRACE(ShareSizes::rawValue(c.size).toStdString());
        screen.pickSize(int(ShareSizes::allCases().indexOf(c.size)));
        test::spin();
        EXPECT_FALSE(preview->animating()) << "at rest with less motion";
        const QRectF frame = preview->frame();
        EXPECT_EQ(frame.size(), c.frame);
        EXPECT_EQ(preview->width(), 400 - 2 * ShareScreenStyle().paddingX) << "the stack's width";
        EXPECT_DOUBLE_EQ(frame.center().x(), preview->width() / 2.0) << "centred";
        EXPECT_EQ(frame.top(), 0);
        EXPECT_EQ(preview->height(), int(std::ceil(c.frame.height()))) << "no more than the frame";
        const int controlsTop = controls(screen)->y();
        EXPECT_EQ(controlsTop, preview->geometry().bottom() + 1 + ShareScreenStyle().spacing);
        if (c.frame.height() == 270)
            tallControls = tallControls.value_or(controlsTop);
        else
            EXPECT_EQ(controlsTop, *tallControls - 63) << "a 16:9 card moves the controls up";
        test::renderWidget(QStringLiteral("share-size-") + ShareSizes::rawValue(c.size), screen, Scheme::light);
    }
}

// A change of size springs the frame and the widget's height with it, so
// that the controls move along; hidden or with less motion asked for, the
// frame takes its new size at once, and a design change never springs.
TEST_F(ShareScreenTest, ASizeChangeSpringsTheFrameAndTheControlsMoveWithIt)
{
    settings->setValue(SettingKeys::shareSize, QStringLiteral("landscape"));
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.resize(400, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const SharePreview *preview = screen.preview();
    const Moving moving;

    screen.pickSize(3);
    ASSERT_TRUE(preview->animating());
    QList<int> heights;
    while (preview->animating()) {
        relayout();
        const QSizeF frame = preview->frame().size();
        EXPECT_EQ(preview->height(), int(std::ceil(frame.height() - 1e-6))) << "the frame's height";
        EXPECT_EQ(controls(screen)->y(), preview->geometry().bottom() + 1 + ShareScreenStyle().spacing);
        if (heights.isEmpty() || heights.last() != preview->height())
            heights << preview->height();
        QTest::qWait(4);
    }
    relayout();
    EXPECT_EQ(preview->frame().size(), QSizeF(216, 270));
    EXPECT_EQ(preview->height(), 270);
    EXPECT_EQ(controls(screen)->y(), 270 + ShareScreenStyle().spacing + ShareScreenStyle().paddingTop);
    EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [](int h) { return h > 207 && h < 270; }))
        << "seen on its way";

    screen.pickDesign(2);
    EXPECT_FALSE(preview->animating()) << "a design change";

    // Leaving half way lands the frame at its end.
    screen.pickSize(0);
    ASSERT_TRUE(preview->animating());
    screen.hide();
    EXPECT_FALSE(preview->animating());
    EXPECT_EQ(preview->frame().size(), QSizeF(368, 207));
    screen.pickSize(2);
    EXPECT_FALSE(preview->animating()) << "hidden";
    EXPECT_EQ(preview->frame().size(), QSizeF(270, 270));

    screen.show();
    SpringMotion::setReducedForTests(true);
    screen.pickSize(0);
    EXPECT_FALSE(preview->animating()) << "less motion";
    relayout();
    EXPECT_EQ(preview->frame().size(), QSizeF(368, 207));
    EXPECT_EQ(controls(screen)->y(), 207 + ShareScreenStyle().spacing + ShareScreenStyle().paddingTop);
}

TEST_F(ShareScreenTest, ComingOnScreenClearsTheDot)
{
    auto store = sampleStore({account()});
    store->setShareDot(true);
    ShareScreen screen(*store, services());
    screen.show();
    EXPECT_FALSE(store->shareDot());
    EXPECT_FALSE(settings->shareDot());
}

TEST_F(ShareScreenTest, SaveWritesIntoDownloads)
{
    settings->setValue(SettingKeys::shareDesign, QStringLiteral("chart"));
    settings->setValue(SettingKeys::shareSize, QStringLiteral("square"));
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    ASSERT_FALSE(QFileInfo::exists(downloads()));

    screen.saveButton()->click();
    // Drawn and written off the UI thread, with the card of the click.
    EXPECT_TRUE(screen.working());
    EXPECT_EQ(screen.statusText(), QStringLiteral("Making the image\u2026"));
    for (PushButton *button : {screen.copyButton(), screen.saveButton(), screen.videoButton()})
        EXPECT_FALSE(button->active());
    screen.pickDesign(2);
    waitForStill(screen);
    const QString path = downloads() + QStringLiteral("/Zephlow MRR June 2025 Chart 1x1.png");
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(revealed, QStringList{path});
    EXPECT_EQ(screen.statusText(), QStringLiteral("Saved to Downloads."));
    EXPECT_EQ(stats->events.last(), QStringLiteral("share_card_exported action=save design=chart size=square"));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_EQ(reader.size(), QSize(3000, 3000));

    // Again: the one file is replaced, nothing is left beside it.
    screen.pickDesign(0);
    screen.saveButton()->click();
    waitForStill(screen);
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
}

// The quit does not wait for a card at low priority on a busy machine: the
// drawing is told to stop, and nothing half made reaches the disk.
TEST_F(ShareScreenTest, AQuitWhileTheImageIsMadeStopsItAndWritesNothing)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.saveButton()->click();
    ASSERT_TRUE(screen.working());
    Quitting::begin();
    EXPECT_TRUE(QDir(downloads()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(ShareScreenTest, StillImagesAre3000PixelsLong)
{
    auto store = sampleStore({account()});
    const ShareData data = *ShareStore::shareData(*store, secs(2025, 6, 1), test::kStoreNow);
    struct Case {
        ShareSize size;
        QSize pixels;
    };
    for (const Case &c : {Case{ShareSize::landscape, {3000, 1688}}, Case{ShareSize::fiveFour, {3000, 2400}},
             Case{ShareSize::square, {3000, 3000}}, Case{ShareSize::portrait, {2400, 3000}}}) {
        const QImage image = CardExport::stillImage(ShareDesign::breakdown, c.size, data);
        EXPECT_EQ(std::max(image.width(), image.height()), 3000);
        EXPECT_NEAR(image.width(), c.pixels.width(), 1);
        EXPECT_NEAR(image.height(), c.pixels.height(), 1);
        // Its physical size is the card's size in points.
        EXPECT_NEAR(image.width() / (image.dotsPerMeterX() * 0.0254) * 72, ShareSizes::width(c.size), 1);
    }
}

// The tab draws its preview first; a still saved or copied after it is whole
// to its last pixel, in every design and size, as a fresh one is.
TEST_F(ShareScreenTest, ACardSavedOrCopiedAfterItsPreviewIsWholeToItsEdges)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.resize(400, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    for (int design = 0; design < ShareDesigns::allCases().size(); ++design) {
        for (int size = 0; size < ShareSizes::allCases().size(); ++size) {
            ShareCanvas::dropKeptImages();
            screen.pickDesign(design);
            screen.pickSize(size);
            SCOPED_TRACE(screen.fileBase().toStdString());
            ASSERT_FALSE(screen.preview()->bitmap().isNull());

            screen.save();
            waitForStill(screen);
            ASSERT_EQ(screen.statusText(), QStringLiteral("Saved to Downloads."));
            test::expectWholeToEdges(QImage(downloads() + u'/' + screen.fileBase() + QStringLiteral(".png")), 0);

            screen.copy();
            waitForStill(screen);
            const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
            ASSERT_TRUE(copied);
            test::expectWholeToEdges(QImage::fromData(copied->data(QStringLiteral("image/png")), "png"), 0);
        }
    }
}

TEST_F(ShareScreenTest, FailedSaveSaysWhyAndShowsNothing)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    // A folder in the file's place cannot be replaced by it.
    ASSERT_TRUE(QDir().mkpath(downloads() + u'/' + screen.fileBase() + QStringLiteral(".png")));
    screen.saveButton()->click();
    waitForStill(screen);
    EXPECT_TRUE(screen.statusText().startsWith(QStringLiteral("Couldn't save: "))) << screen.statusText();
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_EQ(stats->events.last(), QStringLiteral("share_card_exported action=save design=breakdown size=fiveFour"));
}

TEST_F(ShareScreenTest, CopyPutsAPNGOnTheClipboard)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    EXPECT_EQ(screen.statusText(), QStringLiteral("Drawn on your computer. Your numbers never leave it."));
    screen.copyButton()->click();
    EXPECT_EQ(screen.statusText(), QStringLiteral("Making the image\u2026"));
    waitForStill(screen);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_FALSE(data->formats().isEmpty());
    EXPECT_EQ(data->formats().first(), QStringLiteral("image/png"));
    const QImage image = QImage::fromData(data->data(QStringLiteral("image/png")), "png");
    EXPECT_EQ(image.size(), QSize(3000, 2400));
    EXPECT_EQ(screen.statusText(), QStringLiteral("Copied. Paste it into your post."));
    EXPECT_EQ(stats->events.last(), QStringLiteral("share_card_exported action=copy design=breakdown size=fiveFour"));
}

TEST_F(ShareScreenTest, VideoRunsWithTheCardOfTheClick)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.resize(400, 600);
    screen.show();
    screen.videoButton()->click();
    const QString path = downloads() + QStringLiteral("/Zephlow MRR June 2025 Breakdown 5x4.mp4");
    EXPECT_EQ(videos, QStringList{QStringLiteral("breakdown fiveFour ") + path});
    EXPECT_TRUE(screen.working());
    EXPECT_EQ(screen.statusText(), QStringLiteral("Making the video\u2026"));
    EXPECT_TRUE(screen.spinner()->isVisible());
    for (PushButton *button : {screen.copyButton(), screen.saveButton(), screen.videoButton()})
        EXPECT_FALSE(button->active());
    // The event goes with the click, before the video exists.
    EXPECT_EQ(stats->events.last(), QStringLiteral("share_card_exported action=video design=breakdown size=fiveFour"));

    // A change of design meanwhile changes the preview, not the video.
    screen.pickDesign(2);
    sleep.releaseNext();
    EXPECT_FALSE(screen.working());
    EXPECT_EQ(revealed, QStringList{path});
    EXPECT_EQ(screen.statusText(), QStringLiteral("Video saved to Downloads."));
    EXPECT_FALSE(screen.spinner()->isVisible());
    EXPECT_TRUE(screen.videoButton()->active());
}

TEST_F(ShareScreenTest, FailedVideoSaysWhy)
{
    videoError = QStringLiteral("the video encoder didn't start");
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.saveVideo();
    sleep.releaseNext();
    EXPECT_EQ(screen.statusText(), QStringLiteral("Couldn't make the video: the video encoder didn't start"));
    EXPECT_FALSE(screen.working());
    EXPECT_TRUE(revealed.isEmpty());
}

// The video runs to its end after the tab is left, and its file is shown.
TEST_F(ShareScreenTest, VideoOutlivingTheTabIsStillShown)
{
    auto store = sampleStore({account()});
    auto screen = std::make_unique<ShareScreen>(*store, services());
    const QString path = downloads() + u'/' + screen->fileBase() + QStringLiteral(".mp4");
    screen->saveVideo();
    screen.reset();
    sleep.releaseNext();
    EXPECT_EQ(revealed, QStringList{path});
    EXPECT_EQ(videos.size(), 1);
}

// A saved file no file manager showed: the tab says where it is, the
// folder's path to copy, under the status line; the next export a file
// manager shows takes that away.
TEST_F(ShareScreenTest, AFileNoFileManagerShowedSaysItsFolder)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.resize(400, 600);
    screen.show();
    OpenFailure *failure = screen.openFailure();
    ASSERT_TRUE(failure);
    struct Case {
        const char *name;
        std::function<void()> save;
        bool fileManager;
        QString status;
    };
    const Case cases[] = {
        {"image", [&] { screen.saveButton()->click(); waitForStill(screen); }, false, "Saved to Downloads."},
        {"video", [&] { screen.videoButton()->click(); sleep.releaseNext(); }, false, "Video saved to Downloads."},
        {"image_shown", [&] { screen.saveButton()->click(); waitForStill(screen); }, true, "Saved to Downloads."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fileManager = c.fileManager;
        revealed.clear();
        c.save();
        ASSERT_EQ(revealed.size(), 1);
        EXPECT_EQ(screen.statusText(), c.status);
        EXPECT_EQ(failure->isVisible(), !c.fileManager);
        if (c.fileManager)
            continue;
        EXPECT_EQ(failure->label()->text(), "Zephlow couldn't open a file manager. The file is in this folder:");
        EXPECT_EQ(failure->address()->toPlainText(), QDir::toNativeSeparators(downloads()));
        test::renderWidget(QStringLiteral("share-no-file-manager"), screen, Scheme::light);
    }
}

// The folder a file manager did not show belongs to that file's message:
// the start of any export takes it away at once, and whatever the line says
// next of no file (a failed save or video, a copy) leaves it away.
TEST_F(ShareScreenTest, AnOutcomeOfNoFileTakesTheEarlierFoldersNoteAway)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    screen.resize(400, 600);
    screen.show();
    OpenFailure *failure = screen.openFailure();
    ASSERT_TRUE(failure);
    const QString png = downloads() + u'/' + screen.fileBase() + QStringLiteral(".png");
    // While the export runs, its own line is up and no folder under it.
    const auto whileMaking = [&](const char *making) {
        EXPECT_EQ(screen.statusText(), QString::fromUtf8(making));
        EXPECT_FALSE(failure->isVisible());
        EXPECT_EQ(failure->failed(), std::nullopt);
    };
    struct Case {
        const char *name;
        std::function<void()> act;
        const char *status;
    };
    const Case cases[] = {
        {"failed save",
            [&] {
                // A folder in the file's place cannot be replaced by it.
                ASSERT_TRUE(QFile::remove(png));
                ASSERT_TRUE(QDir().mkpath(png));
                screen.saveButton()->click();
                whileMaking("Making the image\u2026");
                waitForStill(screen);
                ASSERT_TRUE(QDir(png).removeRecursively());
            },
            "Couldn't save: "},
        {"failed video",
            [&] {
                videoError = QStringLiteral("the video encoder didn't start");
                screen.videoButton()->click();
                whileMaking("Making the video\u2026");
                sleep.releaseNext();
                videoError.reset();
            },
            "Couldn't make the video: the video encoder didn't start"},
        {"copy",
            [&] {
                screen.copyButton()->click();
                whileMaking("Making the image\u2026");
                waitForStill(screen);
            },
            "Copied. Paste it into your post."},
        {"video",
            [&] {
                fileManager = true;
                screen.videoButton()->click();
                whileMaking("Making the video\u2026");
                sleep.releaseNext();
            },
            "Video saved to Downloads."},
        {"save",
            [&] {
                fileManager = true;
                screen.saveButton()->click();
                whileMaking("Making the image\u2026");
                waitForStill(screen);
            },
            "Saved to Downloads."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A saved file no file manager showed: its folder shows.
        fileManager = false;
        screen.saveButton()->click();
        waitForStill(screen);
        ASSERT_EQ(screen.statusText(), QStringLiteral("Saved to Downloads."));
        ASSERT_TRUE(failure->isVisible());
        revealed.clear();

        c.act();
        EXPECT_TRUE(screen.statusText().startsWith(QString::fromUtf8(c.status))) << screen.statusText();
        EXPECT_FALSE(failure->isVisible());
        EXPECT_EQ(failure->failed(), std::nullopt);
        // Only a written file is shown; a file manager showed it.
        const bool written = QString::fromUtf8(c.status).contains(u"saved to Downloads", Qt::CaseInsensitive);
        EXPECT_EQ(revealed.size(), written ? 1 : 0);
    }
}

// The folder's note arrives under the status line, after a click on the
// buttons above it: wherever the tab is scrolled, it stays there, so nothing
// moves under the pointer.
TEST_F(ShareScreenTest, TheFoldersNoteArrivesWithoutScrollingTheTab)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    // Shorter than the tab: it scrolls.
    screen.resize(400, 330);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    test::spin();
    auto *area = screen.findChild<CappedScroll *>();
    ASSERT_TRUE(area);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    OpenFailure *failure = screen.openFailure();
    fileManager = false;
    struct Case {
        const char *name;
        std::function<int()> at;
    };
    const Case cases[] = {
        {"top", [] { return 0; }},
        {"between", [&] { return bar->maximum() / 2; }},
        // The note then arrives below the fold, and stays there.
        {"bottom", [&] { return bar->maximum(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No note to begin with.
        screen.copyButton()->click();
        waitForStill(screen);
        ASSERT_FALSE(failure->isVisible());
        test::spin();
        bar->setValue(c.at());
        const int scrolled = bar->value();

        screen.saveButton()->click();
        waitForStill(screen);
        ASSERT_TRUE(failure->isVisible());
        test::spin(5);
        EXPECT_EQ(bar->value(), scrolled);
        test::renderWidget(QStringLiteral("share-folder-note-") + QLatin1StringView(c.name), screen, Scheme::light);
    }
}

// A link in Downloads under the export's name (to a file of the user's
// elsewhere) is replaced by the picture, never written through.
TEST_F(ShareScreenTest, SaveReplacesALinkInsteadOfWritingThroughIt)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    const QString bashrc = dir.path() + QStringLiteral("/.bashrc");
    {
        QFile file(bashrc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("export PATH\n");
    }
    ASSERT_TRUE(QDir().mkpath(downloads()));
    const QString path = downloads() + u'/' + screen.fileBase() + QStringLiteral(".png");
    ASSERT_TRUE(QFile::link(bashrc, path));
    screen.saveButton()->click();
    waitForStill(screen);
    EXPECT_EQ(screen.statusText(), QStringLiteral("Saved to Downloads."));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QImageReader(path).format(), QByteArray("png"));
    QFile kept(bashrc);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "export PATH\n");
}

// The disk fills while the picture is written: the save says why, shows no
// file, and an earlier picture of that name stays whole.
TEST_F(ShareScreenTest, AFullDiskFailsTheSaveAndKeepsTheEarlierFile)
{
    auto store = sampleStore({account()});
    ShareScreen screen(*store, services());
    ASSERT_TRUE(QDir().mkpath(downloads()));
    const QString path = downloads() + u'/' + screen.fileBase() + QStringLiteral(".png");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier picture");
    }
    auto disk = std::make_shared<test::FailingDisk>(test::FailingDisk::Step::full, QStringLiteral(".png"));
    disk->setRoom(4096);
    const AtomicFile::ScopedCalls full(disk);
    screen.saveButton()->click();
    waitForStill(screen);
    EXPECT_EQ(screen.statusText(), QStringLiteral("Couldn't save: No space left on device"));
    EXPECT_TRUE(revealed.isEmpty());
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier picture");
}

TEST_F(ShareScreenTest, Renders)
{
    auto store = sampleStore({Demo::account(now)});
    ShareScreen screen(*store, services());
    screen.resize(400, 600);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    test::spin(5);
    ASSERT_TRUE(screen.model().data);
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        const QImage image = test::renderWidget(QStringLiteral("share"), screen, scheme);
        EXPECT_TRUE(test::near(test::probe(image, {3, 595}), Palette::panel().at(scheme)));
        // The card's background is drawn, not the panel: a point beside the
        // title.
        const QRectF frame = screen.preview()->frame();
        const QPointF beside = screen.preview()->mapTo(&screen, (frame.topLeft() + QPointF(12, 40)).toPoint());
        EXPECT_FALSE(test::near(test::probe(image, beside), Palette::panel().at(scheme), 40));
    }
    const Moving moving;
    screen.pickDesign(2);
    screen.pickSize(0);
    // The new size springs into place.
    EXPECT_TRUE(screen.preview()->animating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.preview()->animating(); }));
    EXPECT_EQ(screen.preview()->frame().size(), QSizeF(368, 207));
    test::renderWidget(QStringLiteral("share-dark-landscape"), screen, Scheme::light);
}

} // namespace
} // namespace zephlow
