#pragma once

#include "ServiceFailure.h"

#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// The exchange failed: no connection, TLS refused, no answer in time, an answer too large, or an error status
// over plain http. message() is the client's own text, for diagnosis; failure() says what kind of failure.
class FormPostError final : public std::runtime_error
{
public:
    FormPostError(const QString& message, ServiceFailure failure)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_failure(failure)
    {}
    const QString& message() const { return m_message; }
    ServiceFailure failure() const { return m_failure; }

private:
    QString m_message;
    ServiceFailure m_failure;
};

// Sends one form POST (see FormPost) and waits for it in a local event loop. Returns the answer's body;
// throws FormPostError. Blocks the calling thread, so it belongs on a worker thread. When the thread is asked
// to quit (QThread::quit) the exchange ends at once as a failure.
QString postFormAndWait(const QString& address, const QStringList& fields, int deadlineMs,
                        const std::optional<QSslConfiguration>& tls = std::nullopt);
