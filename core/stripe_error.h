// Failures of Stripe requests. Callers catch StripeError for any of them, or
// one of the two kinds to word the failure for the user.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <exception>

namespace zephlow {

class StripeError : public std::exception {
public:
    // The user-facing text of the failure.
    [[nodiscard]] virtual QString errorDescription() const = 0;
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

protected:
    explicit StripeError(const QString &description)
        : m_what(description.toUtf8())
    {
    }

private:
    QByteArray m_what;
};

// Stripe answered, but not with success.
class StripeAPIError : public StripeError {
public:
    StripeAPIError(qint64 status, QString message);

    // The HTTP status of the answer; 0 when it carried none.
    [[nodiscard]] qint64 status() const { return m_status; }
    // Stripe's own error message, or the client's fallback text.
    [[nodiscard]] QString message() const { return m_message; }
    // The key lacks the right, or was refused.
    [[nodiscard]] bool isPermission() const { return m_status == 401 || m_status == 403; }
    [[nodiscard]] QString errorDescription() const override { return m_message; }

    friend bool operator==(const StripeAPIError &a, const StripeAPIError &b)
    {
        return a.m_status == b.m_status && a.m_message == b.m_message;
    }

private:
    qint64 m_status;
    QString m_message;
};

// No answer came: the connection failed, timed out or was refused before an
// HTTP answer arrived. Keeps the loader's own error as it was.
class NetworkError : public StripeError {
public:
    // timedOut: the request's time-out or deadline ended it (Qt reports
    // the time-out as a cancellation).
    NetworkError(QNetworkReply::NetworkError code, QString errorString, bool timedOut = false);

    [[nodiscard]] QNetworkReply::NetworkError code() const { return m_code; }
    [[nodiscard]] QString errorString() const { return m_errorString; }
    // No connection to the network, or the connection was lost, before the
    // answer or in the middle of it; never for an answer that timed out.
    [[nodiscard]] bool isOffline() const;
    // The server did not answer in time.
    [[nodiscard]] bool isTimedOut() const;
    [[nodiscard]] QString errorDescription() const override { return m_errorString; }

    friend bool operator==(const NetworkError &a, const NetworkError &b)
    {
        return a.m_code == b.m_code && a.m_errorString == b.m_errorString && a.m_timedOut == b.m_timedOut;
    }

private:
    QNetworkReply::NetworkError m_code;
    QString m_errorString;
    bool m_timedOut;
};

} // namespace zephlow
