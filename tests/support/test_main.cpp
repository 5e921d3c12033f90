// Entry of every test program: a Qt event loop for coroutines and network
// fakes, and user folders in a throwaway place so no test touches real data.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <clocale>
#include <ctime>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    const QByteArray root = home.path().toUtf8();
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));
    return RUN_ALL_TESTS();
}
