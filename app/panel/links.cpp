#include "panel/links.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace zephlow {

Links &Links::shared()
{
    static Links links = [] {
        Links l;
        l.open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
        l.reveal = [](const QString &path) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        };
        return l;
    }();
    return links;
}

} // namespace zephlow
