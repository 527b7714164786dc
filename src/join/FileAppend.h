#pragma once

#include "WorkerLink.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

// Appends a file, from some offset on, to the end of another, on a thread of its own: the bytes of a joined
// stream after its header may be gigabytes, and the window goes on meanwhile. The kernel copies them where
// it can (copy_file_range), without passing them through this process.
class FileAppend final : public QObject
{
    Q_OBJECT

public:
    explicit FileAppend(QObject* parent = nullptr);
    // Stops a copy still running and waits for its thread.
    ~FileAppend() override;

    // Starts appending `from` (from byte `offset` on) to `to`; a copy still running is stopped first.
    void start(const QString& from, qint64 offset, const QString& to);
    // Stops the copy, if one runs; `finished` is not emitted for it. What was appended stays appended.
    void cancel();

signals:
    // Emitted once per start, unless cancelled: `error` is empty when every byte was appended, and
    // `diskFull` says when the disk had no room for them.
    void finished(const QString& error, bool diskFull);

private:
    struct Worker
    {
        explicit Worker(FileAppend* owner)
            : link(owner)
        {}
        std::atomic<bool> stop{false};
        WorkerLink<FileAppend> link;
    };

    std::shared_ptr<Worker> m_worker;
    std::thread m_thread;
};
