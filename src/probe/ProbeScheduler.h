#pragma once

#include "MediaProbe.h"
#include "WorkerLink.h"

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <memory>

// Reads many files at once on worker threads and hands each result to the thread that asked, as it arrives.
// The event loop of that thread never waits for a file.
class ProbeScheduler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProbeScheduler)

public:
    explicit ProbeScheduler(QObject* parent = nullptr);
    // Drops queued requests and waits for nothing: a file being read (a huge header, a slow share) is left to
    // its worker, which ends with it, so that the program can end whatever a file does.
    ~ProbeScheduler() override;

    // Reads `path` on a worker; probed(id, facts) follows on this object's thread.
    void request(quint64 id, const QString& path);
    // Drops every request not yet started; results of the running ones are not delivered.
    void cancelAll();
    // What is read of each file requested from now on; the facts alone unless set.
    void setDepth(MediaProbe::ReadingDepth depth) { m_depth = depth; }

signals:
    void probed(quint64 id, const AudioFacts& facts);

private:
    // One file per processor at a time. Left behind, not deleted, when workers are still busy at the end.
    QThreadPool* m_pool = new QThreadPool;
    MediaProbe::ReadingDepth m_depth;
    // Raised by cancelAll(): results of a cancelled generation are dropped.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    // How a worker reaches this object: cut when the object goes, so that a worker that outlives it never
    // posts to it.
    std::shared_ptr<WorkerLink<ProbeScheduler>> m_link = std::make_shared<WorkerLink<ProbeScheduler>>(this);
};
