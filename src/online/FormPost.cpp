#include "FormPost.h"

#include "OnlineLog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QUrl>

namespace {

// A failure below HTTP (name, connection, TLS, proxy) or an answer that is no HTTP at all: there is no
// answer to hand back, whatever the scheme.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    return error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

QByteArray formBody(const QStringList& fields)
{
    QByteArray body;
    for (const QString& field : fields) {
        if (!body.isEmpty())
            body += '&';
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        if (equals < 0) {
            body += QUrl::toPercentEncoding(field);
            continue;
        }
        body += QUrl::toPercentEncoding(field.left(equals));
        body += '=';
        body += QUrl::toPercentEncoding(field.mid(equals + 1));
    }
    return body;
}

FormPost::FormPost(std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent)
    , m_tls(std::move(tls))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { stop(StopReason::Deadline); });
}

FormPost::~FormPost()
{
    if (m_reply) {
        // Closes the connection before the client goes.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void FormPost::start(const QString& address, const QStringList& fields, int deadlineMs)
{
    Q_ASSERT(!m_client);
    m_https = address.toLower().startsWith(QLatin1String("https://"));
    m_deadlineMs = deadlineMs;
    m_client = std::make_unique<QNetworkAccessManager>();
    // The exchange goes to this address only: a redirect is handed back as the answer, not followed.
    m_client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (m_https) {
        if (m_tls)
            request.setSslConfiguration(*m_tls);
        request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
        // HTTP/2 has no Connection header; stay with HTTP/1.1 so that the header means what it says.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    // The fields are not logged: they may hold the user's message and address.
    qCDebug(lcOnline).noquote() << "posting a form of" << fields.size() << "fields to" << address;
    m_reply = m_client->post(request, formBody(fields));
    // The client holds no more of the answer than is read here; what it holds counts against the limit.
    m_reply->setReadBufferSize(kMaxAnswerBytes + 1);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FormPost::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &FormPost::onReadyRead);
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            m_certificateErrors.append(e.errorString());
    });
    connect(m_reply, &QNetworkReply::finished, this, &FormPost::onReplyFinished);
    // Started once: data arriving, however slowly, does not move it.
    m_deadline.start(deadlineMs);
}

void FormPost::abort()
{
    stop(StopReason::Caller);
}

void FormPost::stop(StopReason reason)
{
    if (!m_reply || m_finished || m_stopReason != StopReason::None)
        return;
    m_stopReason = reason;
    m_reply->abort(); // finishes synchronously
}

void FormPost::onMetaDataChanged()
{
    // A length announced beyond the limit ends the exchange before the body comes.
    bool known = false;
    const qlonglong length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > kMaxAnswerBytes)
        stop(StopReason::TooLarge);
}

void FormPost::onReadyRead()
{
    if (m_stopReason != StopReason::None)
        return;
    m_body += m_reply->read(kMaxAnswerBytes + 1 - m_body.size());
    if (m_body.size() > kMaxAnswerBytes)
        stop(StopReason::TooLarge);
}

void FormPost::onReplyFinished()
{
    m_deadline.stop();
    QNetworkReply* reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);

    switch (m_stopReason) {
    case StopReason::Deadline:
        finish(ServiceFailure::TimedOut, {}, tr("No answer within %1 ms").arg(m_deadlineMs));
        return;
    case StopReason::TooLarge:
        finish(ServiceFailure::AnswerTooLarge, {},
               tr("The answer is larger than %1 bytes").arg(kMaxAnswerBytes));
        return;
    case StopReason::Caller:
        finish(ServiceFailure::Stopped, {}, reply->errorString());
        return;
    case StopReason::None:
        break;
    }

    if (error == QNetworkReply::SslHandshakeFailedError) {
        if (m_certificateErrors.isEmpty()) {
            finish(ServiceFailure::SecureConnection, {}, reply->errorString());
        } else {
            finish(ServiceFailure::UntrustedCertificate, {},
                   reply->errorString() + QLatin1String(" (") +
                       m_certificateErrors.join(QLatin1String("; ")) + QLatin1Char(')'));
        }
        return;
    }
    if (isTransportFailure(error) || !status.isValid()) {
        finish(ServiceFailure::Unreachable, {}, reply->errorString());
        return;
    }
    if (!m_https && status.toInt() >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        finish(ServiceFailure::ErrorStatus, {},
               QStringLiteral("HTTP/1.1 %1 %2").arg(status.toInt()).arg(reason));
        return;
    }
    if (reply->isOpen())
        m_body += reply->read(kMaxAnswerBytes + 1 - m_body.size());
    if (m_body.size() > kMaxAnswerBytes) {
        finish(ServiceFailure::AnswerTooLarge, {},
               tr("The answer is larger than %1 bytes").arg(kMaxAnswerBytes));
        return;
    }
    finish(ServiceFailure::None, QString::fromUtf8(m_body), {});
}

void FormPost::finish(ServiceFailure failure, const QString& answer, const QString& error)
{
    qCDebug(lcOnline).noquote() << "the exchange ended:" << describeServiceFailure(failure) << error;
    m_finished = true;
    m_failure = failure;
    m_answer = answer;
    m_error = error;
    emit finished();
}
