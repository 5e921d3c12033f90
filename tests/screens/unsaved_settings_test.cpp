// Settings that cannot be saved, where the user is: the first-run screen,
// the accounts card of Settings and every tab of the panel tell it, until a
// write succeeds.
#include "screens_support.h"

#include "panel/screen_table.h"
#include "screens/screens.h"
#include "screens/settings/onboarding_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_sections.h"
#include "shell/window/root_view.h"
#include "ui/banners.h"
#include "ui/panel_shell.h"
#include "ui/wrapped_text.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTextDocument>

namespace zephlow::test {
namespace {

class UnsavedSettingsScreens : public ScreenStoreTest {
protected:
    // A hint whose text holds a long path: broken inside its own width, and
    // as tall as its lines, the last one included.
    static void expectWhole(HintRow *notice, const QWidget &area)
    {
        TextBlock *text = notice->textLabel();
        EXPECT_LE(text->layout().size.width(), text->width());
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_LE(text->mapTo(&area, QPoint(text->width(), 0)).x(), area.width());
    }

    // The notices shown in a screen, in order.
    static QList<HintRow *> notices(QWidget *in)
    {
        // HintRow has no meta-object of its own, so findChildren cannot tell it.
        QList<HintRow *> shown;
        for (QWidget *widget : in->findChildren<QWidget *>())
            if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(in))
                shown << row;
        return shown;
    }
};

// A folder where the settings file should be: the first-run screen says what
// stands there and that nothing can be saved, with nothing to dismiss; an
// account connected there is connected, and the notice stays with it.
TEST_F(UnsavedSettingsScreens, TheFirstRunScreenSaysAFolderStandsInTheFilesPlace)
{
    const QString path = dir.filePath(QStringLiteral("config/Zephlow/settings.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    settings = std::make_shared<Settings>(path);
    Store store(stripeParts());
    OnboardingScreen screen({store, [](const Route &) {}, [] {}, Route::onboarding()});
    screen.resize(400, 800);
    screen.show();

    ASSERT_EQ(notices(&screen).size(), 1);
    HintRow *notice = notices(&screen)[0];
    EXPECT_EQ(notice->textLabel()->text(), store.unsavedSettings());
    EXPECT_TRUE(notice->textLabel()->text().contains(
        QStringLiteral("\u201C") + path + QStringLiteral("\u201D: it is a folder")));
    EXPECT_TRUE(notice->textLabel()->text().contains(u"Nothing can be saved until that is moved away"));
    EXPECT_EQ(notice->actionButton(), nullptr) << "it lasts as long as the folder";
    renderWidget(QStringLiteral("first-run-folder-in-place-of-settings"), screen, Scheme::light);

    add(store, QStringLiteral("rk_live_notsaved0000"), QStringLiteral("Unsaved"));
    ASSERT_EQ(store.accounts().size(), 1);
    EXPECT_FALSE(settings->flush());
    spin();
    EXPECT_TRUE(store.unsavedSettings()->contains(u"it is a folder")) << "still said as at start";
    EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
}

// The file replaced by a folder while the panel is open: the next write
// fails, and every tab shows why under the header, Settings above the
// accounts, the account connected meanwhile among them. A write that
// succeeds takes every notice away.
TEST_F(UnsavedSettingsScreens, EveryTabAndTheAccountsTellAFailedWriteUntilOneSucceeds)
{
    Store store(stripeParts());
    add(store, QStringLiteral("rk_live_first00000000"), QStringLiteral("First"));
    ASSERT_TRUE(settings->flush());
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    RootView root(store, RootView::Parts {table, [] {}});
    root.resize(400, 640);
    root.show();
    ASSERT_TRUE(root.shell());
    EXPECT_EQ(root.shell()->notice(), nullptr);

    const QString path = settings->filePath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    add(store, QStringLiteral("rk_live_second0000000"), QStringLiteral("Second"));
    ASSERT_TRUE(waitFor([&] { return store.unsavedSettings().has_value(); }));
    const QString told = Store::unsavedSettingsText(path, QStringLiteral("Is a directory"));
    EXPECT_EQ(store.unsavedSettings(), told);

    for (const Tab tab : Tabs::allCases) {
        SCOPED_TRACE(Tabs::rawValue(tab).toStdString());
        root.select(tab);
        spin();
        ASSERT_TRUE(root.shell());
        ErrorBanner *banner = root.shell()->notice();
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->messageLabel()->text(), told);
        EXPECT_EQ(banner->retryButton(), nullptr);
        // Under the header, over the screen, whole.
        EXPECT_GE(banner->mapTo(root.shell(), QPoint()).y(), root.shell()->header()->geometry().bottom());
        EXPECT_LE(banner->mapTo(root.shell(), QPoint(0, banner->height())).y(), root.shell()->contentArea().top());
        SelectableText *message = banner->messageLabel();
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    }
    root.select(Tab::overview);
    spin();
    renderWidget(QStringLiteral("panel-settings-not-saved"), root, Scheme::light);

    root.push(Route::settings());
    spin();
    EXPECT_EQ(root.shell()->notice(), nullptr) << "Settings tells it with the accounts";
    auto *screen = dynamic_cast<SettingsScreen *>(root.screen());
    ASSERT_TRUE(screen);
    const QList<HintRow *> shown = notices(screen->accounts());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->textLabel()->text(), told);
    EXPECT_EQ(shown[0]->actionButton(), nullptr);
    renderWidget(QStringLiteral("settings-accounts-not-saved"), *screen->accounts(), Scheme::light);

    ASSERT_TRUE(QDir().rmdir(path));
    store.setShowPayments(true);
    ASSERT_TRUE(waitFor([&] { return !store.unsavedSettings(); }));
    spin();
    EXPECT_TRUE(notices(screen->accounts()).isEmpty());
    root.pop();
    spin();
    EXPECT_EQ(root.shell()->notice(), nullptr);
    // The account connected while nothing was saved is in the file now.
    const QByteArray saved = QSettings(path, Settings::format()).value(QStringLiteral("accounts")).toByteArray();
    EXPECT_TRUE(saved.contains("\"Second\"")) << saved.toStdString();
}

// A settings folder named with 93 or 100 characters and no space, slash or
// hyphen: every notice that names it breaks the name inside its own width
// and shows every line: the first-run screen's, the panel's banner on every
// tab at the panel's heights, and the one above Settings' accounts.
TEST_F(UnsavedSettingsScreens, ALongFolderNameWithoutSpacesShowsWholeInEveryNotice)
{
    for (const int length : {93, 100}) {
        SCOPED_TRACE(length);
        const QString folder = QStringLiteral("a_settings_folder_whose_name_keeps_going_").repeated(3).left(length);
        const QString path = dir.filePath(folder + QStringLiteral("/Zephlow/settings.json"));
        ASSERT_TRUE(QDir().mkpath(path));
        settings = std::make_shared<Settings>(path);
        Store store(stripeParts());
        ASSERT_TRUE(store.unsavedSettings());
        ASSERT_TRUE(store.unsavedSettings()->contains(path));
        {
            OnboardingScreen screen({store, [](const Route &) {}, [] {}, Route::onboarding()});
            screen.resize(400, screen.heightForWidth(400));
            screen.show();
            ASSERT_EQ(notices(&screen).size(), 1);
            expectWhole(notices(&screen)[0], screen);
            renderWidget(QStringLiteral("first-run-long-folder-%1").arg(length), screen, Scheme::light);
        }

        add(store, QStringLiteral("rk_live_first00000000"), QStringLiteral("First"));
        ScreenTable table = ScreenTable::standard();
        provideScreens(table);
        RootView root(store, RootView::Parts {table, [] {}});
        for (const int height : {570, 640}) {
            SCOPED_TRACE(height);
            root.resize(400, height);
            root.show();
            for (const Tab tab : Tabs::allCases) {
                SCOPED_TRACE(Tabs::rawValue(tab).toStdString());
                root.select(tab);
                spin();
                ErrorBanner *banner = root.shell()->notice();
                ASSERT_TRUE(banner);
                SelectableText *message = banner->messageLabel();
                EXPECT_EQ(message->text(), *store.unsavedSettings());
                EXPECT_LE(message->document()->size().width(), message->viewport()->width());
                EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "every line shows";
                EXPECT_LE(banner->mapTo(root.shell(), QPoint(0, banner->height())).y(),
                    root.shell()->contentArea().top());
                EXPECT_LE(banner->mapTo(&root, QPoint(banner->width(), 0)).x(), root.width());
            }
            root.select(Tab::overview);
            spin();
            renderWidget(QStringLiteral("panel-long-folder-%1-%2").arg(length).arg(height), root, Scheme::light);
        }
        root.push(Route::settings());
        spin();
        auto *screen = dynamic_cast<SettingsScreen *>(root.screen());
        ASSERT_TRUE(screen);
        const QList<HintRow *> shown = notices(screen->accounts());
        ASSERT_EQ(shown.size(), 1);
        expectWhole(shown[0], *screen->accounts());
        renderWidget(QStringLiteral("settings-accounts-long-folder-%1").arg(length), *screen->accounts(), Scheme::light);
    }
}

} // namespace
} // namespace zephlow::test
