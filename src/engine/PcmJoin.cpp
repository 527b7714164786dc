#include "PcmJoin.h"

#include "PcmRelay.h"

#include <QFile>
#include <QFileInfo>
#include <sys/eventfd.h>
#include <unistd.h>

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
    stopWorker();
    m_running = true;
    ++m_generation;
    m_starts.clear();
    m_frames = 0;
    m_damage.clear();
    m_cancelRequested = false;
    m_format = format;

    const QFileInfo program(encoder.program);
    if (encoder.program.isEmpty() || !program.isFile() || !program.isExecutable()) {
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

    m_wakeFd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const quint64 generation = m_generation;
    // The relay starts the encoder from this thread, which lives until it has ended: its parent-death
    // signal is bound to it. The sources are decoded on a thread of the relay's own.
    m_worker = std::thread([this, generation, job = std::move(job)]() mutable {
        const auto report = [this, generation](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, done, total] {
                    if (generation == m_generation && m_running)
                        emit progress(done, total);
                },
                Qt::QueuedConnection);
        };
        PcmRelay relay(std::move(job), m_wakeFd.get(), m_cancelRequested, report);
        PcmRelay::Result result = relay.run();
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result)] {
                if (generation != m_generation || !m_running)
                    return;
                stopWorker();
                m_running = false;
                const Outcome outcome = result.ending == PcmRelay::Ending::Done     ? Outcome::Ok
                                        : result.ending == PcmRelay::Ending::Failed ? Outcome::Failed
                                                                                    : Outcome::Cancelled;
                if (outcome == Outcome::Ok) {
                    m_starts = result.starts;
                    m_frames = result.frames;
                    m_damage = result.damage;
                }
                emit finished(outcome, result.message, result.encoderLog);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void PcmJoin::cancel()
{
    if (!m_running)
        return;
    stopWorker();
    m_running = false;
    ++m_generation;
    emit finished(Outcome::Cancelled, tr("The join was cancelled."), QByteArray());
}

void PcmJoin::failLater(const QString& message)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, message] {
            if (generation != m_generation || !m_running)
                return;
            m_running = false;
            emit finished(Outcome::Failed, message, QByteArray());
        },
        Qt::QueuedConnection);
}

void PcmJoin::stopWorker()
{
    if (m_worker.joinable()) {
        m_cancelRequested = true;
        if (m_wakeFd) {
            const quint64 one = 1;
            ssize_t written = write(m_wakeFd.get(), &one, sizeof one);
            static_cast<void>(written);
        }
        m_worker.join();
    }
    m_wakeFd.reset();
}
