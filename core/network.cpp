#include "core/network.h"

#include "core/quitting.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace zephlow {

namespace {

QNetworkAccessManager *g_shared = nullptr;

// Run first thing when the application is torn down. As the application's
// child the manager would go only after that teardown had cleared the
// application away, while its HTTP thread may still be delivering events,
// which then crashes the process as it ends.
void deleteShared()
{
    // What still waits for one of its replies ends first.
    Quitting::begin();
    delete g_shared;
    g_shared = nullptr;
}

} // namespace

QNetworkAccessManager *Network::shared()
{
    if (!g_shared) {
        g_shared = new QNetworkAccessManager(QCoreApplication::instance());
        // Redirects are never followed: a key must reach only the host it was meant for.
        g_shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        qAddPostRoutine(deleteShared);
    }
    return g_shared;
}

} // namespace zephlow
