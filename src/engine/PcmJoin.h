#pragma once

#include "DecodingThread.h"
#include "PcmFormat.h"
#include "SpanLayout.h"
#include "UniqueFd.h"
#include "WorkerLink.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Re-encodes a list of sources of any formats into one output file: every source is decoded in this process
// with FFmpeg's libraries to the same raw PCM, and an FFmpeg encoder process writes the output from those
// samples in list order (PcmRelay), or several at once where the caller's span layout allows, their spans
// joined into one stream (SpanAssembler). Each source gives exactly its decoded samples, so parts of one
// recording join without gaps, and the output's length is the sum of theirs. What the encoder writes, and
// how, is the caller's: the engine knows no output format, only how the codec's spans join.
//
// The object lives on the caller's thread and reports there; the work runs on a thread of its own. A stop
// (cancel, destruction) never waits long for that thread: FFmpeg's libraries may be in a call that nothing
// interrupts (a resampler's set-up, an open() the system holds back), and such a thread is left to end on its
// own once its encoder is killed. It touches nothing of this object then.
class PcmJoin final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PcmJoin)

public:
    enum class Outcome
    {
        Ok,
        Failed,
        Cancelled,
    };
    Q_ENUM(Outcome)

    using Source = DecodingThread::Source;

    // The encoder: a program that reads the raw PCM from its standard input and writes `outputPath`; or,
    // where `spans` is parallel, several of it at once, each writing a span that the engine joins into
    // `outputPath`.
    struct Encoder
    {
        QString program;
        QStringList arguments;
        QString outputPath;
        SpanLayout spans{};
    };

    // How long a stop waits for the work's thread before it leaves it to end on its own.
    static constexpr std::chrono::milliseconds kStopWait{500};

    explicit PcmJoin(QObject* parent = nullptr);
    // Stops a running join, its decoding and its encoder, without a signal.
    ~PcmJoin() override;

    // Starts decoding `sources` to `format` and relaying their samples, in list order, to `encoder`. Every
    // start ends in one `finished`, reported later; false only while a join is running.
    bool start(const Encoder& encoder, const PcmFormat& format, const QList<Source>& sources);
    // Stops the decoding and the encoder, waiting at most kStopWait for them; emits finished(Cancelled)
    // before it returns. The output is left as it is, for the caller to remove.
    void cancel();
    bool isRunning() const { return m_running; }

    // Where each source starts in the output, in samples per channel; filled after a successful join.
    QList<qint64> sourceStarts() const { return m_starts; }
    // The output's length in samples per channel; known after a successful join.
    qint64 totalFrames() const { return m_frames; }
    // What was left out of damaged sources; known after a successful join.
    QList<DecodingThread::SourceDamage> damage() const { return m_damage; }
    // How many encoders wrote the output; known after a successful join.
    int spanCount() const { return m_spanCount; }
    // The raw PCM of the running or last join.
    PcmFormat format() const { return m_format; }

signals:
    void progress(qint64 samplesDone, qint64 samplesTotal);
    // `message` says what went wrong in plain words, naming the file; `encoderLog` is the end of what
    // FFmpeg's encoder logged.
    void finished(PcmJoin::Outcome outcome, const QString& message, const QByteArray& encoderLog);

private:
    // What one join's thread shares with this object; it lives as long as either.
    struct Worker
    {
        explicit Worker(PcmJoin* owner)
            : link(owner)
        {}
        std::atomic<bool> cancelRequested{false};
        UniqueFd wakeFd; // an eventfd that interrupts the relay's wait for the cancel
        WorkerLink<PcmJoin> link;
    };

    void failLater(const QString& message);
    void stopWorker();

    std::thread m_thread;
    std::shared_ptr<Worker> m_worker; // of the running or last join; reports of an earlier one are dropped
    bool m_running = false;
    PcmFormat m_format;
    QList<qint64> m_starts;
    qint64 m_frames = 0;
    int m_spanCount = 0;
    QList<DecodingThread::SourceDamage> m_damage;
};
