/*
 * Carries a failed Stripe request as an exception and tells offline and timed-out network failures
 * from the rest.
 */
#include "core/stripe_error.h"

namespace zephlow {

StripeAPIError::StripeAPIError(qint64 status, QString message)
    : StripeError(message)
    , m_status(status)
    , m_message(std::move(message))
{
}

// The base is built first, so it reads errorString before the member's initialiser moves the text
// away.
NetworkError::NetworkError(QNetworkReply::NetworkError code, QString errorString, bool timedOut)
    : StripeError(errorString)
    , m_code(code)
    , m_errorString(std::move(errorString))
    , m_timedOut(timedOut)
{
}

bool NetworkError::isOffline() const
{
    // An answer that came too slowly came from a server that was reached.
    if (m_timedOut)
        return false;
    switch (m_code) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

bool NetworkError::isTimedOut() const
{
    // The flag covers time-outs that Qt reports as a cancellation, which the code alone would not
    // show.
    return m_timedOut || m_code == QNetworkReply::TimeoutError;
}

} // namespace zephlow
