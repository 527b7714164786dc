#pragma once

#include "UpdateCheckResults.h"
#include "UpdateCheckWorker.h"

#include <QObject>
#include <QPointer>

// The update check as the main window drives it: its timer's ticks start the worker once and then look for
// its outcome; the "Update Notifications" item writes its choice through the check's store. Owns the results;
// a worker still running when this goes away is told to stop and waited for.
class UpdateCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCheck)

public:
    explicit UpdateCheck(UpdateCheckSetup setup, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // One tick of the timer. The first starts the worker and answers false; later ones answer whether the
    // outcome is published. Never waits.
    bool tick();

    // Read them only after tick() has answered true.
    const UpdateCheckResults& results() const { return m_results; }

    // Writes "ShowUpdate" (1 or 0) for the next start's check; only after the outcome is in.
    void storeShowUpdate(bool on);

private:
    UpdateCheckSetup m_setup;
    UpdateCheckResults m_results;
    bool m_workerStarted = false;
    QPointer<UpdateCheckWorker> m_checker;
};
