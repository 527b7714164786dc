#pragma once

#include "ServiceEndpoint.h"

#include <QDate>
#include <QString>
#include <QThread>
#include <functional>

struct UpdateCheckResults;

// The time the update check gives its exchange with the service: 10 s to connect and 10 s to answer, as one
// deadline for the whole exchange that a server sending slowly cannot move.
inline constexpr int kUpdateCheckConnectMs = 10000;
inline constexpr int kUpdateCheckAnswerMs = 10000;
inline constexpr int kUpdateCheckDeadlineMs = kUpdateCheckConnectMs + kUpdateCheckAnswerMs;

// What the update check needs to know, fixed before it starts.
struct UpdateCheckSetup
{
    QString appTitle;
    QString versionString;
    ServiceEndpoint service;
    QString storePath;
    QString machineIdPath = QStringLiteral("/etc/machine-id");
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    int deadlineMs = kUpdateCheckDeadlineMs;
};

// The update check's worker: asks the web service once for the latest version, keeps its state in the
// update store and publishes the outcome in UpdateCheckResults. It touches no widget.
class UpdateCheckWorker final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCheckWorker)

public:
    UpdateCheckWorker(UpdateCheckSetup setup, UpdateCheckResults& results, QObject* parent = nullptr);

    void checkOnce();

protected:
    void run() override;

private:
    QString exchange(const QStringList& fields);
    void readAnswer(const QString& answer, int count);

    UpdateCheckSetup m_setup;
    UpdateCheckResults& m_results;
};
