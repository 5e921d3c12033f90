// The pinned surroundings every test program runs in: user folders in a
// throwaway place, the UTC zone, the C.UTF-8 locale and ICU's en_US.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>

#include <unicode/locid.h>

#include <clocale>
#include <ctime>

namespace zephlow::test {

inline void pinEnvironment(const QTemporaryDir &home)
{
    const QByteArray root = home.path().toUtf8();
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // Screens load customer pictures on their own: without a test's own fake
    // service they go to a closed local port, never to the public one.
    for (const char *service : {"ZEPHLOW_GRAVATAR", "ZEPHLOW_AVATARS"})
        if (qEnvironmentVariableIsEmpty(service))
            qputenv(service, "http://127.0.0.1:9");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    tzset();
    // The formats are read from the variables, whatever setlocale holds.
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

} // namespace zephlow::test
