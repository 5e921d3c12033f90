// Entry of test programs that draw or drive widgets: the same pinned
// surroundings as the other tests, with a QApplication on the offscreen
// platform so that no display is needed.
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
    return RUN_ALL_TESTS();
}
