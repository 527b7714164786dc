#pragma once

#include "ServiceEndpoint.h"

#include <QObject>
#include <QString>
#include <QStringList>

class FormPost;

// An exchange with the web service that does not block the GUI thread: a form POST to
// "https://" + the service address and, only when that fails, one more to "http://" + the same address.
class ServiceExchange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceExchange)

public:
    explicit ServiceExchange(ServiceEndpoint service, QObject* parent = nullptr);

    // `path` is the service path ("php/feedback.php"). Emits finished() once.
    void start(const QString& path, const QStringList& fields, int timeoutMs);

    // The failures so far, one line each ("https: ...", "http: ..."); for diagnosis.
    const QStringList& errors() const { return m_errors; }

signals:
    // The answer's body; empty when both attempts failed.
    void finished(const QString& answer);

private:
    void attempt(const QString& scheme);
    void onAttemptFinished();

    ServiceEndpoint m_service;
    QString m_path;
    QStringList m_fields;
    int m_timeoutMs = 0;
    FormPost* m_post = nullptr;
    bool m_fallback = false; // the http attempt is running
    QStringList m_errors;
};
