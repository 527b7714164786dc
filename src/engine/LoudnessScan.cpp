#include "LoudnessScan.h"

#include "EngineLog.h"
#include "LibAv.h"

#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

LoudnessScan::LoudnessScan(QObject* parent)
    : QObject(parent)
{}

LoudnessScan::~LoudnessScan()
{
    stopWorker();
}

bool LoudnessScan::start(const QList<Source>& sources, int threads)
{
    if (m_running)
        return false;
    stopWorker();
    m_running = true;
    m_stop = false;
    m_result = {};
    const quint64 generation = ++m_generation;
    const int workers =
        int(std::min<qsizetype>(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()),
                                std::max<qsizetype>(1, sources.size())));
    // One thread hands the sources out to the measuring threads, waits for them and reports; the meters of
    // all sources are kept until then, since the loudness of all together is worked out from their blocks.
    m_worker = std::thread([this, generation, sources, workers] {
        QString loadError;
        const LibAv* av = LibAv::get(&loadError);
        const auto count = std::size_t(sources.size());
        std::vector<std::unique_ptr<LoudnessMeter>> meters(count);
        QList<Measured> measured(sources.size());
        std::atomic<std::size_t> next{0};
        std::atomic<int> done{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < count && !m_stop.load(); i = next++) {
                QString error = loadError;
                if (av)
                    meters[i] = LoudnessMeter::measure(*av, sources[qsizetype(i)].path,
                                                       sources[qsizetype(i)].format, m_stop, &error);
                if (m_stop.load())
                    return;
                measured[qsizetype(i)].error = error;
                if (meters[i])
                    measured[qsizetype(i)].loudness = meters[i]->result();
                qCDebug(lcEngine).noquote()
                    << "measured" << sources[qsizetype(i)].path << measured[qsizetype(i)].loudness.integrated
                    << "LUFS," << measured[qsizetype(i)].loudness.truePeak << "dBTP" << error;
                const int measuredCount = ++done;
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, measuredCount, total = int(count)] {
                        if (generation == m_generation && m_running)
                            emit progress(measuredCount, total);
                    },
                    Qt::QueuedConnection);
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < workers; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& thread : pool)
            thread.join();
        if (m_stop.load())
            return;
        std::vector<const LoudnessMeter*> all;
        for (const auto& meter : meters)
            all.push_back(meter.get());
        Result result{measured, LoudnessMeter::together(all)};
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result)] {
                if (generation != m_generation || !m_running)
                    return;
                stopWorker();
                m_running = false;
                m_result = result;
                emit finished(Outcome::Done);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void LoudnessScan::cancel()
{
    if (!m_running)
        return;
    stopWorker();
    m_running = false;
    ++m_generation;
    emit finished(Outcome::Cancelled);
}

void LoudnessScan::stopWorker()
{
    if (m_worker.joinable()) {
        m_stop = true;
        m_worker.join();
    }
}
