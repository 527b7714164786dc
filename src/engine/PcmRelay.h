#pragma once

#include "DecodingThread.h"
#include "PcmChunkQueue.h"
#include "PcmFormat.h"
#include "ProcessLog.h"
#include "SampleDigest.h"
#include "SpanAssembler.h"
#include "SpanLayout.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class QTemporaryFile;
struct LibAv;

// One re-encoding join from start to end, on the thread that calls run(). The sources are decoded in this
// process, one after another, by a DecodingThread, and their samples are written in list order into the
// pipe of an FFmpeg encoder. Decoding runs ahead of the encoding by what the chunk queue holds (a few MB), so
// the two work on different processors.
//
// Where the job's span layout allows it, several encoders work at once: the output is cut into spans of a
// fixed length, each encoded by an encoder of its own into a file of its own, as many at a time as the
// layout's jobs; the samples of a span wait in memory while its encoder takes them, so that the decoding can
// go on to the next span. Once every span is encoded, SpanAssembler joins them into the output.
//
// Every encoder gets SIGKILL if this thread ends before it does, and as soon as a run that stops early ends,
// before the decoding is stopped (which waits for a call into FFmpeg's libraries to return).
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
        SpanLayout spans; // one encoder unless it is parallel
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
        int spans = 0;                              // how many encoders wrote it
    };

    using ProgressFunction = std::function<void(qint64 framesDone, qint64 framesTotal)>;

    // What the samples waiting for the encoders of a parallel join may take, all spans together; a span's
    // length follows from it and from the jobs.
    static constexpr qint64 kSpanMemoryBytes = qint64(48) << 20;

    // `cancelRequested` is read between steps; `wakeFd` (an eventfd, or -1) interrupts a wait for it.
    PcmRelay(Job job, int wakeFd, const std::atomic<bool>& cancelRequested, ProgressFunction progress);
    ~PcmRelay();
    PcmRelay(const PcmRelay&) = delete;
    PcmRelay& operator=(const PcmRelay&) = delete;

    Result run();

    // The length of a parallel join's spans, in samples per channel: what the memory allows each of the
    // layout's jobs, at most two minutes, about half a job's share of `expectedFrames` (so that a short
    // join still has a span per encoder), at least a second, a multiple of the layout's alignment.
    static qint64 spanFrames(const SpanLayout& layout, const PcmFormat& format, qint64 expectedFrames);

private:
    // Samples waiting for an encoder: a copy (a parallel join's, whose chunks go back to the decoding at once
    // and may feed two lanes), or the chunk itself, given back once written (one encoder's).
    struct Piece
    {
        QByteArray copy;
        PcmChunkQueue::Chunk* chunk = nullptr;
        qsizetype from = 0; // of the chunk's bytes
        qsizetype size() const { return chunk ? chunk->size - from : copy.size(); }
        const char* data() const { return chunk ? chunk->data.data() + from : copy.constData(); }
    };

    // One encoder process: the only one, or one of a parallel join's lanes. A lane encodes every jobs-th
    // span, one after another as one stream, each with its lead-in and lead-out: FLAC's frames and AAC's,
    // cut where a span's own samples begin and end, come out whole, and the encoder starts once per lane.
    struct Encoder
    {
        int lane = 0;
        QString outputPath;
        pid_t pid = -1;
        UniqueFd input;  // its standard input
        UniqueFd errors; // its standard error
        ProcessLog log;
        bool reaped = false;
        bool gone = false; // its pipe broke
        int status = 0;
        bool inputComplete = false;  // all of its input is waiting or written
        qint64 fedFrames = 0;        // of its input, passed on to it
        std::deque<Piece> waiting;   // its samples not yet written, oldest first
        qsizetype waitingOffset = 0; // of the first piece, written
        qint64 waitingBytes = 0;

        bool ended() const { return reaped && !errors; }
    };

    // Where a span lies: its lane, where its input starts in the lane, and where in the output.
    struct SpanRecord
    {
        int lane = 0;
        qint64 laneFirst = 0;
        qint64 inputFirst = 0;
        qint64 firstFrame = 0;
    };

    bool isParallel() const { return m_spanFrames > 0; }
    Encoder* startEncoder(int lane, QString* error);
    Encoder* laneOf(int span, QString* error);
    Encoder* encoderOf(int lane) const;
    void pass(Encoder& encoder, const char* data, qint64 frames);
    void lend(Encoder& encoder);
    void release(Piece& piece);
    bool pollOnce();
    void readErrors(Encoder& encoder);
    bool pump(QString* error);
    bool feed(QString* error);
    void feedPiece(const char* data, qint64 frames);
    void writeWaiting(Encoder& encoder);
    void reap();
    QString judge(const Encoder& encoder) const;
    SpanAssembler::Outcome assemble();
    void reportProgress(bool force);
    void stopAll();
    Result finish(Ending ending, const QString& message);

    Job m_job;
    int m_frameBytes;
    int m_wakeFd;
    const std::atomic<bool>& m_cancelRequested;
    ProgressFunction m_progress;
    qint64 m_spanFrames = 0; // 0: one encoder for everything
    qint64 m_waitLimit = 0;  // what may wait for a lane before the decoding waits, in bytes
    const LibAv* m_av = nullptr;

    std::vector<std::unique_ptr<Encoder>> m_encoders; // running, or ended and not yet judged
    std::vector<SpanRecord> m_spans;
    std::vector<std::unique_ptr<QTemporaryFile>> m_laneFiles; // a parallel join's, one per lane
    QByteArray m_lastLog;                                     // what the last encoder to end logged
    std::unique_ptr<PcmChunkQueue> m_queue;
    std::unique_ptr<DecodingThread> m_decoding; // stopped before the queue goes
    PcmChunkQueue::Chunk* m_chunk = nullptr;    // the chunk being passed on
    qsizetype m_chunkDone = 0;                  // of its bytes, passed on
    std::vector<qint64> m_sourceFrames;         // known once a source has ended, -1 before
    qint64 m_currentBytes = 0;                  // passed on of the source at hand
    int m_currentSource = 0;
    qint64 m_position = 0;     // frames passed on
    qint64 m_bytesWritten = 0; // to all encoders
    QByteArray m_recent;       // a parallel join's last lead-in of samples, a ring
    qint64 m_recentFrames = 0;
    std::unique_ptr<SampleDigest> m_md5; // a FLAC output's samples, as FLAC sums them
    std::vector<QByteArray> m_spare;     // copies written, kept for the next: fresh memory costs page faults
    qint64 m_framesDone = 0;             // as last reported
    qint64 m_lastProgressMs = -1;
};
