#include "PcmRelay.h"

#include "ChildProcess.h"
#include "CommandText.h"
#include "EngineLog.h"
#include "FfmpegUrl.h"
#include "LibAv.h"
#include "Translation.h"

#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One pipe of 1 MiB holds about 3 s of stereo float audio at 44.1 kHz.
constexpr int kPipeBytes = 1 << 20;
// What the decoding may run ahead of the encoder: 8 chunks of 256 KiB, about 6 s of stereo float audio.
constexpr int kChunks = 8;
constexpr qsizetype kChunkBytes = 256 * 1024;
constexpr qint64 kProgressIntervalMs = 100;
// While the encoder has closed its standard error but is not yet reaped, waits are kept short.
constexpr int kReapPollMs = 2;
constexpr int kIdlePollMs = 100;

CHAINWAVE_DECLARE_TR_FUNCTIONS(PcmRelay)

void makeNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writing into the pipe of an encoder that has died raises SIGPIPE, which would end the program; this
// thread keeps it blocked and takes it back off when a write fails with EPIPE.
void blockBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void discardBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
    }
}

qint64 nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

PcmRelay::PcmRelay(Job job, int wakeFd, const std::atomic<bool>& cancelRequested, ProgressFunction progress)
    : m_job(std::move(job))
    , m_frameBytes(m_job.format.frameBytes())
    , m_wakeFd(wakeFd)
    , m_cancelRequested(cancelRequested)
    , m_progress(std::move(progress))
    , m_sourceFrames(std::size_t(m_job.sources.size()), -1)
{}

PcmRelay::~PcmRelay()
{
    stopAll();
}

PcmRelay::Result PcmRelay::run()
{
    blockBrokenPipeSignal();
    QString error;
    if (!m_job.format.isValid() || m_job.sources.isEmpty())
        return finish(Ending::Failed, tr("There is nothing to join."));
    const LibAv* av = LibAv::get(&error);
    if (!av)
        return finish(Ending::Failed, tr("FFmpeg's libraries cannot be loaded: %1").arg(error));
    m_queue = std::make_unique<PcmChunkQueue>(kChunks, kChunkBytes, m_frameBytes);
    if (!m_queue->isValid())
        return finish(Ending::Failed,
                      tr("The join cannot be set up: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    if (!startEncoder(&error))
        return finish(Ending::Failed, error);
    m_decoding = std::make_unique<DecodingThread>(*av, m_job.format, m_job.sources, *m_queue);
    m_decoding->start();
    reportProgress(true);

    for (;;) {
        if (m_cancelRequested.load())
            return finish(Ending::Cancelled, tr("The join was cancelled."));
        // A source that cannot be decoded stops the join at once.
        if (const std::optional<QString> failure = m_queue->failure())
            return finish(Ending::Failed, *failure);
        writeChunks();
        const bool allWritten = !m_chunk && m_queue->isFinished();
        if (allWritten && m_encoder.input)
            m_encoder.input.reset(); // the encoder finishes the file on end of input
        if (m_encoder.ended()) {
            const QString failure = judgeEncoder();
            if (!allWritten || m_encoderGone)
                return finish(Ending::Failed,
                              failure.isEmpty() ? tr("FFmpeg's encoder stopped before the end of the audio.")
                                                : failure);
            return failure.isEmpty() ? finish(Ending::Done, QString()) : finish(Ending::Failed, failure);
        }
        if (!pollOnce())
            return finish(Ending::Failed,
                          tr("Waiting for FFmpeg failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        reap();
        reportProgress(false);
    }
}

bool PcmRelay::startEncoder(QString* error)
{
    ChildProcess::Pipe input;
    ChildProcess::Pipe errors;
    if (!ChildProcess::makePipe(&input, kPipeBytes, error))
        return false;
    if (!ChildProcess::makePipe(&errors, 0, error))
        return false;
    if (lcEngine().isDebugEnabled()) {
        QStringList arguments;
        for (const QByteArray& argument : std::as_const(m_job.encoderArguments))
            arguments.append(QFile::decodeName(argument));
        qCDebug(lcEngine).noquote() << "encoding" << m_job.sources.size() << "sources,"
                                    << m_job.format.sampleRate << "Hz," << m_job.format.channels
                                    << "channels, with"
                                    << commandText(QFile::decodeName(m_job.program), arguments);
    }
    m_encoder.pid = ChildProcess::start(m_job.program, m_job.encoderArguments, input.readEnd.get(), -1,
                                        errors.writeEnd.get(), error);
    m_encoder.input = std::move(input.writeEnd);
    m_encoder.errors = std::move(errors.readEnd);
    if (m_encoder.pid < 0) {
        m_encoder.reaped = true;
        return false;
    }
    makeNonBlocking(m_encoder.input.get());
    makeNonBlocking(m_encoder.errors.get());
    return true;
}

bool PcmRelay::pollOnce()
{
    pollfd fds[4];
    nfds_t count = 0;
    const auto add = [&](int fd, short events) {
        if (fd >= 0)
            fds[count++] = {fd, events, 0};
        return fd >= 0 ? &fds[count - 1] : nullptr;
    };
    pollfd* wake = add(m_wakeFd, POLLIN);
    pollfd* errors = add(m_encoder.errors.get(), POLLIN);
    // Room in the encoder's pipe matters while a chunk waits; otherwise the next chunk does.
    if (m_chunk)
        add(m_encoder.input.get(), POLLOUT);
    pollfd* ready = m_chunk ? nullptr : add(m_queue->readyFd(), POLLIN);
    const bool reaping = !m_encoder.reaped && !m_encoder.errors;
    if (poll(fds, count, reaping ? kReapPollMs : kIdlePollMs) < 0)
        return errno == EINTR;
    if (wake && wake->revents) {
        quint64 value;
        ssize_t got = read(m_wakeFd, &value, sizeof value);
        static_cast<void>(got);
    }
    if (errors && errors->revents)
        readErrors();
    if (ready && ready->revents)
        m_queue->acknowledge();
    return true;
}

void PcmRelay::readErrors()
{
    char chunk[16384];
    for (;;) {
        const ssize_t got = read(m_encoder.errors.get(), chunk, sizeof chunk);
        if (got > 0) {
            m_encoder.log.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || errno != EAGAIN) {
            m_encoder.log.finish();
            m_encoder.errors.reset();
        }
        return;
    }
}

void PcmRelay::writeChunks()
{
    while (m_encoder.input) {
        if (!m_chunk) {
            m_chunk = m_queue->take();
            m_chunkDone = 0;
            if (!m_chunk)
                return;
        }
        if (m_chunk->source != m_currentSource) {
            m_currentSource = m_chunk->source;
            m_currentBytes = 0;
        }
        while (m_chunkDone < m_chunk->size) {
            const ssize_t written = write(m_encoder.input.get(), m_chunk->data.data() + m_chunkDone,
                                          std::size_t(m_chunk->size - m_chunkDone));
            if (written > 0) {
                m_chunkDone += written;
                m_currentBytes += written;
                m_bytesWritten += written;
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EAGAIN)
                return;
            // The encoder is gone; what it said tells why.
            discardBrokenPipeSignal();
            m_encoderGone = true;
            m_encoder.input.reset();
            return;
        }
        if (m_chunk->sourceEnds)
            m_sourceFrames[std::size_t(m_chunk->source)] = m_currentBytes / m_frameBytes;
        m_queue->giveBack(m_chunk);
        m_chunk = nullptr;
    }
}

void PcmRelay::reap()
{
    if (m_encoder.reaped || m_encoder.pid <= 0)
        return;
    int status = 0;
    if (waitpid(m_encoder.pid, &status, WNOHANG) == m_encoder.pid) {
        m_encoder.reaped = true;
        m_encoder.status = status;
    }
}

QString PcmRelay::judgeEncoder() const
{
    QString reason;
    const bool exitedWell = WIFEXITED(m_encoder.status) && WEXITSTATUS(m_encoder.status) == 0;
    if (!exitedWell || m_encoder.log.hasErrors()) {
        reason = m_encoder.log.firstError();
        // "file:/path/x.mp3: No such file or directory" would name the file twice.
        const QString prefix = FfmpegUrl::forFile(m_job.outputPath) + QLatin1String(": ");
        if (reason.startsWith(prefix))
            reason = reason.mid(prefix.size());
        if (reason.isEmpty() && WIFSIGNALED(m_encoder.status))
            reason = tr("FFmpeg was stopped by signal %1").arg(WTERMSIG(m_encoder.status));
        else if (reason.isEmpty() && WIFEXITED(m_encoder.status) && WEXITSTATUS(m_encoder.status) != 0)
            reason = tr("FFmpeg ended with exit code %1").arg(WEXITSTATUS(m_encoder.status));
        if (reason.isEmpty())
            reason = tr("FFmpeg reported an error");
    } else if (QFileInfo(m_job.outputPath).size() <= 0) {
        reason = tr("FFmpeg wrote nothing");
    }
    return reason.isEmpty() ? QString() : tr("FFmpeg cannot encode the output: %1").arg(reason);
}

void PcmRelay::reportProgress(bool force)
{
    if (!m_progress)
        return;
    const qint64 now = nowMs();
    if (!force && m_lastProgressMs >= 0 && now - m_lastProgressMs < kProgressIntervalMs)
        return;
    m_lastProgressMs = now;
    qint64 total = 0;
    for (qsizetype i = 0; i < m_job.sources.size(); ++i) {
        const qint64 known = m_sourceFrames[std::size_t(i)];
        total += known >= 0 ? known : m_job.sources[i].expectedFrames;
    }
    // A source that gives more than its duration promised counts with what it gave.
    if (m_currentSource < m_job.sources.size() && m_sourceFrames[std::size_t(m_currentSource)] < 0) {
        const qint64 given = m_currentBytes / m_frameBytes;
        const qint64 expected = m_job.sources[m_currentSource].expectedFrames;
        if (given > expected)
            total += given - expected;
    }
    const qint64 done = m_bytesWritten / m_frameBytes;
    m_progress(done, std::max(total, done));
}

void PcmRelay::stopAll()
{
    // The encoder first, killed before its input is closed (at the end of its input it would go on to finish
    // the file): a decoding busy in FFmpeg's libraries may hold this thread below for long, and a join that
    // is stopped must not leave an encoder writing meanwhile.
    if (!m_encoder.reaped)
        ChildProcess::killAndReap(m_encoder.pid);
    m_encoder.reaped = true;
    m_encoder.input.reset();
    m_encoder.errors.reset();
    // Then the decoding: it fills the queue the chunk being written belongs to.
    if (m_decoding)
        m_decoding->stop();
    if (m_chunk && m_queue)
        m_queue->giveBack(m_chunk);
    m_chunk = nullptr;
}

PcmRelay::Result PcmRelay::finish(Ending ending, const QString& message)
{
    stopAll();
    qCDebug(lcEngine).noquote() << "the re-encode ended:"
                                << (ending == Ending::Done     ? QStringLiteral("done")
                                    : ending == Ending::Failed ? QStringLiteral("failed: ") + message
                                                               : QStringLiteral("cancelled"));
    Result result;
    result.ending = ending;
    result.message = message;
    result.encoderLog = m_encoder.log.tail();
    if (m_decoding)
        result.damage = m_decoding->damage();
    if (ending == Ending::Done) {
        qint64 start = 0;
        for (qint64 frames : m_sourceFrames) {
            result.starts.append(start);
            start += frames;
        }
        result.frames = start;
        reportProgress(true);
    }
    return result;
}
