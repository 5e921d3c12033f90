// Files that hold the user's business (revenue, customers' names and
// addresses): readable by the user alone, whatever the umask, and never
// written through a link someone else put in their place.
#pragma once

#include <QString>

class QFileDevice;

namespace zephlow {

struct PrivateFiles {
    // Makes the folder and any missing parent, each open to the user alone
    // (0700); folders that already stand are left as they are. False when
    // it could not be made.
    static bool makeFolder(const QString &path);
    // An open file readable and writable by the user alone (0600).
    static void restrict(QFileDevice &file);
};

} // namespace zephlow
