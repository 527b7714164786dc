#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// The exchange failed: no connection, TLS refused, no answer in time, or an error status over plain http.
class FormPostError final : public std::runtime_error
{
public:
    explicit FormPostError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Sends one form POST (see FormPost) and waits for it in a local event loop. Returns the answer's body;
// throws FormPostError with the client's message. Blocks the calling thread, so it belongs on a worker
// thread. When the thread is asked to quit (QThread::quit) the exchange ends at once as a failure.
QString postFormAndWait(const QString& address, const QStringList& fields, int timeoutMs,
                        const std::optional<QSslConfiguration>& tls = std::nullopt);
