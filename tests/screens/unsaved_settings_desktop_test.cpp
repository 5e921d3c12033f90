// The real program on an X display with a folder where its settings file
// should be: its first window says so, as the same screen made here does,
// and the folder stays as it was.
#include "screens_support.h"

#include "core/build_info.h"
#include "screens/screens.h"
#include "screens/settings/onboarding_screen.h"
#include "shell/window/root_view.h"
#include "support/program_process.h"
#include "ui/banners.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace zephlow::test {
namespace {

using namespace std::chrono_literals;

// The share of pixels in which two pictures of one size differ visibly.
double differing(const QImage &a, const QImage &b)
{
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            count += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue())
                > 24;
        }
    return double(count) / double(std::max(1, a.width() * a.height()));
}

// The share of pixels that differ visibly from the first one.
double inked(const QImage &image)
{
    QImage plain(image.size(), image.format());
    plain.fill(image.pixelColor(0, 0));
    return differing(image, plain);
}

TEST(UnsavedSettingsProgram, TheFirstWindowSaysAFolderStandsWhereTheSettingsFileShouldBe)
{
    if (BuildInfo::demo())
        GTEST_SKIP() << "the demo build opens on its sample account";
    QTemporaryDir home;
    QProcessEnvironment environment = programEnvironment();
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.path() + u'/' + QString::fromLatin1(folder));
    const QString path = home.path() + QStringLiteral("/XDG_CONFIG_HOME/") + BuildInfo::folderName()
        + QStringLiteral("/settings.json");
    ASSERT_TRUE(QDir().mkpath(path));
    {
        QFile notes(path + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("mine");
    }
    closeServices(environment);
    ProgramProcess program;
    ASSERT_TRUE(program.start({QStringLiteral("--open-panel")}, environment));

    std::optional<ProgramWindow> window;
    ASSERT_TRUE(program.waitFor(
        [&] { return (window = program.window(QStringLiteral("Zephlow"))).has_value(); }, 30s, "its window"));

    // The same screen, made here over a store of the same settings path.
    ServicesOverride services;
    services.services().usageStatsOffered = [] { return false; };
    Store::Parts parts;
    parts.settings = std::make_shared<Settings>(path);
    parts.keys = std::make_shared<FakeKeys>();
    Store store(parts);
    ASSERT_TRUE(store.unsavedSettings());
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    RootView root(store, RootView::Parts {table, [] {}});
    root.show();
    auto *screen = dynamic_cast<OnboardingScreen *>(root.onboarding());
    ASSERT_TRUE(screen);
    root.resize(400, screen->heightForWidth(400));
    spin();
    EXPECT_EQ(window->frame.size(), root.size()) << "the notice takes its room in the program's window";

    // The notice as the display shows it, beside the one made here.
    HintRow *notice = nullptr;
    for (QWidget *widget : screen->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<HintRow *>(widget); row && row->isVisibleTo(screen))
            notice = row;
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->textLabel()->text(), *store.unsavedSettings());
    EXPECT_TRUE(notice->textLabel()->text().contains(path));
    const QRect place(notice->mapTo(&root, QPoint()), notice->size());
    const QImage made = root.grab().toImage().copy(place).convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(inked(made), 0.03) << "the notice's text is there to be seen";
    QImage shown;
    // The window may be mapped a moment before it is painted.
    const bool same = waitFor(
        [&] {
            shown = QGuiApplication::primaryScreen()->grabWindow(WId(window->id)).toImage().copy(place)
                        .convertToFormat(QImage::Format_RGB32);
            return shown.size() == made.size() && differing(shown, made) < 0.01;
        },
        10000);
    const QString renders = QStringLiteral(ZEPHLOW_RENDER_DIR);
    QDir().mkpath(renders);
    shown.save(renders + QStringLiteral("/program-settings-folder-notice-shown.png"));
    made.save(renders + QStringLiteral("/program-settings-folder-notice-made.png"));
    EXPECT_TRUE(same) << "see " << renders.toStdString() << "/program-settings-folder-notice-*";

    EXPECT_TRUE(program.terminate());
    const QByteArray said = program.err();
    EXPECT_FALSE(said.contains("could not be read")) << said.toStdString();
    // The folder is as it was: nothing moved, written or made in it.
    EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList {"notes.txt"});
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                  | QDir::NoDotAndDotDot),
        QStringList {"settings.json"});
}

} // namespace
} // namespace zephlow::test
