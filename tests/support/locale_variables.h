// The C library's locale variables set for a while, as the desktop's
// settings set them, and put back as they were.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <optional>

namespace zephlow::test {

class LocaleVariables {
public:
    static constexpr std::array kNames{"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MESSAGES", "LANG"};
    // One value per name, in kNames' order; null leaves it unset.
    using Values = std::array<const char *, kNames.size()>;

    explicit LocaleVariables(const Values &values)
    {
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (qEnvironmentVariableIsSet(kNames[i]))
                m_saved[i] = qgetenv(kNames[i]);
            if (values[i])
                qputenv(kNames[i], values[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    ~LocaleVariables()
    {
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    LocaleVariables(const LocaleVariables &) = delete;
    LocaleVariables &operator=(const LocaleVariables &) = delete;

private:
    std::array<std::optional<QByteArray>, kNames.size()> m_saved;
};

} // namespace zephlow::test
