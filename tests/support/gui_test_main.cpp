// Entry of test programs that draw or drive widgets: the same pinned
// surroundings as the other tests, with a QApplication on the offscreen
// platform so that no display is needed.
#include "core/background_work.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    zephlow::test::pinEnvironment(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));
    const int status = RUN_ALL_TESTS();
    // What the last test left running aside ends, and what it let go of
    // off this thread is deleted here, as the program's loop would.
    zephlow::waitForBackgroundWork();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
