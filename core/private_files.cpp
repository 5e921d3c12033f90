#include "core/private_files.h"

#include <QDir>
#include <QFile>

namespace zephlow {

bool PrivateFiles::makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void PrivateFiles::restrict(QFileDevice &file)
{
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace zephlow
