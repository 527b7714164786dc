/*
 * Runs one join on a thread of its own: start() checks the request and builds a PcmRelay job, the
 * thread runs it, and progress and the outcome come back as queued calls. Each join has its own
 * Worker, and a report counts only while that Worker is current and the join is running. cancel(),
 * the destructor and the final report go through stopWorker(), which drops the Worker, then joins
 * or detaches the thread.
 */
#include "PcmJoin.h"

#include "EngineLog.h"
#include "PcmRelay.h"

#include <QFile>
#include <QFileInfo>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {

QList<QByteArray> encoded(const QStringList& arguments)
{
    QList<QByteArray> result;
    result.reserve(arguments.size());
    for (const QString& argument : arguments)
        result.append(QFile::encodeName(argument));
    return result;
}

} // namespace

PcmJoin::PcmJoin(QObject* parent)
    : QObject(parent)
{}

PcmJoin::~PcmJoin()
{
    stopWorker();
}

bool PcmJoin::start(const Encoder& encoder, const PcmFormat& format, const QList<Source>& sources)
{
    if (m_running)
        return false;
    // A join that ended in failLater() has left its Worker behind; this clears it.
    stopWorker();
    m_running = true;
    // Made before the checks, since failLater() ties its message to this Worker.
    m_worker = std::make_shared<Worker>(this);
    m_starts.clear();
    m_frames = 0;
    m_spanCount = 0;
    m_damage.clear();
    m_format = format;

    const QFileInfo program(encoder.program);
    if (encoder.program.isEmpty() || !program.isFile() || !program.isExecutable()) {
        // Reported through finished() after start() has returned true, so that the caller hears of
        // this failure as of any later one.
        failLater(tr("FFmpeg was not found."));
        return true;
    }
    if (!format.isValid() || sources.isEmpty()) {
        failLater(tr("There is nothing to join."));
        return true;
    }

    PcmRelay::Job job;
    job.program = QFile::encodeName(program.absoluteFilePath());
    job.outputPath = encoder.outputPath;
    job.format = format;
    job.encoderArguments = encoded(encoder.arguments);
    job.sources = sources;
    job.spans = encoder.spans;

    m_worker->wakeFd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The relay starts the encoder from this thread, which lives until it has ended: its parent-death
    // signal is bound to it. The sources are decoded on a thread of the relay's own. The thread reaches this
    // object only through the link, and only to queue calls to it, which check that they come from the
    // current join.
    m_thread = std::thread([worker = m_worker, job = std::move(job)]() mutable {
        const auto report = [worker](qint64 done, qint64 total) {
            worker->link.queue([worker, done, total](PcmJoin* self) {
                // The call keeps its Worker alive, so a later join's Worker cannot share its
                // address and pass for it.
                if (self->m_worker == worker && self->m_running)
                    emit self->progress(done, total);
            });
        };
        PcmRelay relay(std::move(job), worker->wakeFd.get(), worker->cancelRequested, report);
        PcmRelay::Result result = relay.run();
        worker->link.queue([worker, result = std::move(result)](PcmJoin* self) {
            if (self->m_worker != worker || !self->m_running)
                return;
            // The relay has returned by now, so the stop request changes nothing and the wait is
            // short.
            self->stopWorker();
            self->m_running = false;
            const Outcome outcome = result.ending == PcmRelay::Ending::Done     ? Outcome::Ok
                                    : result.ending == PcmRelay::Ending::Failed ? Outcome::Failed
                                                                                : Outcome::Cancelled;
            // On any other outcome these stay as start() cleared them.
            if (outcome == Outcome::Ok) {
                self->m_starts = result.starts;
                self->m_frames = result.frames;
                self->m_damage = result.damage;
                self->m_spanCount = result.spans;
            }
            emit self->finished(outcome, result.message, result.encoderLog);
        });
        worker->link.markEnded();
    });
    return true;
}

void PcmJoin::cancel()
{
    if (!m_running)
        return;
    stopWorker();
    m_running = false;
    emit finished(Outcome::Cancelled, tr("The join was cancelled."), QByteArray());
}

void PcmJoin::failLater(const QString& message)
{
    QMetaObject::invokeMethod(
        this,
        [this, worker = m_worker, message] {
            // A cancel() in between has emptied m_worker and sent its own signal, so this one is
            // dropped.
            if (worker != m_worker || !m_running)
                return;
            m_running = false;
            emit finished(Outcome::Failed, message, QByteArray());
        },
        Qt::QueuedConnection);
}

void PcmJoin::stopWorker()
{
    if (!m_worker)
        return;
    // From here on, whatever the thread still reports is of an earlier join.
    const std::shared_ptr<Worker> worker = std::exchange(m_worker, nullptr);
    if (!m_thread.joinable())
        return;
    // Set before the wake-up, so that a thread woken by the eventfd finds the flag already set.
    worker->cancelRequested = true;
    if (worker->wakeFd) {
        const quint64 one = 1;
        ssize_t written = write(worker->wakeFd.get(), &one, sizeof one);
        static_cast<void>(written);
    }
    if (worker->link.cutAfter(kStopWait)) {
        m_thread.join();
    } else {
        qCDebug(lcEngine)
            << "the re-encode's thread is busy in FFmpeg's libraries; it is left to end on its own";
        // The thread owns its job and a share of the Worker, so the eventfd stays open for it even
        // after this object is gone.
        m_thread.detach();
    }
}
