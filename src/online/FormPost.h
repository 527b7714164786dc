#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One HTML form POST to the web service, without blocking the thread that starts it. Each exchange has a
// client of its own, so nothing (connection, cookie, TLS session) is shared with another exchange, and the
// client goes away with this object.
//
// The two schemes behave differently, as the service expects:
//   https: the header "Connection: close"; an error status (4xx, 5xx) is still an answer, its body the
//   result. http:  no extra header; an error status is a failure.
// On both, timeoutMs bounds the wait for the connection and then every wait for more of the answer.
class FormPost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormPost)

public:
    // `tls`: the certificates to trust; nothing for the system's.
    explicit FormPost(std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
    ~FormPost() override;

    // Sends `fields` ("name=value", in order) to `address`. Emits finished() once, never from inside start().
    void start(const QString& address, const QStringList& fields, int timeoutMs);
    // Ends a running exchange as a failure; finished() is emitted before this returns.
    void abort();

    bool isFinished() const { return m_finished; }
    bool failed() const { return m_failed; }
    QString answer() const { return m_answer; }
    QString errorString() const { return m_error; }

signals:
    void finished();

private:
    void onReplyFinished();
    void finish(bool failed, const QString& answer, const QString& error);

    std::optional<QSslConfiguration> m_tls;
    std::unique_ptr<QNetworkAccessManager> m_client;
    QNetworkReply* m_reply = nullptr;
    bool m_https = false;
    int m_timeoutMs = 0;
    bool m_aborting = false;
    bool m_finished = false;
    bool m_failed = false;
    QString m_answer;
    QString m_error;
};

// The body of a form POST: the fields in order joined by "&", each name and value percent-encoded from UTF-8.
// A field is split into name and value at its first "=".
QByteArray formBody(const QStringList& fields);
