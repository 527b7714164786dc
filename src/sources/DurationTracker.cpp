/*
 * Carries rows from the list model to the probe scheduler and the results back. Each row the model
 * announces is requested by id and path; results gather in m_arrived while a single-shot timer
 * runs, and flush() hands them to the model in one call.
 */
#include "DurationTracker.h"

#include "SourceListModel.h"

namespace {
constexpr int kBatchMs = 100;
}

DurationTracker::DurationTracker(SourceListModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
    // A file whose audio does not decode is marked as soon as it is read, not when it is joined.
    MediaProbe::ReadingDepth depth;
    depth.tryDecoding = true;
    m_scheduler.setDepth(depth);
    m_batch.setSingleShot(true);
    m_batch.setInterval(kBatchMs);
    connect(&m_batch, &QTimer::timeout, this, &DurationTracker::flush);
    connect(&m_model, &SourceListModel::rowsToProbe, this,
            [this](const QList<QPair<quint64, QString>>& rows) {
                for (const auto& [id, path] : rows)
                    m_scheduler.request(id, path);
            });
    connect(&m_scheduler, &ProbeScheduler::probed, this, [this](quint64 id, const AudioFacts& facts) {
        // The timer starts only when idle, so a steady stream of results cannot keep putting off
        // the batch.
        m_arrived.insert(id, facts);
        if (!m_batch.isActive())
            m_batch.start();
    });
    for (auto signal : {&SourceListModel::rowsInserted, &SourceListModel::rowsRemoved})
        connect(&m_model, signal, this, &DurationTracker::summaryChanged);
    connect(&m_model, &SourceListModel::modelReset, this, &DurationTracker::summaryChanged);
}

void DurationTracker::flush()
{
    m_batch.stop();
    if (m_arrived.isEmpty())
        return;
    // m_arrived is emptied before the model runs, so a result arriving during the call begins a
    // new batch.
    m_model.applyProbeResults(std::exchange(m_arrived, {}));
    emit summaryChanged();
}
