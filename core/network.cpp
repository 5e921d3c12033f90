#include "network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace zephlow {

QNetworkAccessManager *Network::shared()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        // Redirects are never followed: a key must reach only the host it was meant for.
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return manager;
}

} // namespace zephlow
