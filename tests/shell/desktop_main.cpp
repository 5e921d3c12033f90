// Entry of the shell's desktop tests: the pinned surroundings of every test,
// with a QApplication on the X display that with-desktop provides, since
// window placement and focus are what these tests look at.
//
// Started with --hold-focus it is another application instead: it shows one
// window, takes the keyboard focus, prints "ready" and runs until ended.
#include "support/test_environment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

int holdFocus(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setGeometry(900, 500, 200, 100);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // The test environment asks for offscreen everywhere; this program is the
    // one place that needs the real display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (argc == 2 && std::strcmp(argv[1], "--hold-focus") == 0)
        return holdFocus(argc, argv);

    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    zephlow::test::pinEnvironment(home);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));
    return RUN_ALL_TESTS();
}
