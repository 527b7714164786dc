/*
 * Joins audio sources into one output by moving raw PCM between child processes on a single
 * thread. Each round of run() starts and judges decoders, lets pollOnce() copy bytes from the
 * current decoder through m_buffer into the encoder's pipe, and then collects exits with reap().
 * The buffer is refilled only once it is empty, so a slow encoder holds back the decoders through
 * their full pipes. A child is judged only after it has been reaped and its error output has
 * ended. Every return from run() goes through finish(), which stops the children before it builds
 * the result.
 */
#include "PcmRelay.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One pipe of 1 MiB holds about 3 s of stereo float audio at 44.1 kHz: enough to hide a decoder's start-up.
constexpr int kPipeBytes = 1 << 20;
// The most one read can take: 262144 / 8 = 32768 frames of stereo float. A read may end inside a
// frame, which does no harm because the bytes are passed on in order.
constexpr qsizetype kBufferBytes = 256 * 1024;
constexpr int kDecodersAtOnce = 2; // the one being copied and the next
constexpr qint64 kProgressIntervalMs = 100;
// While a child that has closed its pipes is not yet reaped, waits are kept short.
constexpr int kReapPollMs = 2;
// Also the bound on how late a cancel is noticed when there is no wake descriptor.
constexpr int kIdlePollMs = 100;

QString tr(const char* text)
{
    return QCoreApplication::translate("PcmRelay", text);
}

// readErrors() and writeData() loop until EAGAIN, so a blocking descriptor would hang the relay
// there. The two ends of a pipe have separate status flags, so the child's end is not affected.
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

// Belongs after a failed write: the blocked signal stays pending and would strike as soon as the
// thread unblocked it. The zero timeout makes sigtimedwait return at once when none is pending.
void discardBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) == SIGPIPE) {
    }
}

// Monotonic, so that setting the system clock cannot stall or rush the progress reports. 12 s and
// 345678901 ns give 12345.
qint64 nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

// m_sourceFrames takes its size from m_job because `job` has been moved from by then, so m_job
// must stay declared before it. The cancel flag is held by reference and has to outlive this
// object.
PcmRelay::PcmRelay(Job job, int wakeFd, const std::atomic<bool>& cancelRequested, ProgressFunction progress)
    : m_job(std::move(job))
    , m_wakeFd(wakeFd)
    , m_cancelRequested(cancelRequested)
    , m_progress(std::move(progress))
    , m_sourceFrames(std::size_t(m_job.sources.size()), -1)
{}

PcmRelay::~PcmRelay()
{
    stopAll();
}

// Good for one call per object: m_nextSource, m_bytesWritten and the encoder's state are not
// reset.
PcmRelay::Result PcmRelay::run()
{
    blockBrokenPipeSignal();
    QString error;
    if (m_job.frameBytes <= 0 || m_job.sources.isEmpty())
        return finish(Ending::Failed, tr("There is nothing to join."));
    if (!startEncoder(&error))
        return finish(Ending::Failed, error);
    m_buffer.resize(std::size_t(kBufferBytes));
    reportProgress(true);

    for (;;) {
        if (m_cancelRequested.load())
            return finish(Ending::Cancelled, tr("The join was cancelled."));
        // A decoder that has ended but is not judged yet still takes a slot. With three sources,
        // the third starts only after the first has been judged and removed.
        while (m_decoders.size() < std::size_t(kDecodersAtOnce) && m_nextSource < m_job.sources.size()) {
            if (!startDecoder(&error))
                return finish(Ending::Failed, error);
        }
        // Judges finished decoders in list order; a failure stops the join at once.
        while (!m_decoders.empty() && m_decoders.front().dataEnded && m_decoders.front().ended()) {
            const QString failure = judgeDecoder(m_decoders.front());
            if (!failure.isEmpty())
                return finish(Ending::Failed, failure);
            const Child& decoder = m_decoders.front();
            // From here on the real length replaces the expected one. The division leaves no
            // remainder, since judgeDecoder() has just refused that case.
            m_sourceFrames[std::size_t(decoder.source)] = decoder.bytes / m_job.frameBytes;
            m_decoders.pop_front();
        }
        // Decoders are read in list order, so when the last one in the queue has ended, those
        // before it have too. Bytes still in m_buffer count as not copied: closing the pipe before
        // they are sent would cut off the end.
        const bool allCopied = m_nextSource == m_job.sources.size() &&
                               (m_decoders.empty() || m_decoders.back().dataEnded) &&
                               m_pendingStart == m_pendingEnd;
        if (allCopied && m_encoder.data >= 0)
            ChildProcess::closeFd(&m_encoder.data); // the encoder finishes the file on end of input
        if (m_encoder.ended()) {
            // Stopping before the end of input is a failure even with exit code 0. m_encoderGone
            // is tested too because writeData() drops the unsent bytes when the pipe breaks, after
            // which allCopied can be true.
            if (!allCopied || m_encoderGone)
                return finish(Ending::Failed,
                              judgeEncoder().isEmpty()
                                  ? tr("FFmpeg's encoder stopped before the end of the audio.")
                                  : judgeEncoder());
            // The encoder can finish before the last decoder is judged. Waiting for an empty queue
            // lets a late decoder error still fail the join and leaves no -1 in m_sourceFrames.
            if (m_decoders.empty()) {
                const QString failure = judgeEncoder();
                return failure.isEmpty() ? finish(Ending::Done, QString()) : finish(Ending::Failed, failure);
            }
        }
        if (!pollOnce())
            return finish(Ending::Failed,
                          tr("Waiting for FFmpeg failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        reap(m_encoder);
        for (Child& decoder : m_decoders)
            reap(decoder);
        reportProgress(false);
    }
}

bool PcmRelay::startEncoder(QString* error)
{
    ChildProcess::Pipe input;
    ChildProcess::Pipe errors;
    if (!ChildProcess::makePipe(&input, kPipeBytes, error))
        return false;
    if (!ChildProcess::makePipe(&errors, 0, error)) {
        ChildProcess::closeFd(&input.readEnd);
        ChildProcess::closeFd(&input.writeEnd);
        return false;
    }
    m_encoder.pid =
        ChildProcess::start(m_job.program, m_job.encoderArguments, input.readEnd, -1, errors.writeEnd, error);
    // The parent must give up the child's ends. With the read end open here, a dead encoder would
    // cause no EPIPE; with the write end open, its error output would never reach end of file.
    ChildProcess::closeFd(&input.readEnd);
    ChildProcess::closeFd(&errors.writeEnd);
    // Stored before the pid is checked, so that stopAll() closes them after a failed start as
    // well.
    m_encoder.data = input.writeEnd;
    m_encoder.errors = errors.readEnd;
    if (m_encoder.pid < 0) {
        m_encoder.reaped = true;
        return false;
    }
    makeNonBlocking(m_encoder.data);
    makeNonBlocking(m_encoder.errors);
    return true;
}

bool PcmRelay::startDecoder(QString* error)
{
    // Advanced before anything can fail; a failure ends the whole join, so the source is not tried
    // again.
    const qsizetype index = m_nextSource++;
    ChildProcess::Pipe output;
    ChildProcess::Pipe errors;
    if (!ChildProcess::makePipe(&output, kPipeBytes, error))
        return false;
    if (!ChildProcess::makePipe(&errors, 0, error)) {
        ChildProcess::closeFd(&output.readEnd);
        ChildProcess::closeFd(&output.writeEnd);
        return false;
    }
    // Queued before the start, so stopAll() finds the descriptors even if no process comes up.
    // Adding at the back or removing at the front of a deque leaves references to its other
    // elements valid.
    Child& decoder = m_decoders.emplace_back();
    decoder.source = int(index);
    decoder.pid = ChildProcess::start(m_job.program, m_job.sources[index].arguments, -1, output.writeEnd,
                                      errors.writeEnd, error);
    // While a write end stayed open here, read() would never return 0 and dataEnded would stay
    // false.
    ChildProcess::closeFd(&output.writeEnd);
    ChildProcess::closeFd(&errors.writeEnd);
    decoder.data = output.readEnd;
    decoder.errors = errors.readEnd;
    if (decoder.pid < 0) {
        decoder.reaped = true;
        return false;
    }
    makeNonBlocking(decoder.data);
    makeNonBlocking(decoder.errors);
    return true;
}

// Waits for one round of events and handles them; false only when poll() fails for a reason other
// than a signal. `fds` and `roles` run in parallel, entry by entry. The Child pointers hold for
// the round because no handler adds or removes a decoder.
bool PcmRelay::pollOnce()
{
    enum class Role
    {
        Wake,
        EncoderErrors,
        EncoderInput,
        DecoderData,
        DecoderErrors,
    };
    std::vector<pollfd> fds;
    std::vector<std::pair<Role, Child*>> roles;
    const auto add = [&](int fd, short events, Role role, Child* child) {
        fds.push_back({fd, events, 0});
        roles.emplace_back(role, child);
    };
    if (m_wakeFd >= 0)
        add(m_wakeFd, POLLIN, Role::Wake, nullptr);
    if (m_encoder.errors >= 0)
        add(m_encoder.errors, POLLIN, Role::EncoderErrors, &m_encoder);
    const bool pending = m_pendingStart < m_pendingEnd;
    // Asked for only with bytes to send, as a pipe with room would otherwise end each wait at
    // once. Waiting to write and waiting for PCM exclude each other, so unsent bytes are never
    // overwritten.
    if (pending && m_encoder.data >= 0)
        add(m_encoder.data, POLLOUT, Role::EncoderInput, &m_encoder);
    bool current = true; // the first decoder whose output has not ended is the one being copied
    bool reaping = !m_encoder.reaped && m_encoder.errors < 0;
    for (Child& decoder : m_decoders) {
        // The next decoder's output stays unread until its turn: it works ahead until its pipe is
        // full, then blocks. Its error output is read all the same, or a full error pipe could
        // stall it.
        if (!decoder.dataEnded && current) {
            current = false;
            if (!pending)
                add(decoder.data, POLLIN, Role::DecoderData, &decoder);
        }
        if (decoder.errors >= 0)
            add(decoder.errors, POLLIN, Role::DecoderErrors, &decoder);
        else if (!decoder.reaped)
            reaping = true;
    }
    const int ready = poll(fds.data(), nfds_t(fds.size()), reaping ? kReapPollMs : kIdlePollMs);
    if (ready < 0)
        return errno == EINTR;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        // Hang-ups and errors are reported without being asked for and take the same path; the
        // read or write that follows finds out what happened.
        if (fds[i].revents == 0)
            continue;
        Child* child = roles[i].second;
        switch (roles[i].first) {
        case Role::Wake: {
            quint64 count;
            // Only empties the descriptor so that it does not end the next wait too; run() learns
            // of a cancel from the flag.
            ssize_t got = read(m_wakeFd, &count, sizeof count);
            static_cast<void>(got);
            break;
        }
        case Role::EncoderErrors:
        case Role::DecoderErrors:
            readErrors(*child);
            break;
        case Role::EncoderInput:
            writeData();
            break;
        case Role::DecoderData:
            readData(*child);
            break;
        }
    }
    return true;
}

void PcmRelay::readErrors(Child& child)
{
    char chunk[16384];
    for (;;) {
        const ssize_t got = read(child.errors, chunk, sizeof chunk);
        if (got > 0) {
            child.log.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // End of file, or an error that is not just a lack of data, completes the log. Closing the
        // descriptor is what lets ended() become true.
        if (got == 0 || errno != EAGAIN) {
            child.log.finish();
            ChildProcess::closeFd(&child.errors);
        }
        return;
    }
}

// pollOnce() gets here only with an empty buffer. Taking one read per round leaves room for error
// output and cancel requests in between.
void PcmRelay::readData(Child& decoder)
{
    const ssize_t got = read(decoder.data, m_buffer.data(), m_buffer.size());
    if (got > 0) {
        m_pendingStart = 0;
        m_pendingEnd = got;
        decoder.bytes += got;
        // Written at once where the encoder's pipe has room; most of the time it has.
        writeData();
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // A read error ends the data just as end of file does; judgeDecoder() then decides by exit
    // status, log and byte count.
    decoder.dataEnded = true;
    ChildProcess::closeFd(&decoder.data);
}

// Sends what fits and keeps the rest: with 1000 bytes pending and 600 accepted, m_pendingStart
// moves to 600 and the next round goes on from there.
void PcmRelay::writeData()
{
    while (m_pendingStart < m_pendingEnd && m_encoder.data >= 0) {
        const ssize_t written = write(m_encoder.data, m_buffer.data() + m_pendingStart,
                                      std::size_t(m_pendingEnd - m_pendingStart));
        if (written > 0) {
            m_pendingStart += written;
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
        m_pendingStart = m_pendingEnd = 0;
        ChildProcess::closeFd(&m_encoder.data);
    }
    if (m_pendingStart == m_pendingEnd)
        m_pendingStart = m_pendingEnd = 0;
}

// WNOHANG makes waitpid return 0 while the child runs, so the loop is not held up. `status` means
// nothing until `reaped` is set.
void PcmRelay::reap(Child& child)
{
    if (child.reaped || child.pid <= 0)
        return;
    int status = 0;
    const pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) {
        child.reaped = true;
        child.status = status;
    }
}

// Prefers the first logged error, then the signal, then the exit code. Empty when the child exited
// with 0 and the log names no error, so callers bring a text of their own.
QString PcmRelay::reasonOf(const Child& child, const QByteArray& url) const
{
    QString reason = child.log.firstError();
    // "file:/path/x.ogg: Invalid data found when processing input" would name the file twice.
    const QString prefix = QString::fromUtf8(url) + QLatin1String(": ");
    if (!url.isEmpty() && reason.startsWith(prefix))
        reason = reason.mid(prefix.size());
    if (!reason.isEmpty())
        return reason;
    if (WIFSIGNALED(child.status))
        return tr("FFmpeg was stopped by signal %1").arg(WTERMSIG(child.status));
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) != 0)
        return tr("FFmpeg ended with exit code %1").arg(WEXITSTATUS(child.status));
    return QString();
}

// Exit code 0 is not enough, as logged errors count too. By now the PCM has gone to the encoder,
// so a bad source cannot be skipped and ends the join.
QString PcmRelay::judgeDecoder(const Child& decoder) const
{
    const Source& source = m_job.sources[decoder.source];
    const bool exitedWell = WIFEXITED(decoder.status) && WEXITSTATUS(decoder.status) == 0;
    QString reason;
    // With 8-byte frames, 8004 bytes leave 4 over, which would shift the samples of every later
    // source. No bytes at all are accepted when no frames were expected.
    if (!exitedWell || decoder.log.hasErrors())
        reason = reasonOf(decoder, source.url);
    else if (decoder.bytes % m_job.frameBytes != 0)
        reason = tr("the decoded audio ends within a sample");
    else if (decoder.bytes == 0 && source.expectedFrames > 0)
        reason = tr("no audio could be decoded");
    if (reason.isEmpty() && (!exitedWell || decoder.log.hasErrors()))
        reason = tr("FFmpeg reported an error");
    return reason.isEmpty() ? QString() : tr("%1 cannot be decoded: %2").arg(source.name, reason);
}

// An exit with 0 and a quiet log still fails if the output is absent or empty, since QFileInfo
// gives size 0 for both.
QString PcmRelay::judgeEncoder() const
{
    QString reason;
    const bool exitedWell = WIFEXITED(m_encoder.status) && WEXITSTATUS(m_encoder.status) == 0;
    if (!exitedWell || m_encoder.log.hasErrors()) {
        reason = reasonOf(m_encoder, "file:" + QFileInfo(m_job.outputPath).absoluteFilePath().toUtf8());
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
    // Judged sources count with their real length, the others with the expected one. A queued
    // decoder that gave 1200 frames where 1000 were expected adds another 200 below.
    for (qsizetype i = 0; i < m_job.sources.size(); ++i) {
        const qint64 known = m_sourceFrames[std::size_t(i)];
        total += known >= 0 ? known : m_job.sources[i].expectedFrames;
    }
    // A source that gives more than its duration promised counts with what it gave.
    for (const Child& decoder : m_decoders) {
        const qint64 given = decoder.bytes / m_job.frameBytes;
        const qint64 expected = m_job.sources[decoder.source].expectedFrames;
        if (given > expected)
            total += given - expected;
    }
    const qint64 done = m_bytesWritten / m_job.frameBytes;
    m_progress(done, std::max(total, done));
}

// The destructor calls this again after finish(). By then each child is marked as reaped, so no
// pid is signalled after the system may have given it to another process.
void PcmRelay::stopAll()
{
    const auto stop = [](Child& child) {
        ChildProcess::closeFd(&child.data);
        ChildProcess::closeFd(&child.errors);
        if (!child.reaped)
            ChildProcess::killAndReap(child.pid);
        child.reaped = true;
    };
    stop(m_encoder);
    for (Child& decoder : m_decoders)
        stop(decoder);
    m_decoders.clear();
}

// The encoder's log outlives stopAll(), which clears only the decoders, so its tail can still be
// taken.
PcmRelay::Result PcmRelay::finish(Ending ending, const QString& message)
{
    stopAll();
    Result result;
    result.ending = ending;
    result.message = message;
    result.encoderLog = m_encoder.log.tail();
    if (ending == Ending::Done) {
        // Each source starts where the ones before it end: lengths of 44100 and 88200 frames give
        // starts 0 and 44100 and a total of 132300.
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
