#pragma once

#include "ServiceFailure.h"

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTimer>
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
// Whatever the server does, an exchange is bounded: it ends at its deadline however slowly data keeps
// coming, and an answer larger than kMaxAnswerBytes is a failure that is read no further.
class FormPost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormPost)

public:
    static constexpr qsizetype kMaxAnswerBytes = 64 * 1024;

    // `tls`: the certificates to trust; nothing for the system's.
    explicit FormPost(std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
    ~FormPost() override;

    // Sends `fields` ("name=value", in order) to `address`; the whole exchange, from the connection to the
    // last byte of the answer, must be over within deadlineMs. Emits finished() once, never from inside
    // start().
    void start(const QString& address, const QStringList& fields, int deadlineMs);
    // Ends a running exchange as a failure; finished() is emitted before this returns.
    void abort();

    bool isFinished() const { return m_finished; }
    bool failed() const { return m_failure != ServiceFailure::None; }
    ServiceFailure failure() const { return m_failure; }
    QString answer() const { return m_answer; }
    // What the network said, for diagnosis.
    QString errorString() const { return m_error; }

signals:
    void finished();

private:
    enum class StopReason
    {
        None,
        Caller,
        Deadline,
        TooLarge,
    };

    void stop(StopReason reason);
    void onMetaDataChanged();
    void onReadyRead();
    void onReplyFinished();
    void finish(ServiceFailure failure, const QString& answer, const QString& error);

    std::optional<QSslConfiguration> m_tls;
    std::unique_ptr<QNetworkAccessManager> m_client;
    QNetworkReply* m_reply = nullptr;
    QTimer m_deadline;
    QByteArray m_body;
    QStringList m_certificateErrors;
    bool m_https = false;
    int m_deadlineMs = 0;
    StopReason m_stopReason = StopReason::None;
    bool m_finished = false;
    ServiceFailure m_failure = ServiceFailure::None;
    QString m_answer;
    QString m_error;
};

// The body of a form POST: the fields in order joined by "&", each name and value percent-encoded from UTF-8.
// A field is split into name and value at its first "=".
QByteArray formBody(const QStringList& fields);
