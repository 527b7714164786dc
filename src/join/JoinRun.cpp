#include "JoinRun.h"

#include "CopyCheck.h"
#include "FileSystem.h"
#include "SourceCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {
// How long the reading waits for an early copy to get under way at most.
constexpr int kReadAnywayMs = 300;
} // namespace

JoinRun::JoinRun(QString programFolder, QObject* parent)
    : QObject(parent)
    , m_programFolder(std::move(programFolder))
{
    qRegisterMetaType<JoinOutcome>();
    connect(&m_probe, &ProbeBatch::finished, this, &JoinRun::sourcesRead);
    connect(&m_runner, &ProcessRunner::outputRead, this, [this](const QByteArray& chunk) {
        const int before = m_progress.percent();
        m_progress.feed(chunk);
        if (m_progress.percent() != before)
            emit progressChanged();
    });
    connect(&m_runner, &ProcessRunner::finished, this, &JoinRun::onFfmpegFinished);
    connect(&m_reencode, &PcmJoin::progress, this, [this](qint64 done, qint64 total) {
        const int rate = m_reencode.format().sampleRate;
        if (rate <= 0)
            return;
        const int before = m_progress.percent();
        m_progress.setTotal(double(total) / rate);
        m_progress.setDone(double(done) / rate);
        if (m_progress.percent() != before)
            emit progressChanged();
    });
    connect(&m_reencode, &PcmJoin::finished, this, &JoinRun::onReencoded);
    m_readAnyway.setSingleShot(true);
    m_readAnyway.setInterval(kReadAnywayMs);
    connect(&m_readAnyway, &QTimer::timeout, this, &JoinRun::beginReading);
}

JoinRun::~JoinRun() = default;

void JoinRun::start(const JoinRequest& request)
{
    Q_ASSERT(!m_running);
    m_running = true;
    m_cancelling = false;
    m_request = request;
    m_facts.reset();
    m_plan.reset();
    m_ended.reset();
    m_runMethod.reset();
    m_ffmpegRunning = false;
    m_reading = false;
    m_list.clear();
    m_ownList.reset();
    m_progress.start(-1);

    m_format = OutputFormats::find(request.options.format);
    if (!m_format) {
        fail(tr("\"%1\" is not an output format.").arg(request.options.format));
        return;
    }
    m_muxer = FfmpegCommand::muxerFor(request.output, *m_format);
    m_ffmpeg = FfmpegCommand::locateFfmpeg(m_programFolder);
    if (m_ffmpeg.isEmpty()) {
        fail(tr("FFmpeg was not found, so the files cannot be joined.\n\nInstall FFmpeg (on Debian and "
                "Ubuntu: "
                "sudo apt install ffmpeg), or put the ffmpeg program in the folder of chainwave-studio (%1).")
                 .arg(m_programFolder));
        return;
    }
    if (const QString refusal = checkSources(); !refusal.isEmpty()) {
        end({JoinOutcome::Kind::Refused, refusal, {}});
        return;
    }
    QString error;
    if (!m_temp.create(m_request.output, &error)) {
        fail(tr("The joined file cannot be written in %1: %2")
                 .arg(QDir::toNativeSeparators(QFileInfo(m_request.output).absolutePath()), error));
        return;
    }
    if (!JoinPlan::mayCopy(*m_format, m_request.options, m_request.script)) {
        beginReading();
        return;
    }
    if (m_request.userList.isEmpty() && !writeOwnList(&error)) {
        fail(tr("The list of files to join cannot be written to %1:\n%2")
                 .arg(QDir::toNativeSeparators(m_request.listFolder), error));
        return;
    }
    // FFmpeg goes first. The files are read once it is under way (at its first output, its end, or after a
    // moment), so that the two do not load FFmpeg's libraries at the same moment.
    m_readLater = connect(&m_runner, &ProcessRunner::outputRead, this, &JoinRun::beginReading);
    m_readAnyway.start();
    startCopy();
}

QString JoinRun::checkSources() const
{
    const QStringList& sources = m_request.sources;
    if (!m_request.script.error.isEmpty()) {
        return tr("The list file %1 cannot be read, line %2: %3.")
            .arg(QDir::toNativeSeparators(m_request.userList))
            .arg(m_request.script.errorLine)
            .arg(m_request.script.error);
    }
    if (sources.isEmpty())
        return tr("There are no files to join.");
    for (const QString& source : sources) {
        if (FileSystem::isSameFile(source, m_request.output)) {
            return tr("Output file cannot be the same as input file!\n\n%1 is one of the files to join.")
                .arg(QDir::toNativeSeparators(source));
        }
    }
    if (m_request.userList.isEmpty()) {
        const QStringList broken = SourceCheck::withLineBreaks(sources);
        if (!broken.isEmpty()) {
            return tr("These files cannot be joined because their names contain a line break. Rename them "
                      "and "
                      "add them again:\n\n%1")
                .arg(SourceCheck::listForMessage(broken));
        }
    }
    const QStringList missing = SourceCheck::unreadable(sources);
    if (!missing.isEmpty()) {
        return tr("These files cannot be read. They may have been moved, renamed or deleted. Remove them "
                  "from the "
                  "list or add them again:\n\n%1")
            .arg(SourceCheck::listForMessage(missing));
    }
    return {};
}

bool JoinRun::writeOwnList(QString* error)
{
    // A new file of a name nobody can foresee, never one that is already there (it may be a link).
    m_ownList = std::make_unique<QTemporaryFile>(
        QDir(m_request.listFolder).filePath(QStringLiteral("join-XXXXXX.txt")));
    const QByteArray contents = ConcatList::contents(m_request.sources);
    if (!m_ownList->open() || m_ownList->write(contents) != contents.size() || !m_ownList->flush()) {
        if (error)
            *error = m_ownList->errorString();
        m_ownList.reset();
        return false;
    }
    m_ownList->close();
    m_list = m_ownList->fileName();
    return true;
}

void JoinRun::beginReading()
{
    disconnect(std::exchange(m_readLater, {}));
    m_readAnyway.stop();
    if (m_reading || m_facts)
        return;
    m_reading = true;
    // While FFmpeg copies it keeps a processor of its own.
    const int threads =
        m_ffmpegRunning ? std::max(1, QThread::idealThreadCount() - 1) : QThread::idealThreadCount();
    readSources(m_request.sources, threads);
}

void JoinRun::readSources(const QStringList& sources, int threads)
{
    m_probe.setMaxThreads(threads);
    m_probe.start(sources);
}

void JoinRun::stopReading()
{
    m_probe.cancel();
}

void JoinRun::sourcesRead(const QList<AudioFacts>& facts)
{
    if (!m_running || m_cancelling || m_facts)
        return;
    m_reading = false;
    m_facts = facts;
    m_plan = JoinPlan::decide(m_request.sources, facts, m_request.output, m_muxer, *m_format,
                              m_request.options, m_request.script, m_request.audience);
    m_progress.setTotal(expectedSeconds());
    emit progressChanged();
    follow();
}

// Carries out the plan once the reading has made one, putting an early run that the plan overrules out of
// the way first.
void JoinRun::follow()
{
    if (!m_plan)
        return;
    if (m_ffmpegRunning) {
        // Only an early copy can be overruled; it is stopped, and follow() comes again with its end.
        if (m_runMethod != m_plan->method)
            m_runner.stop();
        return;
    }
    if (m_ended && m_runMethod == m_plan->method) {
        judgeAndEnd();
        return;
    }
    if (m_runMethod) {
        // What ran does not count.
        m_temp.discard();
        m_runMethod.reset();
    }
    m_ended.reset();
    m_progress.restartCount();
    switch (m_plan->method) {
    case JoinPlan::Method::Refuse:
        end({JoinOutcome::Kind::Refused, m_plan->refusal, {}});
        return;
    case JoinPlan::Method::Copy: {
        QString error;
        if (!m_temp.isCreated() && !m_temp.create(m_request.output, &error)) {
            fail(tr("The joined file cannot be written: %1").arg(error));
            return;
        }
        if (m_list.isEmpty() && !writeOwnList(&error)) {
            fail(tr("The list of files to join cannot be written to %1:\n%2")
                     .arg(QDir::toNativeSeparators(m_request.listFolder), error));
            return;
        }
        startCopy();
        return;
    }
    case JoinPlan::Method::Reencode:
        startReencode();
        return;
    }
}

void JoinRun::startCopy()
{
    m_runMethod = JoinPlan::Method::Copy;
    startFfmpeg(FfmpegCommand::copyArguments(m_request.userList.isEmpty() ? m_list : m_request.userList,
                                             m_temp.path(), m_muxer));
}

void JoinRun::startReencode()
{
    QString error;
    if (!m_temp.isCreated() && !m_temp.create(m_request.output, &error)) {
        fail(tr("The joined file cannot be written: %1").arg(error));
        return;
    }
    m_runMethod = JoinPlan::Method::Reencode;
    m_ffmpegRunning = true;
    m_reencodedSeconds = -1;
    m_reencode.start(m_ffmpeg, m_request.sources, *m_facts, m_format->displayName(), m_temp.path(), {},
                     m_muxer);
}

void JoinRun::onReencoded(PcmJoin::Outcome outcome, const QString& message, const QByteArray& encoderLog)
{
    if (!m_running || !m_ffmpegRunning)
        return;
    m_ffmpegRunning = false;
    if (m_cancelling || outcome == PcmJoin::Outcome::Cancelled) {
        end({JoinOutcome::Kind::Cancelled, {}, {}});
        return;
    }
    if (outcome == PcmJoin::Outcome::Failed) {
        const QString reason = OutputJudge::reasonIn(encoderLog);
        fail(reason.isEmpty() ? message : reason, decodeOutput(encoderLog));
        return;
    }
    // The engine counted every sample it passed on: that is the length the file must have.
    const PcmFormat pcm = m_reencode.format();
    m_reencodedSeconds = pcm.sampleRate > 0 ? double(m_reencode.totalFrames()) / pcm.sampleRate : -1;
    m_ended = OutputJudge::Run{true, true, 0, encoderLog, {}};
    follow();
}

void JoinRun::startFfmpeg(const QStringList& arguments)
{
    m_ffmpegRunning = true;
    m_runner.clearCapturedOutput();
    m_runner.start(m_ffmpeg, arguments, m_programFolder);
}

void JoinRun::onFfmpegFinished(bool started, bool normalExit, int exitCode, const QString& error)
{
    if (!m_running || !m_ffmpegRunning)
        return;
    m_ffmpegRunning = false;
    if (m_cancelling) {
        end({JoinOutcome::Kind::Cancelled, {}, {}});
        return;
    }
    m_ended = OutputJudge::Run{started, normalExit, exitCode, m_runner.capturedOutput(), error};
    if (!m_plan) {
        // The early copy ended before the reading told whether it was the right thing to do.
        beginReading();
        return;
    }
    follow();
}

double JoinRun::expectedSeconds() const
{
    if (m_runMethod == JoinPlan::Method::Reencode && m_reencodedSeconds > 0)
        return m_reencodedSeconds;
    if (!m_facts || m_request.script.changesTiming())
        return -1;
    double total = 0;
    for (const AudioFacts& f : *m_facts) {
        // One unknown or guessed duration makes the whole unknown.
        if (!f.readable || f.durationSeconds <= 0 || f.durationIsEstimate)
            return -1;
        total += f.durationSeconds;
    }
    return total;
}

void JoinRun::judgeAndEnd()
{
    const OutputJudge::Verdict verdict = OutputJudge::judge(*m_ended, m_temp.path(), expectedSeconds());
    if (!verdict.good) {
        fail(verdict.summary, decodeOutput(m_ended->log));
        return;
    }
    QString error;
    if (!m_temp.commit(&error)) {
        fail(tr("The joined file could not be saved as %1: %2")
                 .arg(QDir::toNativeSeparators(m_request.output), error));
        return;
    }
    if (m_progress.hasTotal())
        m_progress.setDone(expectedSeconds());
    end({JoinOutcome::Kind::Joined, {}, {}});
}

void JoinRun::fail(const QString& message, const QString& log)
{
    end({JoinOutcome::Kind::Failed, message, log});
}

void JoinRun::end(JoinOutcome outcome)
{
    disconnect(std::exchange(m_readLater, {}));
    m_readAnyway.stop();
    stopReading();
    m_temp.discard();
    m_ownList.reset();
    m_list.clear();
    m_running = false;
    m_cancelling = false;
    // Told from the event loop, so that whoever started the join has returned from start() first.
    QTimer::singleShot(0, this, [this, outcome] { emit finished(outcome); });
}

void JoinRun::cancel()
{
    if (!m_running || m_cancelling)
        return;
    m_cancelling = true;
    stopReading();
    if (m_ffmpegRunning && m_runMethod == JoinPlan::Method::Reencode) {
        m_reencode.cancel(); // ends through onReencoded, before it returns
        return;
    }
    if (m_ffmpegRunning) {
        m_runner.stop(); // ends through onFfmpegFinished
        return;
    }
    end({JoinOutcome::Kind::Cancelled, {}, {}});
}
