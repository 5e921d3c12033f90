#include "core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace zephlow {

bool PrivateFiles::makeFolder(const QString &path)
{
    // Only the folders made here are closed: a parent that already stands
    // (the home's cache, /tmp) keeps the modes its owner gave it.
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo(at).isDir()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            return false;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), 0700) == 0)
            ::chmod(name.constData(), 0700);
        else if (errno != EEXIST || !QFileInfo(folder).isDir())
            return false;
    }
    return true;
}

void PrivateFiles::restrict(QFileDevice &file)
{
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace zephlow
