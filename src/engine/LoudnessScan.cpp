/*
 * Spreads a list of sources over a pool of threads by an atomic counter and brings progress and
 * the final result back to the owner's thread as queued calls. start() makes a new Worker for each
 * scan, which tells its reports from those of an earlier one. cancel(), the destructor and the
 * final report go through stopWorker(), which drops that Worker before it joins or detaches the
 * thread.
 */
#include "LoudnessScan.h"

#include "EngineLog.h"
#include "LibAv.h"

#include <QThread>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

LoudnessScan::LoudnessScan(QObject* parent)
    : QObject(parent)
{}

LoudnessScan::~LoudnessScan()
{
    stopWorker();
}

bool LoudnessScan::start(const QList<Source>& sources, int threads, std::shared_ptr<GainBoard> gains)
{
    if (m_running)
        return false;
    stopWorker();
    m_running = true;
    m_worker = std::make_shared<Worker>(this);
    m_result = {};
    // No more threads than sources, and at least one: 8 wanted for 3 sources gives 3, and an empty
    // list gives 1, which finds nothing to measure and reports Done.
    const int workers =
        int(std::min<qsizetype>(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()),
                                std::max<qsizetype>(1, sources.size())));
    // One thread hands the sources out to the measuring threads, waits for them and reports; without a board
    // the meters of all sources are kept until then, since the loudness of all together is worked out from
    // their blocks. The threads reach this object only through the link, and only to queue calls to it,
    // which check that they come from the current scan.
    m_thread = std::thread([worker = m_worker, sources, workers, gains = std::move(gains)] {
        QString loadError;
        // Without the libraries the scan still runs to its end: each source gets loadError as its
        // error.
        const LibAv* av = LibAv::get(&loadError);
        const auto count = std::size_t(sources.size());
        std::vector<std::unique_ptr<LoudnessMeter>> meters(count);
        QList<Measured> measured(sources.size());
        std::atomic<std::size_t> next{0};
        std::atomic<int> done{0};
        const auto work = [&] {
            // Each index goes to one thread, so the slots of measured and meters are written
            // without a lock.
            for (std::size_t i = next++; i < count && !worker->stop.load(); i = next++) {
                QString error = loadError;
                std::unique_ptr<LoudnessMeter> meter;
                if (av)
                    meter = LoudnessMeter::measure(*av, sources[qsizetype(i)].path,
                                                   sources[qsizetype(i)].format, worker->stop, &error);
                // A stop may have cut the measuring short, so a partial figure reaches neither the
                // list nor the board.
                if (worker->stop.load())
                    return;
                Measured& result = measured[qsizetype(i)];
                result.error = error;
                if (meter)
                    result.loudness = meter->result();
                qCDebug(lcEngine).noquote()
                    << "measured" << sources[qsizetype(i)].path << result.loudness.integrated << "LUFS,"
                    << result.loudness.truePeak << "dBTP" << error;
                if (!gains)
                    meters[i] = std::move(meter);
                else if (error.isEmpty())
                    gains->post(int(i), result.loudness);
                else
                    gains->fail(int(i), error);
                const int measuredCount = ++done;
                worker->link.queue([worker, measuredCount, total = int(count)](LoudnessScan* self) {
                    // The call holds its Worker alive, so a newer scan's Worker cannot have the
                    // same address and pass for it.
                    if (self->m_worker == worker && self->m_running)
                        emit self->progress(measuredCount, total);
                });
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < workers; ++t)
            pool.emplace_back(work);
        work();
        // The pool uses this thread's locals by reference, so it must end before they go.
        for (std::thread& thread : pool)
            thread.join();
        if (worker->stop.load()) {
            worker->link.markEnded();
            return;
        }
        std::vector<const LoudnessMeter*> all;
        for (const auto& meter : meters)
            all.push_back(meter.get());
        Result result{measured, LoudnessMeter::together(all)};
        worker->link.queue([worker, result = std::move(result)](LoudnessScan* self) {
            if (self->m_worker != worker || !self->m_running)
                return;
            // The measuring is over by now, so the wait is short. All state is settled before the
            // signal, so that a slot can read result() or start another scan.
            self->stopWorker();
            self->m_running = false;
            self->m_result = result;
            emit self->finished(Outcome::Done);
        });
        worker->link.markEnded();
    });
    return true;
}

void LoudnessScan::cancel()
{
    if (!m_running)
        return;
    stopWorker();
    m_running = false;
    emit finished(Outcome::Cancelled);
}

void LoudnessScan::stopWorker()
{
    if (!m_worker)
        return;
    // From here on, whatever the threads still report is of an earlier scan.
    const std::shared_ptr<Worker> worker = std::exchange(m_worker, nullptr);
    if (!m_thread.joinable())
        return;
    worker->stop = true;
    if (worker->link.cutAfter(kStopWait)) {
        m_thread.join();
    } else {
        qCDebug(lcEngine)
            << "the loudness measuring is busy in FFmpeg's libraries; it is left to end on its own";
        // The thread holds its own share or copy of worker, sources and gains, so it can outlast
        // this object.
        m_thread.detach();
    }
}
