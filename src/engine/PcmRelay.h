#pragma once

#include "DecodingThread.h"
#include "PcmChunkQueue.h"
#include "PcmFormat.h"
#include "ProcessLog.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

// One re-encoding join from start to end, on the thread that calls run(): one FFmpeg encoder reads raw PCM
// from a pipe and writes the output; the sources are decoded in this process, one after another, by a
// DecodingThread, and their samples are written in list order into the encoder's pipe. Decoding runs ahead
// of the encoder by what the chunk queue holds (a few MB), so the two work on different processors. The
// encoder gets SIGKILL if this thread ends before it does, and as soon as a run that stops early ends, before
// the decoding is stopped (which waits for a call into FFmpeg's libraries to return).
class PcmRelay final
{
public:
    using Source = DecodingThread::Source;

    struct Job
    {
        QByteArray program;
        QList<QByteArray> encoderArguments;
        QString outputPath;
        QList<Source> sources;
        PcmFormat format;
    };

    enum class Ending
    {
        Done,
        Failed,
        Cancelled,
    };

    struct Result
    {
        Ending ending = Ending::Failed;
        QString message;
        QByteArray encoderLog;
        QList<qint64> starts;                       // where each source starts in the output, in frames
        qint64 frames = 0;                          // the output's length
        QList<DecodingThread::SourceDamage> damage; // what was left out of damaged sources
    };

    using ProgressFunction = std::function<void(qint64 framesDone, qint64 framesTotal)>;

    // `cancelRequested` is read between steps; `wakeFd` (an eventfd, or -1) interrupts a wait for it.
    PcmRelay(Job job, int wakeFd, const std::atomic<bool>& cancelRequested, ProgressFunction progress);
    ~PcmRelay();
    PcmRelay(const PcmRelay&) = delete;
    PcmRelay& operator=(const PcmRelay&) = delete;

    Result run();

private:
    struct Encoder
    {
        pid_t pid = -1;
        UniqueFd input;  // its standard input
        UniqueFd errors; // its standard error
        ProcessLog log;
        bool reaped = false;
        int status = 0;

        bool ended() const { return reaped && !errors; }
    };

    bool startEncoder(QString* error);
    bool pollOnce();
    void readErrors();
    void writeChunks();
    void reap();
    QString judgeEncoder() const;
    void reportProgress(bool force);
    void stopAll();
    Result finish(Ending ending, const QString& message);

    Job m_job;
    int m_frameBytes;
    int m_wakeFd;
    const std::atomic<bool>& m_cancelRequested;
    ProgressFunction m_progress;

    Encoder m_encoder;
    std::unique_ptr<PcmChunkQueue> m_queue;
    std::unique_ptr<DecodingThread> m_decoding; // stopped before the queue goes
    PcmChunkQueue::Chunk* m_chunk = nullptr;    // the chunk being written
    qsizetype m_chunkDone = 0;                  // of its bytes, written
    std::vector<qint64> m_sourceFrames;         // known once a source has ended, -1 before
    qint64 m_currentBytes = 0;                  // written of the source at hand
    int m_currentSource = 0;
    qint64 m_bytesWritten = 0;
    bool m_encoderGone = false; // its pipe broke
    qint64 m_lastProgressMs = -1;
};
