#include "FormPost.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// A failure below HTTP (name, connection, TLS, time-out, proxy) or an answer that is no HTTP at all: there
// is no answer to hand back, whatever the scheme.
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
{}

FormPost::~FormPost()
{
    if (m_reply) {
        // Closes the connection before the client goes.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void FormPost::start(const QString& address, const QStringList& fields, int timeoutMs)
{
    Q_ASSERT(!m_client);
    m_https = address.toLower().startsWith(QLatin1String("https://"));
    m_timeoutMs = timeoutMs;
    m_client = std::make_unique<QNetworkAccessManager>();
    // The exchange goes to this address only: a redirect is handed back as the answer, not followed.
    m_client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Nothing moves for timeoutMs: the connection or the answer has timed out.
    request.setTransferTimeout(timeoutMs);
    if (m_https) {
        if (m_tls)
            request.setSslConfiguration(*m_tls);
        request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
        // HTTP/2 has no Connection header; stay with HTTP/1.1 so that the header means what it says.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    }
    m_reply = m_client->post(request, formBody(fields));
    connect(m_reply, &QNetworkReply::finished, this, &FormPost::onReplyFinished);
}

void FormPost::abort()
{
    if (m_reply && !m_finished) {
        m_aborting = true;
        m_reply->abort(); // finishes synchronously
    }
}

void FormPost::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString body = reply->isOpen() ? QString::fromUtf8(reply->readAll()) : QString();

    // Only the transfer time-out and abort() cancel a reply.
    if (error == QNetworkReply::OperationCanceledError && !m_aborting) {
        finish(true, {}, tr("No answer within %1 ms").arg(m_timeoutMs));
    } else if (isTransportFailure(error) || !status.isValid()) {
        finish(true, {}, reply->errorString());
    } else if (!m_https && status.toInt() >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        finish(true, {}, QStringLiteral("HTTP/1.1 %1 %2").arg(status.toInt()).arg(reason));
    } else {
        finish(false, body, {});
    }
}

void FormPost::finish(bool failed, const QString& answer, const QString& error)
{
    m_finished = true;
    m_failed = failed;
    m_answer = answer;
    m_error = error;
    emit finished();
}
