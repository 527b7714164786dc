#pragma once

#include "GainBoard.h"
#include "LoudnessMeter.h"
#include "PcmFormat.h"
#include "WorkerLink.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Measures the loudness of many sources at once, one per processor, each decoded in this process to the
// form it is given (LoudnessMeter). The sources are taken in list order, so the first are known first. The
// object lives on the caller's thread and reports there; the work runs on threads of its own. As with the
// re-encode, a stop never waits long for them: one still inside a library call after kStopWait is left to
// end on its own, touching nothing of this object.
class LoudnessScan final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoudnessScan)

public:
    enum class Outcome
    {
        Done, // every source was measured or found unreadable (Measured::error)
        Cancelled,
    };
    Q_ENUM(Outcome)

    struct Source
    {
        QString path;
        PcmFormat format; // the rate and channels to measure at; the samples are floats
    };

    struct Measured
    {
        Loudness loudness;
        QString error; // why the source could not be decoded, without its name; empty when it was
    };

    struct Result
    {
        QList<Measured> sources;           // in the order given
        double together = Loudness::kNone; // all the sources as one programme
    };

    // How long a stop waits for the measuring before it leaves it to end on its own.
    static constexpr std::chrono::milliseconds kStopWait{500};

    explicit LoudnessScan(QObject* parent = nullptr);
    // Stops a running scan without a signal.
    ~LoudnessScan() override;

    // Starts measuring; finished() follows later. False while a scan runs. `threads` at or below zero: one
    // per processor. With `gains`, each source's loudness, or why it could not be measured, is put on the
    // board at its place as soon as it is known, before progress() tells of it: a join waits there. The
    // loudness of all together is then not worked out (Result::together stays Loudness::kNone), so that no
    // source's meter is kept once it is read. Whoever stops the scan stops that join too.
    bool start(const QList<Source>& sources, int threads = 0, std::shared_ptr<GainBoard> gains = {});
    // Stops the measuring, waiting at most kStopWait for it; emits finished(Cancelled) before it returns.
    void cancel();
    bool isRunning() const { return m_running; }

    // What the last scan found; filled when it is done.
    const Result& result() const { return m_result; }

signals:
    void progress(int measured, int total);
    void finished(LoudnessScan::Outcome outcome);

private:
    // What one scan's threads share with this object; it lives as long as either.
    struct Worker
    {
        explicit Worker(LoudnessScan* owner)
            : link(owner)
        {}
        std::atomic<bool> stop{false};
        WorkerLink<LoudnessScan> link;
    };

    void stopWorker();

    std::thread m_thread;
    std::shared_ptr<Worker> m_worker; // of the running or last scan; reports of an earlier one are dropped
    bool m_running = false;
    Result m_result;
};
