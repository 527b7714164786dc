/*
 * Runs one form POST to the service through a FormPost made for that exchange alone, and passes
 * its outcome on as a single signal.
 */
#include "ServiceExchange.h"

#include "FormPost.h"

ServiceExchange::ServiceExchange(ServiceEndpoint service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
{}

void ServiceExchange::start(const QString& path, const QStringList& fields, int deadlineMs)
{
    Q_ASSERT(!m_post);
    m_failure = ServiceFailure::None;
    m_error.clear();
    m_post = new FormPost(m_service.tls, this);
    connect(m_post, &FormPost::finished, this, &ServiceExchange::onPostFinished);
    m_post->start(m_service.serviceAddress(path), fields, deadlineMs);
}

void ServiceExchange::onPostFinished()
{
    FormPost* post = m_post;
    // Cleared before the signal goes out, so that a handler of finished() may call start() again.
    m_post = nullptr;
    // Released once its signal has returned; its client and connection go with it.
    post->deleteLater();
    m_failure = post->failure();
    m_error = post->errorString();
    emit finished(post->failed() ? QString() : post->answer());
}
