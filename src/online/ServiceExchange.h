#pragma once

#include "ServiceEndpoint.h"
#include "ServiceFailure.h"

#include <QObject>
#include <QString>
#include <QStringList>

class FormPost;

// An exchange with the web service that does not block the GUI thread: one form POST to the service
// address, in the scheme of the service's base address and no other.
class ServiceExchange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceExchange)

public:
    explicit ServiceExchange(ServiceEndpoint service, QObject* parent = nullptr);

    // `path` is the service path ("php/feedback.php"); the exchange must be over within deadlineMs. Emits
    // finished() once.
    void start(const QString& path, const QStringList& fields, int deadlineMs);

    // Why there was no answer (None when there was one), and the network's own words for diagnosis.
    ServiceFailure failure() const { return m_failure; }
    const QString& errorString() const { return m_error; }

signals:
    // The answer's body; empty when the exchange failed.
    void finished(const QString& answer);

private:
    void onPostFinished();

    ServiceEndpoint m_service;
    FormPost* m_post = nullptr;
    ServiceFailure m_failure = ServiceFailure::None;
    QString m_error;
};
