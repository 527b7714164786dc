#pragma once

#include "DecodingThread.h"
#include "PcmFormat.h"
#include "UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>

// Re-encodes a list of sources of any formats into one output file: every source is decoded in this process
// with FFmpeg's libraries to the same raw PCM, and one FFmpeg encoder process writes the output from those
// samples in list order (PcmRelay). Each source gives exactly its decoded samples, so parts of one recording
// join without gaps, and the output's length is the sum of theirs. What the encoder writes, and how, is the
// caller's: the engine knows no output format.
//
// The object lives on the caller's thread and reports there; the work runs on a thread of its own.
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

    // The encoder: a program that reads the raw PCM from its standard input and writes `outputPath`.
    struct Encoder
    {
        QString program;
        QStringList arguments;
        QString outputPath;
    };

    explicit PcmJoin(QObject* parent = nullptr);
    // Stops a running join, its decoding and its encoder, without a signal.
    ~PcmJoin() override;

    // Starts decoding `sources` to `format` and relaying their samples, in list order, to `encoder`. Every
    // start ends in one `finished`, reported later; false only while a join is running.
    bool start(const Encoder& encoder, const PcmFormat& format, const QList<Source>& sources);
    // Stops the decoding and the encoder and waits for them; emits finished(Cancelled) before it returns.
    // The output is left as it is, for the caller to remove.
    void cancel();
    bool isRunning() const { return m_running; }

    // Where each source starts in the output, in samples per channel; filled after a successful join.
    QList<qint64> sourceStarts() const { return m_starts; }
    // The output's length in samples per channel; known after a successful join.
    qint64 totalFrames() const { return m_frames; }
    // What was left out of damaged sources; known after a successful join.
    QList<DecodingThread::SourceDamage> damage() const { return m_damage; }
    // The raw PCM of the running or last join.
    PcmFormat format() const { return m_format; }

signals:
    void progress(qint64 samplesDone, qint64 samplesTotal);
    // `message` says what went wrong in plain words, naming the file; `encoderLog` is the end of what
    // FFmpeg's encoder logged.
    void finished(PcmJoin::Outcome outcome, const QString& message, const QByteArray& encoderLog);

private:
    void failLater(const QString& message);
    void stopWorker();

    std::thread m_worker;
    std::atomic<bool> m_cancelRequested{false};
    UniqueFd m_wakeFd;
    bool m_running = false;
    quint64 m_generation = 0; // reports of an earlier join are dropped
    PcmFormat m_format;
    QList<qint64> m_starts;
    qint64 m_frames = 0;
    QList<DecodingThread::SourceDamage> m_damage;
};
