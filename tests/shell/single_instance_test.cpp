// One instance per user data folder, whatever bus each start is on: a start
// with no session bus (or on another one) finds the folder's lock held.
#include "shell/desktop/single_instance.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

class SingleInstanceLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_data); }

    // A connection to no bus at all.
    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("zephlow-test-no-bus")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_data;
};

TEST_F(SingleInstanceLock, ASecondStartOverTheSameDataFolderIsRefused)
{
    auto first = std::make_unique<SingleInstance>(noBus(), [] {});
    ASSERT_EQ(first->claim(), SingleInstance::Claim::noBus);
    SingleInstance second(noBus(), [] {});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::elsewhere);

    // Once the first is gone, the next start runs.
    first.reset();
    SingleInstance third(noBus(), [] {});
    EXPECT_EQ(third.claim(), SingleInstance::Claim::noBus);
}

TEST_F(SingleInstanceLock, AnotherDataFolderRunsBeside)
{
    SingleInstance first(noBus(), [] {});
    ASSERT_EQ(first.claim(), SingleInstance::Claim::noBus);
    QTemporaryDir other;
    qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
    SingleInstance second(noBus(), [] {});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::noBus);
}

} // namespace
} // namespace zephlow
