#pragma once

#include "ProcessLog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <sys/types.h>
#include <vector>

// One re-encoding join from start to end, on the thread that calls run(): one FFmpeg encoder reads raw
// PCM from a pipe and writes the output; the sources are decoded one after another by FFmpeg decoders,
// each writing the same raw PCM into a pipe of its own, and their output is copied in list order into the
// encoder's pipe. The decoder of the next source starts while the current one is copied, so decoding and
// encoding overlap; at most two decoders and the encoder run at once, and what is held in memory is the
// pipes and one copy buffer. Every child gets SIGKILL if this thread ends before it does.
class PcmRelay final
{
public:
    struct Source
    {
        QString name;                // how messages name the file
        QByteArray url;              // the name FFmpeg was given, taken out of its messages
        QList<QByteArray> arguments; // the decoder's arguments
        qint64 expectedFrames = 0;   // from the duration read beforehand; 0 when unknown or empty
    };

    struct Job
    {
        QByteArray program;
        QList<QByteArray> encoderArguments;
        QString outputPath;
        QList<Source> sources;
        int frameBytes = 0;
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
        QList<qint64> starts; // where each source starts in the output, in frames
        qint64 frames = 0;    // the output's length
    };

    using ProgressFunction = std::function<void(qint64 framesDone, qint64 framesTotal)>;

    // `cancelRequested` is read between steps; `wakeFd` (an eventfd, or -1) interrupts a wait for it.
    PcmRelay(Job job, int wakeFd, const std::atomic<bool>& cancelRequested, ProgressFunction progress);
    ~PcmRelay();
    PcmRelay(const PcmRelay&) = delete;
    PcmRelay& operator=(const PcmRelay&) = delete;

    Result run();

private:
    struct Child
    {
        pid_t pid = -1;
        int data = -1;   // a decoder's standard output, or the encoder's standard input
        int errors = -1; // its standard error
        ProcessLog log;
        bool reaped = false;
        int status = 0;
        int source = -1;  // a decoder's source
        qint64 bytes = 0; // what a decoder has given so far
        bool dataEnded = false;

        bool ended() const { return reaped && errors < 0; }
    };

    bool startEncoder(QString* error);
    bool startDecoder(QString* error);
    bool pollOnce();
    void readErrors(Child& child);
    void readData(Child& decoder);
    void writeData();
    void reap(Child& child);
    QString judgeDecoder(const Child& decoder) const;
    QString judgeEncoder() const;
    QString reasonOf(const Child& child, const QByteArray& url) const;
    void reportProgress(bool force);
    void stopAll();
    Result finish(Ending ending, const QString& message);

    Job m_job;
    int m_wakeFd;
    const std::atomic<bool>& m_cancelRequested;
    ProgressFunction m_progress;

    Child m_encoder;
    std::deque<Child> m_decoders; // in list order: finished ones waiting to be judged, the current, the next
    qsizetype m_nextSource = 0;
    std::vector<qint64> m_sourceFrames; // known once a source's decoder has ended, -1 before
    std::vector<char> m_buffer;
    qsizetype m_pendingStart = 0;
    qsizetype m_pendingEnd = 0;
    qint64 m_bytesWritten = 0;
    bool m_encoderGone = false; // its pipe broke
    qint64 m_lastProgressMs = -1;
};
