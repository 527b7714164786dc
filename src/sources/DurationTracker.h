#pragma once

#include "MediaProbe.h"
#include "ProbeBatch.h"

#include <QHash>
#include <QObject>
#include <QTimer>

class SourceListModel;

// Reads every row's file once, when the row is added, on worker threads, and hands the results to the list in
// batches, so that neither adding rows nor the window ever waits for a file.
class DurationTracker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DurationTracker)

public:
    explicit DurationTracker(SourceListModel& model, QObject* parent = nullptr);

    // Delivers what has arrived at once, instead of at the next batch.
    void flush();

signals:
    // The list's summary may have changed (rows added, removed or read).
    void summaryChanged();

private:
    SourceListModel& m_model;
    ProbeScheduler m_scheduler;
    QHash<quint64, AudioFacts> m_arrived;
    QTimer m_batch;
};
