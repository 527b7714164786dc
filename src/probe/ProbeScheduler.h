#pragma once

#include "MediaProbe.h"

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
    // Waits only for the files being read at this moment; queued ones are dropped.
    ~ProbeScheduler() override;

    // Reads `path` on a worker; probed(id, facts) follows on this object's thread.
    void request(quint64 id, const QString& path);
    // Drops every request not yet started; results of the running ones are not delivered.
    void cancelAll();
    // How many files are read at once; one per processor unless set.
    // What is read of each file requested from now on; the facts alone unless set.
    void setDepth(MediaProbe::ReadingDepth depth) { m_depth = depth; }

signals:
    void probed(quint64 id, const AudioFacts& facts);

private:
    QThreadPool m_pool;
    MediaProbe::ReadingDepth m_depth;
    // Raised by cancelAll(): results of a cancelled generation are dropped.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
};
