#include "PcmRelay.h"

#include "ChildProcess.h"
#include "CommandText.h"
#include "EngineLog.h"
#include "FfmpegUrl.h"
#include "LibAv.h"
#include "SpanAssembler.h"
#include "Translation.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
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
// Written copies kept for the next pieces of a parallel join, about a lane's pipe each.
constexpr std::size_t kSpareCopies = 32;
constexpr qint64 kProgressIntervalMs = 100;
// A parallel join's spans: at most two minutes, at least a second.
constexpr qint64 kLongestSpanSeconds = 120;
constexpr qint64 kShortestSpanSeconds = 1;
// While an encoder has closed its standard error but is not yet reaped, waits are kept short.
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

// The speakers of the layout the encoders are told, as FFmpeg's mask; 0 when the layout names none.
quint64 speakerMask(const LibAv& av, const PcmFormat& format)
{
    AVChannelLayout layout{};
    quint64 mask = 0;
    if (av.av_channel_layout_from_string(&layout, format.channelLayout().toLatin1().constData()) == 0 &&
        layout.order == AV_CHANNEL_ORDER_NATIVE)
        mask = layout.u.mask;
    av.av_channel_layout_uninit(&layout);
    return mask;
}

} // namespace

PcmRelay::PcmRelay(Job job, int wakeFd, const std::atomic<bool>& cancelRequested, ProgressFunction progress)
    : m_job(std::move(job))
    , m_frameBytes(m_job.format.frameBytes())
    , m_wakeFd(wakeFd)
    , m_cancelRequested(cancelRequested)
    , m_progress(std::move(progress))
    , m_sourceFrames(std::size_t(m_job.sources.size()), -1)
{
    if (m_job.spans.isParallel() && m_job.format.isValid()) {
        qint64 expected = 0;
        for (const Source& source : std::as_const(m_job.sources))
            expected += source.expectedFrames;
        m_spanFrames = spanFrames(m_job.spans, m_job.format, expected);
        m_waitLimit = m_spanFrames * m_frameBytes;
    }
}

PcmRelay::~PcmRelay()
{
    stopAll();
}

qint64 PcmRelay::spanFrames(const SpanLayout& layout, const PcmFormat& format, qint64 expectedFrames)
{
    const qint64 jobs = std::max(layout.jobs, 1);
    const qint64 align = std::max(layout.frameAlign, 1);
    qint64 frames = std::min(kSpanMemoryBytes / (jobs * std::max(format.frameBytes(), 1)),
                             kLongestSpanSeconds * format.sampleRate);
    if (expectedFrames > 0)
        frames = std::min(frames, expectedFrames / (2 * jobs));
    // A lead-in may reach back over several spans; a lead-out stays within the next.
    frames = std::max({frames, kShortestSpanSeconds * format.sampleRate, qint64(layout.leadOut)});
    return std::max(align, frames / align * align);
}

PcmRelay::Result PcmRelay::run()
{
    blockBrokenPipeSignal();
    QString error;
    if (!m_job.format.isValid() || m_job.sources.isEmpty())
        return finish(Ending::Failed, tr("There is nothing to join."));
    m_av = LibAv::get(&error);
    if (!m_av)
        return finish(Ending::Failed, tr("FFmpeg's libraries cannot be loaded: %1").arg(error));
    m_queue = std::make_unique<PcmChunkQueue>(kChunks, kChunkBytes, m_frameBytes);
    if (!m_queue->isValid())
        return finish(Ending::Failed,
                      tr("The join cannot be set up: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    if (isParallel() && m_job.spans.codec == SpanCodec::Flac)
        m_md5 = std::make_unique<SampleDigest>(m_job.format.kind);
    // One encoder is there from the start; a parallel join's start as their spans come.
    if (!isParallel() && !startEncoder(0, &error))
        return finish(Ending::Failed, error);
    m_decoding = std::make_unique<DecodingThread>(*m_av, m_job.format, m_job.sources, *m_queue);
    m_decoding->start();
    reportProgress(true);

    for (;;) {
        if (m_cancelRequested.load())
            return finish(Ending::Cancelled, tr("The join was cancelled."));
        // A source that cannot be decoded stops the join at once.
        if (const std::optional<QString> failure = m_queue->failure())
            return finish(Ending::Failed, *failure);
        if (!pump(&error))
            return finish(Ending::Failed, error);
        const bool allPassedOn = !m_chunk && m_queue->isFinished();
        for (const std::unique_ptr<Encoder>& encoder : m_encoders) {
            if (allPassedOn)
                encoder->inputComplete = true;
            // An encoder finishes its file on the end of its input.
            if (encoder->inputComplete && encoder->waitingBytes == 0 && encoder->input)
                encoder->input.reset();
        }
        for (auto it = m_encoders.begin(); it != m_encoders.end();) {
            const Encoder& encoder = **it;
            if (!encoder.ended()) {
                ++it;
                continue;
            }
            const QString failure = judge(encoder);
            m_lastLog = encoder.log.tail();
            if (!encoder.inputComplete || encoder.waitingBytes > 0 || encoder.gone)
                return finish(Ending::Failed,
                              failure.isEmpty() ? tr("FFmpeg's encoder stopped before the end of the audio.")
                                                : failure);
            if (!failure.isEmpty())
                return finish(Ending::Failed, failure);
            it = m_encoders.erase(it);
        }
        if (allPassedOn && m_encoders.empty()) {
            if (isParallel()) {
                const SpanAssembler::Outcome joined = assemble();
                if (m_cancelRequested.load())
                    return finish(Ending::Cancelled, tr("The join was cancelled."));
                // A full disk is told in the words the join has for FFmpeg meeting one.
                if (joined.diskFull)
                    return finish(Ending::Failed,
                                  tr("The disk is full, so the joined file could not be written."));
                if (!joined.error.isEmpty())
                    return finish(Ending::Failed,
                                  tr("The encoded parts cannot be joined: %1").arg(joined.error));
            }
            return finish(Ending::Done, QString());
        }
        if (!pollOnce())
            return finish(Ending::Failed,
                          tr("Waiting for FFmpeg failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        reap();
        reportProgress(false);
    }
}

PcmRelay::Encoder* PcmRelay::startEncoder(int lane, QString* error)
{
    auto encoder = std::make_unique<Encoder>();
    encoder->lane = lane;
    QList<QByteArray> arguments;
    if (isParallel()) {
        // Beside the output (the lanes add up to about its size), under a short name of their own: the
        // output's name may already take all a name may hold.
        auto file = std::make_unique<QTemporaryFile>(QFileInfo(m_job.outputPath).absolutePath() +
                                                     QLatin1String("/.chainwave-lane-XXXXXX"));
        if (!file->open()) {
            *error = tr("The joined file cannot be written: %1").arg(file->errorString());
            return nullptr;
        }
        file->close();
        encoder->outputPath = file->fileName();
        m_laneFiles.push_back(std::move(file));
        for (const QString& argument : std::as_const(m_job.spans.spanArguments))
            arguments.append(QFile::encodeName(argument));
        arguments << QByteArrayLiteral("-f") << QByteArrayLiteral("nut")
                  << FfmpegUrl::forFileEncoded(encoder->outputPath);
    } else {
        encoder->outputPath = m_job.outputPath;
        arguments = m_job.encoderArguments;
    }

    ChildProcess::Pipe input;
    ChildProcess::Pipe errors;
    if (!ChildProcess::makePipe(&input, kPipeBytes, error) || !ChildProcess::makePipe(&errors, 0, error))
        return nullptr;
    if (lcEngine().isDebugEnabled()) {
        QStringList words;
        for (const QByteArray& argument : std::as_const(arguments))
            words.append(QFile::decodeName(argument));
        qCDebug(lcEngine).noquote() << "encoding" << m_job.sources.size() << "sources,"
                                    << m_job.format.sampleRate << "Hz," << m_job.format.channels
                                    << "channels, with"
                                    << commandText(QFile::decodeName(m_job.program), words);
    }
    encoder->pid =
        ChildProcess::start(m_job.program, arguments, input.readEnd.get(), -1, errors.writeEnd.get(), error);
    if (encoder->pid < 0)
        return nullptr;
    encoder->input = std::move(input.writeEnd);
    encoder->errors = std::move(errors.readEnd);
    makeNonBlocking(encoder->input.get());
    makeNonBlocking(encoder->errors.get());
    m_encoders.push_back(std::move(encoder));
    return m_encoders.back().get();
}

PcmRelay::Encoder* PcmRelay::laneOf(int span, QString* error)
{
    const int lane = isParallel() ? span % m_job.spans.jobs : 0;
    if (Encoder* encoder = encoderOf(lane))
        return encoder;
    // A lane starts with its first span, and ends only once every sample is passed on.
    if (!isParallel() || span >= m_job.spans.jobs)
        return nullptr;
    return startEncoder(lane, error);
}

PcmRelay::Encoder* PcmRelay::encoderOf(int lane) const
{
    for (const std::unique_ptr<Encoder>& encoder : m_encoders) {
        if (encoder->lane == lane)
            return encoder.get();
    }
    return nullptr;
}

void PcmRelay::pass(Encoder& encoder, const char* data, qint64 frames)
{
    const qsizetype bytes = qsizetype(frames) * m_frameBytes;
    Piece piece;
    if (!m_spare.empty()) {
        piece.copy = std::move(m_spare.back());
        m_spare.pop_back();
        // Still summed for the MD5: writing to it would copy it first.
        if (!piece.copy.isDetached())
            piece.copy = QByteArray();
    }
    piece.copy.resize(bytes);
    std::memcpy(piece.copy.data(), data, std::size_t(bytes));
    encoder.waiting.push_back(std::move(piece));
    encoder.waitingBytes += bytes;
    encoder.fedFrames += frames;
}

void PcmRelay::lend(Encoder& encoder)
{
    Piece piece;
    piece.chunk = std::exchange(m_chunk, nullptr);
    piece.from = m_chunkDone;
    const qsizetype bytes = piece.size();
    m_chunkDone += bytes;
    m_currentBytes += bytes;
    m_position += bytes / m_frameBytes;
    if (piece.chunk->sourceEnds)
        m_sourceFrames[std::size_t(piece.chunk->source)] = m_currentBytes / m_frameBytes;
    encoder.waiting.push_back(std::move(piece));
    encoder.waitingBytes += bytes;
    encoder.fedFrames += bytes / m_frameBytes;
}

void PcmRelay::release(Piece& piece)
{
    if (piece.chunk) {
        m_queue->giveBack(std::exchange(piece.chunk, nullptr));
    } else if (m_spare.size() < kSpareCopies) {
        m_spare.push_back(std::move(piece.copy));
    }
}

bool PcmRelay::pollOnce()
{
    std::vector<pollfd> fds;
    fds.reserve(2 + 2 * m_encoders.size());
    if (m_wakeFd >= 0)
        fds.push_back({m_wakeFd, POLLIN, 0});
    bool reaping = false;
    for (const std::unique_ptr<Encoder>& encoder : m_encoders) {
        if (encoder->errors)
            fds.push_back({encoder->errors.get(), POLLIN, 0});
        // Room in an encoder's pipe matters while samples wait for it.
        if (encoder->input && encoder->waitingBytes > 0)
            fds.push_back({encoder->input.get(), POLLOUT, 0});
        reaping = reaping || (!encoder->reaped && !encoder->errors);
    }
    const qsizetype queueAt = qsizetype(fds.size());
    if (!m_chunk)
        fds.push_back({m_queue->readyFd(), POLLIN, 0});
    if (poll(fds.data(), nfds_t(fds.size()), reaping ? kReapPollMs : kIdlePollMs) < 0)
        return errno == EINTR;
    if (m_wakeFd >= 0 && fds.front().revents) {
        quint64 value;
        ssize_t got = read(m_wakeFd, &value, sizeof value);
        static_cast<void>(got);
    }
    for (const std::unique_ptr<Encoder>& encoder : m_encoders) {
        if (encoder->errors)
            readErrors(*encoder);
    }
    if (!m_chunk && fds[std::size_t(queueAt)].revents)
        m_queue->acknowledge();
    return true;
}

void PcmRelay::readErrors(Encoder& encoder)
{
    char chunk[16384];
    for (;;) {
        const ssize_t got = read(encoder.errors.get(), chunk, sizeof chunk);
        if (got > 0) {
            encoder.log.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || errno != EAGAIN) {
            encoder.log.finish();
            encoder.errors.reset();
        }
        return;
    }
}

bool PcmRelay::pump(QString* error)
{
    // Passing samples on and writing them free each other: a chunk waits for room in an encoder's pipe, and
    // the pipe for the next chunk. Only when neither moves is there anything to wait for.
    for (;;) {
        const qint64 before = m_position + m_bytesWritten;
        if (!feed(error))
            return false;
        for (const std::unique_ptr<Encoder>& encoder : m_encoders)
            writeWaiting(*encoder);
        if (m_position + m_bytesWritten == before)
            return true;
    }
}

bool PcmRelay::feed(QString* error)
{
    for (;;) {
        if (!m_chunk) {
            m_chunk = m_queue->take();
            m_chunkDone = 0;
            if (!m_chunk)
                return true;
            if (m_chunk->source != m_currentSource) {
                m_currentSource = m_chunk->source;
                m_currentBytes = 0;
            }
        }
        while (m_chunkDone < m_chunk->size) {
            const int own = isParallel() ? int(m_position / m_spanFrames) : 0;
            Encoder* encoder = laneOf(own, error);
            if (!encoder)
                return error->isEmpty();
            // An encoder takes samples as fast as it encodes: the rest waits, up to a span's worth for each
            // lane (one chunk where there is one encoder), and the decoding waits for that.
            if (encoder->waitingBytes > m_waitLimit)
                return true;
            // One encoder writes straight from the chunk, which goes back to the decoding once written.
            if (!isParallel()) {
                lend(*encoder);
                break;
            }
            if (isParallel() && m_position == own * m_spanFrames) {
                // A span begins: in its lane, after the lead-in the layout asks for, the last samples passed
                // on.
                const qint64 leadIn = std::min<qint64>(
                    encoder->fedFrames == 0 ? m_job.spans.coldLeadIn : m_job.spans.leadIn, m_position);
                m_spans.push_back({encoder->lane, encoder->fedFrames, m_position - leadIn, m_position});
                if (leadIn > 0)
                    pass(*encoder, m_recent.constData() + m_recent.size() - leadIn * m_frameBytes, leadIn);
            }
            qint64 frames = (m_chunk->size - m_chunkDone) / m_frameBytes;
            Encoder* previous = nullptr;
            if (isParallel()) {
                frames = std::min(frames, (own + 1) * m_spanFrames - m_position);
                // The previous span's lead-out, in its own lane.
                const qint64 leadOutEnd = own * m_spanFrames + m_job.spans.leadOut;
                if (own > 0 && m_position < leadOutEnd) {
                    previous = encoderOf((own - 1) % m_job.spans.jobs);
                    frames = std::min(frames, leadOutEnd - m_position);
                }
            }
            const char* data = m_chunk->data.data() + m_chunkDone;
            pass(*encoder, data, frames);
            // The span's own samples, in the output's order.
            if (m_md5)
                m_md5->add(encoder->waiting.back().copy);
            if (previous)
                pass(*previous, data, frames);
            feedPiece(data, frames);
            const qsizetype bytes = qsizetype(frames) * m_frameBytes;
            m_chunkDone += bytes;
            m_currentBytes += bytes;
        }
        if (!m_chunk)
            continue; // lent to the encoder
        if (m_chunk->sourceEnds)
            m_sourceFrames[std::size_t(m_chunk->source)] = m_currentBytes / m_frameBytes;
        m_queue->giveBack(m_chunk);
        m_chunk = nullptr;
    }
}

void PcmRelay::feedPiece(const char* data, qint64 frames)
{
    const qsizetype bytes = qsizetype(frames) * m_frameBytes;
    m_position += frames;
    // The last samples, for the next span's lead-in: kept at up to twice the longest lead-in, so that each
    // byte is moved about once.
    if (const qsizetype keep = qsizetype(std::max(m_job.spans.leadIn, m_job.spans.coldLeadIn)) * m_frameBytes;
        isParallel() && keep > 0) {
        m_recent.append(data + std::max<qsizetype>(bytes - keep, 0), std::min(bytes, keep));
        if (m_recent.size() > 2 * keep)
            m_recent.remove(0, m_recent.size() - keep);
    }
}

void PcmRelay::writeWaiting(Encoder& encoder)
{
    while (encoder.input && !encoder.waiting.empty()) {
        Piece& piece = encoder.waiting.front();
        const ssize_t written = write(encoder.input.get(), piece.data() + encoder.waitingOffset,
                                      std::size_t(piece.size() - encoder.waitingOffset));
        if (written > 0) {
            encoder.waitingOffset += written;
            encoder.waitingBytes -= written;
            m_bytesWritten += written;
            if (encoder.waitingOffset == piece.size()) {
                release(piece);
                encoder.waiting.pop_front();
                encoder.waitingOffset = 0;
            }
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN)
            return;
        // The encoder is gone; what it said tells why.
        discardBrokenPipeSignal();
        encoder.gone = true;
        encoder.input.reset();
        return;
    }
}

void PcmRelay::reap()
{
    for (const std::unique_ptr<Encoder>& encoder : m_encoders) {
        if (encoder->reaped || encoder->pid <= 0)
            continue;
        int status = 0;
        if (waitpid(encoder->pid, &status, WNOHANG) == encoder->pid) {
            encoder->reaped = true;
            encoder->status = status;
        }
    }
}

QString PcmRelay::judge(const Encoder& encoder) const
{
    QString reason;
    const bool exitedWell = WIFEXITED(encoder.status) && WEXITSTATUS(encoder.status) == 0;
    if (!exitedWell || encoder.log.hasErrors()) {
        reason = encoder.log.firstError();
        // "file:/path/x.mp3: No such file or directory" would name the file twice.
        const QString prefix = FfmpegUrl::forFile(encoder.outputPath) + QLatin1String(": ");
        if (reason.startsWith(prefix))
            reason = reason.mid(prefix.size());
        if (reason.isEmpty() && WIFSIGNALED(encoder.status))
            reason = tr("FFmpeg was stopped by signal %1").arg(WTERMSIG(encoder.status));
        else if (reason.isEmpty() && WIFEXITED(encoder.status) && WEXITSTATUS(encoder.status) != 0)
            reason = tr("FFmpeg ended with exit code %1").arg(WEXITSTATUS(encoder.status));
        if (reason.isEmpty())
            reason = tr("FFmpeg reported an error");
    } else if (QFileInfo(encoder.outputPath).size() <= 0) {
        reason = tr("FFmpeg wrote nothing");
    }
    return reason.isEmpty() ? QString() : tr("FFmpeg cannot encode the output: %1").arg(reason);
}

SpanAssembler::Outcome PcmRelay::assemble()
{
    SpanAssembler::Job job;
    job.codec = m_job.spans.codec;
    job.totalFrames = m_position;
    job.sampleRate = m_job.format.sampleRate;
    job.output = m_job.outputPath;
    job.muxer = m_job.spans.muxer;
    if (m_md5)
        job.md5 = m_md5->result();
    job.channelMask = speakerMask(*m_av, m_job.format);
    for (const std::unique_ptr<QTemporaryFile>& file : m_laneFiles)
        job.lanes.append(file->fileName());
    for (const SpanRecord& record : m_spans) {
        job.spans.append({record.lane, record.laneFirst, record.firstFrame, record.inputFirst,
                          std::min(m_spanFrames, m_position - record.firstFrame)});
    }
    qCDebug(lcEngine) << "joining" << job.spans.size() << "spans of" << m_spanFrames << "frames from"
                      << job.lanes.size() << "encoders";
    const SpanAssembler::Outcome outcome = SpanAssembler::assemble(*m_av, job, m_cancelRequested);
    // The lanes are not needed any more, whatever came of it.
    m_laneFiles.clear();
    return outcome;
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
    // What is passed on and not waiting is with the encoders.
    qint64 waiting = 0;
    for (const std::unique_ptr<Encoder>& encoder : m_encoders)
        waiting += encoder->waitingBytes / m_frameBytes;
    // A lead-in waiting for a span's lane counts twice; the progress never goes back for it.
    m_framesDone = std::max(m_framesDone, m_position - waiting);
    m_progress(m_framesDone, std::max(total, m_framesDone));
}

void PcmRelay::stopAll()
{
    // The encoders first, killed before their input is closed (at the end of its input an encoder would go
    // on to finish its file): a decoding busy in FFmpeg's libraries may hold this thread below for long,
    // and a join that is stopped must not leave an encoder writing meanwhile.
    for (const std::unique_ptr<Encoder>& encoder : m_encoders) {
        if (!encoder->reaped)
            ChildProcess::killAndReap(encoder->pid);
        encoder->reaped = true;
        encoder->input.reset();
        encoder->errors.reset();
        for (Piece& piece : encoder->waiting)
            release(piece);
        encoder->waiting.clear();
    }
    // Then the decoding: it fills the queue the chunk being passed on belongs to.
    if (m_decoding)
        m_decoding->stop();
    if (m_chunk && m_queue)
        m_queue->giveBack(m_chunk);
    m_chunk = nullptr;
    // No lane's file outlives the join.
    m_laneFiles.clear();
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
    result.encoderLog = m_lastLog;
    if (result.encoderLog.isEmpty() && !m_encoders.empty())
        result.encoderLog = m_encoders.front()->log.tail();
    result.spans =
        isParallel() ? int(std::min<std::size_t>(m_spans.size(), std::size_t(m_job.spans.jobs))) : 1;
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
