// Files that hold the user's business (revenue, customers' names and
// addresses): readable by the user alone, whatever the umask, and never
// written through a link someone else put in their place.
#pragma once

#include <QString>

class QFileDevice;

namespace zephlow {

struct PrivateFiles {
    // Makes the folder when missing and leaves it open to the user alone
    // (0700). False when it could not be made.
    static bool makeFolder(const QString &path);
    // An open file (a QSaveFile's temporary too) readable and writable by the
    // user alone (0600).
    static void restrict(QFileDevice &file);
    // Removes a symbolic link found at path, so that a file saved there is a
    // new regular file rather than the link's target. A QSaveFile follows a
    // link it is given and overwrites what it points to.
    static void removeLink(const QString &path);
};

} // namespace zephlow
