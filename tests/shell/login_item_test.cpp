/*
 * Checks LoginItem, which switches starting at login on and off through a desktop entry file. The
 * tests build an item from an entry path inside a temporary folder and a program path, change it
 * with setEnabled or setEnabledAside, and compare what the item reports with the file on disk. An
 * empty optional stands for success and a string carries the failure text. Changes asked aside are
 * finished by waitForChanges, but their answers come through this thread's event loop, so the file
 * and the answers are waited for separately.
 */
#include "shell/desktop/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// A missing file and an empty one both give an empty array, so a contains check on the result
// fails in either case.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates, so a second call replaces the contents. The bytes reach the disk
// when the QFile goes out of scope at the end, before the caller looks at the path. A failed
// ASSERT leaves this helper but not the test that called it.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LoginItem, DefaultEntryIsInTheUsersAutostartFolder)
{
    // The expected path takes the variable as it stands, without a fallback, so the test needs
    // XDG_CONFIG_HOME set in its environment.
    EXPECT_EQ(LoginItem::defaultPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/zephlow.desktop");
}

TEST(LoginItem, TurningOnWritesAnEntryThatStartsThisProgram)
{
    QTemporaryDir dir;
    // The autostart folder does not exist yet, so turning on has to create it as well as the file.
    const LoginItem item(dir.path() + "/autostart/zephlow.desktop", "/opt/Zephlow/bin/zephlow");
    EXPECT_FALSE(item.enabled());
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.enabled());
    const QByteArray entry = read(item.path());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    // The newline belongs to what is looked for: "Name=Zephlow\n" would not match a line that goes
    // on after the name.
    for (const char *field : {"Type=Application\n", "Name=Zephlow\n", "Icon=zephlow\n",
                              "Exec=\"/opt/Zephlow/bin/zephlow\"\n"})
        EXPECT_TRUE(entry.contains(field)) << field;

    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(item.path()));
    EXPECT_FALSE(item.enabled());
    EXPECT_EQ(item.setEnabled(false), std::nullopt) << "turning off twice is no failure";
}

TEST(LoginItem, ChangesAsideRunInTheOrderAskedAndReportTheirFailures)
{
    QTemporaryDir dir;
    const LoginItem item(dir.path() + "/autostart/zephlow.desktop", "/usr/bin/zephlow");
    QList<std::optional<QString>> results;
    const auto record = [&](std::optional<QString> failure) { results << failure; };
    // Switched on and off quickly: the last one asked stays.
    for (const bool on : { true, false, true, false })
        item.setEnabledAside(on, record);
    EXPECT_TRUE(results.isEmpty()) << "answered later, on this thread's loop";
    // Once this returns the file is settled, while the four answers may still be queued for the
    // loop; hence the second wait below.
    LoginItem::waitForChanges();
    EXPECT_FALSE(QFile::exists(item.path()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 4; }, 5000));
    EXPECT_EQ(results, QList<std::optional<QString>>(4, std::nullopt));

    // A file where the folder should be: the failure comes back to be shown.
    write(dir.path() + "/blocked", "not a folder");
    const LoginItem blocked(dir.path() + "/blocked/zephlow.desktop", "/usr/bin/zephlow");
    blocked.setEnabledAside(true, record);
    // Asked right after a change that fails, to show that the failure does not hold up the next
    // one and that the answers keep their order: index 4 is the failure, index 5 the success.
    item.setEnabledAside(true, record);
    LoginItem::waitForChanges();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 6; }, 5000));
    EXPECT_EQ(results[4], "Couldn't write " + QDir::toNativeSeparators(blocked.path()) + ".");
    EXPECT_EQ(results[5], std::nullopt);
    EXPECT_TRUE(item.enabled());
}

TEST(LoginItem, AnEntryTheDesktopSwitchedOffIsOff)
{
    QTemporaryDir dir;
    const LoginItem item(dir.path() + "/zephlow.desktop", "/usr/bin/zephlow");
    struct Row {
        const char *contents;
        bool enabled;
    };
    // Hidden and the GNOME key count in the [Desktop Entry] group alone, wherever they stand in it
    // and with or without spaces round the "=". The same keys under [Desktop Action x] leave the
    // entry on.
    const Row rows[] = {
        {"[Desktop Entry]\nExec=zephlow\n", true},
        {"[Desktop Entry]\nExec=zephlow\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=zephlow\n[Desktop Action x]\nHidden=true\n", true},
        {"[Desktop Entry]\nExec=zephlow\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false\nExec=zephlow\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nExec=zephlow\n[Desktop Action x]\nX-GNOME-Autostart-enabled=false\n", true},
    };
    for (const Row &row : rows) {
        write(item.path(), row.contents);
        EXPECT_EQ(item.enabled(), row.enabled) << row.contents;
    }
    // Turning on again replaces a switched-off entry with ours.
    for (const char *off :
        {"[Desktop Entry]\nHidden=true\n", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"}) {
        write(item.path(), off);
        EXPECT_EQ(item.setEnabled(true), std::nullopt);
        EXPECT_TRUE(item.enabled()) << off;
    }
}

TEST(LoginItem, ProgramPathsAreQuotedAsOneArgument)
{
    struct Row {
        QString program;
        QString exec;
    };
    // Two layers of escaping add up here. Inside the quotes a "$", a backquote, a quote or a
    // backslash gets a backslash before it, and then the backslashes are doubled for the entry
    // file: "$" becomes "\$" and then "\\$", and one backslash ends as four. A "%" is doubled
    // because a single one starts a field code in Exec.
    const Row rows[] = {
        {"/usr/bin/zephlow", R"("/usr/bin/zephlow")"},
        {"/home/a b/zephlow", R"("/home/a b/zephlow")"},
        {"/home/$HOME/`x`/zephlow", R"("/home/\\$HOME/\\`x\\`/zephlow")"},
        {"/tmp/50%/z\"q", R"("/tmp/50%%/z\\"q")"},
        {"/tmp/back\\slash", R"("/tmp/back\\\\slash")"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(LoginItem::quotedExec(row.program), row.exec) << row.program.toStdString();
    EXPECT_EQ(LoginItem::entry("relative/zephlow"), std::nullopt);
    // A newline would end the Exec line and start another key, so no entry is made for such a
    // path.
    EXPECT_EQ(LoginItem::entry("/tmp/line\nExec=evil"), std::nullopt);
}

TEST(LoginItem, AFailedWriteIsReportedAndLeavesItOff)
{
    QTemporaryDir dir;
    // The folder the entry goes in is a file.
    write(dir.path() + "/autostart", "not a folder");
    const LoginItem item(dir.path() + "/autostart/zephlow.desktop", "/usr/bin/zephlow");
    const std::optional<QString> failure = item.setEnabled(true);
    // Has to be an ASSERT, as the next line dereferences the optional.
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith("Couldn't write ")) << failure->toStdString();
    EXPECT_FALSE(item.enabled());
}

// An entry the user keeps with their dotfiles and links in stays a link when
// it is turned on: the file it leads to is written, in its own folder.
TEST(LoginItem, ALinkedEntryStaysALinkAndItsTargetIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/autostart"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/dotfiles"));
    const QString target = dir.path() + "/dotfiles/zephlow.desktop";
    write(target, "[Desktop Entry]\nType=Application\nExec=/usr/bin/zephlow\nHidden=true\n");
    const LoginItem item(dir.path() + "/autostart/zephlow.desktop", "/opt/Zephlow/bin/zephlow");
    // The link's relative target is resolved from the folder the link is in, autostart, so it
    // leads to the file written above.
    ASSERT_TRUE(QFile::link("../dotfiles/zephlow.desktop", item.path()));
    EXPECT_FALSE(item.enabled());

    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(QFileInfo(item.path()).isSymLink());
    EXPECT_TRUE(read(target).contains("Exec=\"/opt/Zephlow/bin/zephlow\"\n"));
    EXPECT_TRUE(item.enabled());
    // Hidden files are listed too, so a temporary file left beside the target would show up under
    // a dot name as well.
    EXPECT_EQ(QDir(dir.path() + "/dotfiles").entryList(QDir::Files | QDir::Hidden), QStringList { "zephlow.desktop" });
}

} // namespace
} // namespace zephlow::test
