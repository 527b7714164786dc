/*
 * Joins sources by re-encoding them: start() settles a common PCM format, describes the work in a
 * job and runs a PcmRelay with it on a worker thread. Progress and the result come back as queued
 * calls on this object's thread, where the members are changed and the signals emitted. Each
 * queued call carries the generation it was made for and is dropped once that is over. The worker
 * uses m_wakeFd and m_cancelRequested, so stopWorker() waits for it before closing the descriptor.
 */
#include "PcmJoin.h"

#include "OutputFormats.h"
#include "PcmCommands.h"
#include "PcmRelay.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Paths among the arguments must reach FFmpeg in the bytes the file system uses for them.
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

// The worker holds `this`, and destroying a std::thread that is still joinable ends the program.
PcmJoin::~PcmJoin()
{
    stopWorker();
}

// False means that a join is already running. Other failures found here return true and arrive
// through finished(), so a caller has one place to handle them.
bool PcmJoin::start(const QString& ffmpeg, const QStringList& sources, const QList<AudioFacts>& facts,
                    const QString& format, const QString& outputPath, const QStringList& extraEncoderArgs,
                    const QString& muxer)
{
    if (m_running)
        return false;
    stopWorker();
    m_running = true;
    ++m_generation;
    m_starts.clear();
    m_frames = 0;
    // Cleared after stopWorker(), which sets it to make a worker end.
    m_cancelRequested = false;
    m_format = chooseOutputPcm(facts, format);

    const OutputFormat* encoder = OutputFormats::find(format);
    const QFileInfo program(ffmpeg);
    if (ffmpeg.isEmpty() || !program.isFile() || !program.isExecutable()) {
        failLater(tr("FFmpeg was not found."));
        return true;
    }
    // Sources and facts are paired by index below, so their counts must agree.
    if (!encoder || sources.isEmpty() || sources.size() != facts.size()) {
        failLater(tr("There is nothing to join into %1.").arg(format));
        return true;
    }

    PcmRelay::Job job;
    job.program = QFile::encodeName(program.absoluteFilePath());
    job.outputPath = outputPath;
    job.format = m_format;
    job.encoderArguments =
        encoded(PcmCommands::encoderArguments(*encoder, m_format, outputPath, extraEncoderArgs,
                                              muxer.isEmpty() ? QString::fromLatin1(encoder->muxer) : muxer));
    job.sources.reserve(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        PcmRelay::Source source;
        source.path = sources[i];
        source.name = QFileInfo(sources[i]).fileName();
        // 2.5 seconds at 44100 Hz give 110250 frames; without a known duration the field keeps its
        // default.
        if (facts[i].durationSeconds > 0)
            source.expectedFrames = std::llround(facts[i].durationSeconds * m_format.sampleRate);
        job.sources.append(std::move(source));
    }

    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The worker gets its own copy, as m_generation moves on when the join is cancelled or another
    // starts.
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
        PcmRelay relay(std::move(job), m_wakeFd, m_cancelRequested, report);
        PcmRelay::Result result = relay.run();
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result)] {
                // A cancel() may come after the relay has ended but before this call is delivered;
                // it has then reported the ending itself.
                if (generation != m_generation || !m_running)
                    return;
                // The relay has returned by now, so this merely waits for the thread's last steps
                // and closes the descriptor.
                stopWorker();
                m_running = false;
                const Outcome outcome = result.ending == PcmRelay::Ending::Done     ? Outcome::Ok
                                        : result.ending == PcmRelay::Ending::Failed ? Outcome::Failed
                                                                                    : Outcome::Cancelled;
                // After any other ending, the starts and frame count stay as start() cleared them.
                if (outcome == Outcome::Ok) {
                    m_starts = result.starts;
                    m_frames = result.frames;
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
    // Blocks until the worker has ended. The new generation then drops what it had queued, and
    // finished() is emitted before cancel() returns.
    stopWorker();
    m_running = false;
    ++m_generation;
    emit finished(Outcome::Cancelled, tr("The join was cancelled."), QByteArray());
}

void PcmJoin::failLater(const QString& message)
{
    // Queued so that finished() comes after start() has returned; a cancel() in between makes the
    // message void.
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
        // Set before the write, so that it is already set when the descriptor wakes the relay.
        m_cancelRequested = true;
        if (m_wakeFd >= 0) {
            const quint64 one = 1;
            // The eventfd's counter keeps the wake-up until it is read, even if nobody is waiting
            // yet.
            ssize_t written = write(m_wakeFd, &one, sizeof one);
            static_cast<void>(written);
        }
        m_worker.join();
    }
    // Closed after the join, since the relay may use the descriptor until its thread ends; -1
    // makes a second call harmless.
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
        m_wakeFd = -1;
    }
}
