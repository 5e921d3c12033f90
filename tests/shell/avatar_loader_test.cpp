// Customer pictures against a local fake of both avatar services: the
// addresses asked, the week-long miss marker, shared fetches, failures that
// leave nothing behind, and the disk cache across restarts.
#include "shell/desktop/avatar_loader.h"
#include "support/coro_wait.h"
#include "support/fake_http_server.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Tests AvatarLoader against one local server that plays both the photo service and the generated
// avatars, told apart by path. image() asks for a photo by the hash of the e-mail, if there is a
// usable one and the setting allows it, and otherwise turns to the chosen style. Pictures are kept
// in memory and in a folder, and a photo that does not exist leaves an empty .none file there. The
// tests set the server's answers, block on the coroutine, then look at the image, the requests
// made and the files left behind. A fresh loader on the same folder acts as a restart.
QByteArray png(QColor color = Qt::red, QSize size = QSize(4, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves exactly the bytes png() gives for the colour, so a cached file can be compared with them
// and the pixel colour tells which answer was used.
FakeAnswer picture(QColor color = Qt::red)
{
    return FakeAnswer::text(200, png(color), "image/png");
}

// The environment variables point both services at the fake server and are set before a test makes
// its loader. They belong to the whole process, so the destructor removes them again for the tests
// that follow.
class AvatarLoaderTest : public ::testing::Test {
protected:
    AvatarLoaderTest()
    {
        qputenv("ZEPHLOW_GRAVATAR", server.origin().toString().toUtf8());
        qputenv("ZEPHLOW_AVATARS", server.origin().toString().toUtf8());
    }
    ~AvatarLoaderTest() override
    {
        qunsetenv("ZEPHLOW_GRAVATAR");
        qunsetenv("ZEPHLOW_AVATARS");
    }

    [[nodiscard]] AvatarLoader::Parts parts(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // The values are matched by position, so a change in the order of the members of Parts has
        // to be repeated here.
        return AvatarLoader::Parts{dir.path(), [this] { return now; }, nullptr, timeout};
    }
    [[nodiscard]] std::unique_ptr<AvatarLoader> loader(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return std::make_unique<AvatarLoader>(parts(timeout));
    }

    [[nodiscard]] QString file(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    [[nodiscard]] QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    // Expects an address that is already trimmed and in lower case, since another spelling would
    // give another hash and a path the loader does not ask for.
    static QString emailPath(const QString &normal) { return QStringLiteral("/avatar/") + AvatarLoader::sha256(normal); }

    FakeHttpServer server;
    QTemporaryDir dir;
    // The real time, because the ages of markers come from file times that the file system sets.
    // It is read once and then stands still for the loader.
    QDateTime now = QDateTime::currentDateTimeUtc();
};

TEST_F(AvatarLoaderTest, AddressesAndKeys)
{
    const QString normal = QStringLiteral("ada@example.com");
    const QString hash = AvatarLoader::sha256(normal);
    EXPECT_EQ(hash.size(), 64);
    EXPECT_EQ(AvatarLoader::sha256(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(AvatarLoader::normalisedEmail(QStringLiteral("  Ada@Example.COM\n")), normal);
    // The first 20 hexadecimal digits of a hash over the prefixed customer id, so the id itself is
    // neither sent nor used as a file name.
    EXPECT_EQ(AvatarLoader::seedKey(QStringLiteral("cus_1")), AvatarLoader::sha256(QStringLiteral("zephlow:cus_1")).left(20));

    server.setAnswer(QStringLiteral("/9.x/lorelei/png"), picture());
    auto l = loader();
    // The spaces and capitals are deliberate: the request below must still carry the hash of the
    // normalised address.
    const std::optional<QImage> image
        = blockOn(l->image(QStringLiteral("  Ada@Example.COM "), QStringLiteral("cus_1"), AvatarStyle::lorelei, true));
    ASSERT_TRUE(image);
    const QList<FakeRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, emailPath(normal));
    // d=404 makes the photo service answer 404 when it has no picture, in place of a default image
    // that would pass for a real photo.
    EXPECT_EQ(requests[0].target, emailPath(normal).toUtf8() + "?s=160&d=404");
    EXPECT_EQ(requests[1].path, QStringLiteral("/9.x/lorelei/png"));
    EXPECT_EQ(requests[1].queryNames(), QStringList({"seed", "size", "backgroundColor"}));
    EXPECT_EQ(requests[1].queryValue("seed"), AvatarLoader::seedKey(QStringLiteral("cus_1")));
    EXPECT_EQ(requests[1].queryValue("size"), QStringLiteral("160"));
    EXPECT_EQ(requests[1].queryValue("backgroundColor"), QStringLiteral("b6e3f4,c0aede,d1d4f9,ffd5dc,ffdfbf"));
    // One lookup leaves two files: the marker for the missing photo and the generated picture. The
    // list is sorted by name, so g- comes first.
    EXPECT_EQ(files(), QStringList({QStringLiteral("g-") + hash + ".none",
                                    QStringLiteral("lorelei-") + AvatarLoader::seedKey("cus_1") + ".png"}));
    for (const FakeRequest &r : requests)
        EXPECT_FALSE(QString::fromUtf8(r.target).contains(QStringLiteral("example"))) << "only the hash leaves";
}

TEST_F(AvatarLoaderTest, WhoIsAskedByStyleAndSetting)
{
    server.setAnswer(QStringLiteral("/9.x/glass/png"), picture());
    server.setAnswer(QStringLiteral("/9.x/lorelei/png"), picture());
    struct Case {
        const char *name;
        std::optional<QString> email;
        AvatarStyle style;
        bool gravatar;
        QStringList paths;
        bool image;
    };
    const QString photoPath = emailPath(QStringLiteral("ada@example.com"));
    // A photo is asked for only with an address containing an at sign and the setting on. The
    // initials style has no second step: without a photo there is no image and no further request.
    // With the setting off, the photo that exists for this address is not asked for.
    const QList<Case> cases = {
        {"glass", std::nullopt, AvatarStyle::glass, true, {"/9.x/glass/png"}, true},
        {"no at sign", QStringLiteral("ada"), AvatarStyle::lorelei, true, {"/9.x/lorelei/png"}, true},
        {"setting off", QStringLiteral("ada@example.com"), AvatarStyle::lorelei, false, {"/9.x/lorelei/png"}, true},
        {"initials without photo", QStringLiteral("bob@example.com"), AvatarStyle::initials, true,
         {emailPath(QStringLiteral("bob@example.com"))}, false},
        {"initials with photo", QStringLiteral("ada@example.com"), AvatarStyle::initials, true, {photoPath}, true},
    };
    server.setAnswer(photoPath, picture(Qt::blue));
    for (const Case &c : cases) {
        // Removes the folder itself along with its files, hence the mkpath(). Together with the
        // new loader, this keeps one case from being answered out of the cache of the one before.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        server.clearRequests();
        auto l = loader();
        const std::optional<QImage> image = blockOn(l->image(c.email, QStringLiteral("cus_1"), c.style, c.gravatar));
        EXPECT_EQ(image.has_value(), c.image) << c.name;
        QStringList paths;
        for (const FakeRequest &r : server.requests())
            paths << r.path;
        EXPECT_EQ(paths, c.paths) << c.name;
        // glass is asked without backgroundColor, which lorelei does send.
        if (c.style == AvatarStyle::glass) {
            EXPECT_EQ(server.requests()[0].queryNames(), QStringList({"seed", "size"}));
        }
    }
}

TEST_F(AvatarLoaderTest, MissMarkerHonouredJustUnderSevenDays)
{
    const QString email = QStringLiteral("bob@example.com");
    const QString marker = file(QStringLiteral("g-") + AvatarLoader::sha256(email) + ".none");
    // With generated avatars failing too, image() has nothing to return in these cases, and the
    // requests show whether the marker was honoured.
    server.setAnswer(QStringLiteral("/9.x/lorelei/png"), FakeAnswer::text(404, "no"));
    struct Case {
        qint64 age;
        bool asks;
    };
    // Seven days are 7 * 86400 = 604800 seconds. A marker one second younger still holds back the
    // request; at exactly 604800 the service is asked again.
    for (const Case &c : {Case{0, false}, Case{604799, false}, Case{604800, true}, Case{700000, true}}) {
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Counted back from the same now that the loader gets as its clock, so the age is exact to
        // the second. setFileTime() needs an open file, which is why it is opened again.
        ASSERT_TRUE(f.setFileTime(now.addSecs(-c.age), QFileDevice::FileModificationTime));
        f.close();
        server.clearRequests();
        auto l = loader();
        EXPECT_FALSE(blockOn(l->image(email, QStringLiteral("s"), AvatarStyle::lorelei, true)));
        EXPECT_EQ(!server.requests(emailPath(email)).isEmpty(), c.asks) << c.age;
        EXPECT_EQ(server.requests(QStringLiteral("/9.x/lorelei/png")).size(), 1) << "a 404 of generated avatars is no miss";
        if (c.asks) {
            // An old marker would be at least 604800 seconds old, so less than 60 shows that the
            // new miss has written it afresh.
            EXPECT_LT(QFileInfo(marker).lastModified().secsTo(QDateTime::currentDateTimeUtc()), 60) << "renewed";
        }
    }
    // A missing generated avatar gets no marker, so it is asked for again the next time.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("lorelei-") + AvatarLoader::seedKey("s") + ".none")));
}

TEST_F(AvatarLoaderTest, SimultaneousRequestsShareOneFetch)
{
    // The delay keeps the first fetch open while the second request comes in.
    server.setAnswer(QStringLiteral("/9.x/glass/png"), picture().after(std::chrono::milliseconds(200)));
    auto l = loader();
    // The loader is passed as a parameter, which is copied into the coroutine's frame and so stays
    // valid across its suspensions.
    auto both = [](AvatarLoader *loader) -> QCoro::Task<int> {
        QCoro::Task<std::optional<QImage>> a = loader->image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true);
        QCoro::Task<std::optional<QImage>> b = loader->image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true);
        // A QCoro task starts running when it is called, so both requests are under way before the
        // first co_await, and they must count as one fetch.
        EXPECT_EQ(loader->inFlight(), 1);
        const std::optional<QImage> first = co_await std::move(a);
        const std::optional<QImage> second = co_await std::move(b);
        // Adds up the callers that got an image; 2 means the one answer reached both.
        co_return int(first.has_value()) + int(second.has_value());
    };
    EXPECT_EQ(blockOn(both(l.get())), 2);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(l->inFlight(), 0);
    EXPECT_TRUE(blockOn(l->image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true)));
    EXPECT_EQ(server.requests().size(), 1) << "then from memory";
}

TEST_F(AvatarLoaderTest, FailuresWriteNothingAndAreRetried)
{
    const QString email = QStringLiteral("eve@example.com");
    const QString photo = emailPath(email);
    struct Case {
        const char *name;
        FakeAnswer answer;
    };
    // The time-out case answers after 1500 ms while the loader waits 300. The one that is no image
    // claims to be a PNG with status 200, so the content has to decide and not the header.
    const QList<Case> cases = {
        {"500", FakeAnswer::text(500, "down")},
        {"429", FakeAnswer::text(429, "slow down")},
        {"time-out", picture().after(std::chrono::milliseconds(1500))},
        {"not an image", FakeAnswer::text(200, "<html>hello</html>", "image/png")},
        {"dropped", FakeAnswer::closeConnection()},
    };
    for (const Case &c : cases) {
        server.setAnswer(photo, c.answer);
        server.setAnswer(QStringLiteral("/9.x/initials/png"), c.answer);
        server.clearRequests();
        auto l = loader(std::chrono::milliseconds(300));
        EXPECT_FALSE(blockOn(l->image(email, QStringLiteral("s"), AvatarStyle::initials, true))) << c.name;
        // Unlike a 404, these failures say nothing about whether a photo exists. A marker here
        // would hide a real one for a week.
        EXPECT_TRUE(files().isEmpty()) << c.name;
        const qsizetype first = server.requests(photo).size();
        EXPECT_GE(first, 1) << c.name;
        // Uses the same loader, so this also shows that the failure is not kept in memory.
        EXPECT_FALSE(blockOn(l->image(email, QStringLiteral("s"), AvatarStyle::initials, true))) << c.name;
        // (The network layer itself resends once on a dropped connection.)
        EXPECT_GT(server.requests(photo).size(), first) << c.name << ": nothing remembered, so asked again";
    }
}

TEST_F(AvatarLoaderTest, DiskHitAfterRestartMakesNoRequest)
{
    server.setAnswer(QStringLiteral("/9.x/lorelei/png"), picture(Qt::green));
    {
        // The inner scope destroys the first loader and its memory with it, so the second has just
        // the folder to go by.
        auto first = loader();
        ASSERT_TRUE(blockOn(first->image(std::nullopt, QStringLiteral("c"), AvatarStyle::lorelei, true)));
    }
    server.clearRequests();
    auto second = loader();
    const std::optional<QImage> image = blockOn(second->image(std::nullopt, QStringLiteral("c"), AvatarStyle::lorelei, true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AvatarLoaderTest, ACachedFileThatIsNoImageIsReplaced)
{
    // The name under which the loader looks for this picture: the style, then the key of the seed.
    const QString picturePath = file(QStringLiteral("glass-") + AvatarLoader::seedKey("c") + ".png");
    QFile broken(picturePath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes the buffered text out, so that the loader finds the broken file on disk.
    broken.close();
    server.setAnswer(QStringLiteral("/9.x/glass/png"), picture(Qt::blue));
    auto l = loader();
    const std::optional<QImage> image = blockOn(l->image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(server.requestCount(), 1);
    QFile replaced(picturePath);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    // The file holds the new answer byte for byte, so the next start can read it without a
    // request.
    EXPECT_EQ(replaced.readAll(), png(Qt::blue));
}

TEST_F(AvatarLoaderTest, PlainHttpOnlyToThisMachine)
{
    // Replaces the fixture's address before the loader is made, with one from a range reserved for
    // documentation. The short limit keeps the test from hanging if a connection were tried.
    qputenv("ZEPHLOW_AVATARS", "http://192.0.2.1:9");
    auto l = loader(std::chrono::milliseconds(300));
    EXPECT_FALSE(blockOn(l->image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true)));
    // A refused address must still end the fetch properly, or later requests for the same picture
    // would wait on it.
    EXPECT_EQ(l->inFlight(), 0);
    EXPECT_TRUE(files().isEmpty());
}

// Avatar services, like most, may answer from elsewhere through a redirect;
// one to plain HTTP on another machine is not followed.
TEST_F(AvatarLoaderTest, RedirectsToHttpsOrThisMachineAreFollowed)
{
    const QString email = QStringLiteral("ada@example.com");
    // The photo's redirect leads back to this server and is followed. The one for glass leads to
    // plain HTTP on another machine and must end without an image.
    server.setAnswer(emailPath(email),
                     FakeAnswer::text(302, "").withHeader("Location", server.url("/photos/ada.png").toEncoded()));
    server.setAnswer(QStringLiteral("/photos/ada.png"), picture(Qt::blue));
    server.setAnswer(QStringLiteral("/9.x/glass/png"),
                     FakeAnswer::text(302, "").withHeader("Location", "http://192.0.2.1:9/glass.png"));
    auto l = loader(std::chrono::milliseconds(300));
    const std::optional<QImage> photo = blockOn(l->image(email, QStringLiteral("c"), AvatarStyle::glass, true));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelColor(1, 1), QColor(Qt::blue));
    // Stored under the hash of the address asked for, not under the target of the redirect, since
    // a later lookup knows just the e-mail.
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("g-") + AvatarLoader::sha256(email) + ".png")));
    // Without an e-mail the photo does not apply, although it was fetched for the same seed.
    EXPECT_FALSE(blockOn(l->image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true)));
    EXPECT_EQ(files().size(), 1);
}

// The cache's names are hashes of customers' e-mails: the folders and files
// are the user's alone, and links planted in it are replaced, never followed.
TEST_F(AvatarLoaderTest, TheCacheIsPrivateAndLinksInItAreReplaced)
{
    const QString folder = dir.path() + QStringLiteral("/cache/Zephlow/avatars");
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious"));
    {
        QFile f(precious);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    AvatarLoader::Parts p = parts();
    p.dir = folder;
    // Making the loader creates the nested folder, which is why the links can be placed in it
    // before the first request.
    AvatarLoader l(p);
    const QString missing = QStringLiteral("bob@example.com");
    const QString markerPath = folder + QStringLiteral("/g-") + AvatarLoader::sha256(missing) + ".none";
    const QString picturePath = folder + QStringLiteral("/glass-") + AvatarLoader::seedKey("c") + ".png";
    // The target was written a moment ago, so a loader that followed the link would take it for a
    // recent marker and leave it in place.
    ASSERT_TRUE(QFile::link(precious, markerPath));
    ASSERT_TRUE(QFile::link(precious, picturePath));
    server.setAnswer(QStringLiteral("/9.x/glass/png"), picture());
    // One call writes both files: the marker after the missing photo, then the generated picture.
    ASSERT_TRUE(blockOn(l.image(missing, QStringLiteral("c"), AvatarStyle::glass, true)));

    QFile f(precious);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
    const auto own = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString &path : {markerPath, picturePath}) {
        const QFileInfo info(path);
        EXPECT_FALSE(info.isSymLink()) << path.toStdString();
        // Qt reports the rights of the current user next to those of the owner. With the user bits
        // masked out, exactly read and write for the owner must remain, and nothing for group or
        // others.
        EXPECT_EQ(info.permissions() & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser), own) << path.toStdString();
    }
    const auto folderOwn = own | QFile::ExeOwner;
    // Checks the parent folder too, so the loader has to restrict the folders it makes on the way
    // and not just the last one.
    for (const QString &path : {folder, QFileInfo(folder).path()})
        EXPECT_EQ(QFileInfo(path).permissions() & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  folderOwn)
            << path.toStdString();
}

// Answers are capped in size and time, pictures are decoded no larger than
// they are drawn, and memory keeps only so many bytes of them.
TEST_F(AvatarLoaderTest, AnswersAndPicturesAreBounded)
{
    FakeAnswer announced = picture();
    // 3 << 30 is 3221225472, more than a 32-bit int can hold, hence the qint64 before the shift.
    announced.announcedLength = qint64(3) << 30;
    FakeAnswer endless = FakeAnswer::text(200, QByteArray(64 << 10, 'x'), "image/png");
    endless.endless = true;
    FakeAnswer trickle = picture();
    trickle.trickle = std::chrono::milliseconds(100);
    struct Case {
        const char *name;
        FakeAnswer answer;
    };
    const Case cases[] = {
        {"3 GB announced", announced},
        {"endless", endless},
        {"trickle", trickle},
    };
    for (const Case &c : cases) {
        server.setAnswer(QStringLiteral("/9.x/glass/png"), c.answer);
        AvatarLoader::Parts p = parts();
        // 1 << 20 is 1048576 bytes. The announced length is far above it, and the endless answer
        // passes it after sixteen blocks of 65536.
        p.maxBytes = 1 << 20;
        // The ordinary time-out stays at ten seconds here, so it is this limit on the whole fetch
        // that has to end the slow trickle.
        p.deadline = std::chrono::milliseconds(500);
        AvatarLoader l(p);
        EXPECT_FALSE(blockOn(l.image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true))) << c.name;
        EXPECT_TRUE(files().isEmpty()) << c.name;
        EXPECT_EQ(l.inFlight(), 0) << c.name;
    }

    // A large picture is kept at the largest size drawn, its shape unchanged;
    // the disk keeps what the service sent.
    const QByteArray large = png(Qt::green, QSize(2000, 1000));
    server.setAnswer(QStringLiteral("/9.x/glass/png"), FakeAnswer::text(200, large, "image/png"));
    AvatarLoader::Parts p = parts();
    p.maxSide = 84;
    // Room for three pictures of 84 by 84 at 4 bytes a pixel: 3 * 28224 = 84672 bytes.
    p.memoryBytes = 3 * 84 * 84 * 4;
    AvatarLoader l(p);
    const std::optional<QImage> image = blockOn(l.image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true));
    ASSERT_TRUE(image);
    // The longer side goes from 2000 to 84 and the other by the same factor, from 1000 to 42.
    EXPECT_EQ(image->size(), QSize(84, 42));
    QFile kept(file(QStringLiteral("glass-") + AvatarLoader::seedKey("c") + ".png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), large);

    // At 84 by 84 these pictures are not scaled, and one takes exactly a third of the memory
    // allowed.
    server.setAnswer(QStringLiteral("/9.x/glass/png"), FakeAnswer::text(200, png(Qt::green, QSize(84, 84)), "image/png"));
    // Different seeds give different cache entries. Eight would need 225792 bytes, so older ones
    // have to make room.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(blockOn(l.image(std::nullopt, QStringLiteral("seed %1").arg(i), AvatarStyle::glass, true)));
    EXPECT_LE(l.inMemory(), 3);
}

TEST_F(AvatarLoaderTest, ACachedFileLargerThanAnAnswerIsFetchedAgain)
{
    const QString picturePath = file(QStringLiteral("glass-") + AvatarLoader::seedKey("c") + ".png");
    {
        QFile big(picturePath);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(png(Qt::red));
        // The file starts with a valid red picture and could well be decoded. Its size alone, over
        // 2097152 bytes against a limit of 1048576, must make the loader pass it over.
        big.write(QByteArray(2 << 20, '\0'));
    }
    server.setAnswer(QStringLiteral("/9.x/glass/png"), picture(Qt::blue));
    AvatarLoader::Parts p = parts();
    p.maxBytes = 1 << 20;
    AvatarLoader l(p);
    const std::optional<QImage> image = blockOn(l.image(std::nullopt, QStringLiteral("c"), AvatarStyle::glass, true));
    ASSERT_TRUE(image);
    // Blue comes from the server and red from the old file, so the colour shows which was used.
    EXPECT_EQ(image->pixelColor(1, 1), QColor(Qt::blue));
    // The size equals that of the new picture, so the old file was replaced and none of its
    // padding is left.
    EXPECT_EQ(QFileInfo(picturePath).size(), png(Qt::blue).size());
}

} // namespace
} // namespace zephlow::test
