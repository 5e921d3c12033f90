// The market-rate file beside the account caches: the user's alone, and
// written in place of a link rather than through it.
#include "store_fixture.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace zephlow::test {
namespace {

// Uses lstat, so a link still at path reports its own mode, not that of the file it points to.
QString modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    // Keeps only the permission bits, as three octal digits after a zero: 0600 gives "0600", 0044
    // gives "0044".
    return QStringLiteral("0%1").arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

TEST_F(StoreTest, TheMarketRateFileIsTheUsersAloneAndNeverWrittenThroughALink)
{
    const QString folder = dir.path() + QStringLiteral("/data");
    const QString path = folder + QStringLiteral("/market-rates.json");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere.json");
    QDir().mkpath(folder);
    {
        // The inner scope closes the file, so its text is on disk before the refresh runs.
        QFile target(elsewhere);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("someone else's file");
    }
    ASSERT_TRUE(QFile::link(elsewhere, path));
    auto store = std::make_unique<Store>(parts());
    nextRates = rates(kStoreNow);

    // The umask is process-wide, so it is put back right after the refresh. Under 002 a file
    // created with 0666 would end as 0664, which the mode check below would catch.
    const mode_t previous = ::umask(002);
    blockOn(store->refreshMarketRates());
    ::umask(previous);

    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "someone else's file");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(MarketRates::fromStored(written.readAll()), nextRates);
    EXPECT_EQ(modeOf(path), "0600");
}

} // namespace
} // namespace zephlow::test
