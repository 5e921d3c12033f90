#include "store/key_removals.h"

#include "core/atomic_file.h"
#include "core/background_work.h"
#include "core/private_files.h"
#include "core/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <mutex>

namespace zephlow {

namespace {

// Far more than any list of items takes.
constexpr qint64 kMostBytes = 64 * 1024;
constexpr qsizetype kMostItems = 256;
constexpr qsizetype kMostItemLength = 256;

} // namespace

// The file's writes, one at a time on the background pool. Each writes what
// is newest when its turn comes, so the last turn leaves the last change
// whatever order the turns ran in.
struct KeyRemovals::Lane {
    explicit Lane(QString path)
        : path(std::move(path))
    {
    }

    void writeNewest()
    {
        const std::lock_guard turn(writing);
        QByteArray bytes;
        quint64 version = 0;
        {
            const std::lock_guard lock(mutex);
            if (written == asked)
                return;
            bytes = newest;
            version = asked;
        }
        bool done = false;
        if (bytes.isEmpty()) {
            done = FileSystemCalls::current()->remove(QFile::encodeName(path)) == 0 || errno == ENOENT;
        } else {
            PrivateFiles::makeFolder(QFileInfo(path).path());
            done = !AtomicFile::write(path, bytes);
        }
        // A failed write keeps the old file; the next change tries again.
        const std::lock_guard lock(mutex);
        if (done)
            written = version;
    }

    const QString path;
    std::mutex writing;
    std::mutex mutex;
    // Empty: no file.
    QByteArray newest;
    quint64 asked = 0;
    quint64 written = 0;
};

KeyRemovals::KeyRemovals(QString path)
    : m_path(std::move(path))
    , m_lane(std::make_shared<Lane>(m_path))
{
}

bool KeyRemovals::isItem(const QString &item)
{
    if (item.isEmpty() || item.size() > kMostItemLength)
        return false;
    // Printable ASCII, so the text that names an item reads the same in
    // every direction and can be copied into a keyring tool as it is.
    return std::all_of(
        item.begin(), item.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

void KeyRemovals::read()
{
    const std::optional<QByteArray> stored
        = RegularFile::read(m_path, RegularFile::Links::refuse, kMostBytes);
    if (!stored)
        return;
    const QJsonArray list = QJsonDocument::fromJson(*stored).array();
    for (const QJsonValue &value : list) {
        const QString item = value.toString();
        if (isItem(item) && !m_items.contains(item) && m_items.size() < kMostItems)
            m_items.append(item);
    }
}

void KeyRemovals::add(const QString &item)
{
    if (!isItem(item) || m_items.contains(item))
        return;
    m_items.append(item);
    write();
}

void KeyRemovals::drop(const QString &item)
{
    if (m_items.removeAll(item) > 0)
        write();
}

void KeyRemovals::write()
{
    {
        const std::lock_guard lock(m_lane->mutex);
        m_lane->newest = m_items.isEmpty()
            ? QByteArray()
            : QJsonDocument(QJsonArray::fromStringList(m_items)).toJson(QJsonDocument::Compact);
        ++m_lane->asked;
    }
    startAside([lane = m_lane] { lane->writeNewest(); });
}

} // namespace zephlow
