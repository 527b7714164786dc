#include "ServiceExchange.h"

#include "FormPost.h"

ServiceExchange::ServiceExchange(ServiceEndpoint service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
{}

void ServiceExchange::start(const QString& path, const QStringList& fields, int timeoutMs)
{
    m_path = path;
    m_fields = fields;
    m_timeoutMs = timeoutMs;
    m_errors.clear();
    m_fallback = false;
    attempt(ServiceEndpoint::https());
}

void ServiceExchange::attempt(const QString& scheme)
{
    m_post = new FormPost(m_service.tls, this);
    connect(m_post, &FormPost::finished, this, &ServiceExchange::onAttemptFinished);
    m_post->start(scheme + m_service.serviceAddress(m_path), m_fields, m_timeoutMs);
}

void ServiceExchange::onAttemptFinished()
{
    FormPost* post = m_post;
    m_post = nullptr;
    // Released once its signal has returned; its client and connection go with it.
    post->deleteLater();
    if (!post->failed()) {
        emit finished(post->answer());
        return;
    }
    m_errors.append((m_fallback ? QLatin1String("http: ") : QLatin1String("https: ")) + post->errorString());
    if (m_fallback) {
        emit finished(QString());
        return;
    }
    m_fallback = true;
    attempt(ServiceEndpoint::http());
}
