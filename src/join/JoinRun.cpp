#include "JoinRun.h"

#include "CopyCheck.h"
#include "CopyTimeline.h"
#include "CoverArt.h"
#include "FileSystem.h"
#include "FlacFrames.h"
#include "JoinNotes.h"
#include "ParallelEncoding.h"
#include "ProcessLog.h"
#include "ReencodeSetup.h"
#include "SourceCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {

// Chapters placed by the sources' container durations are counted in microseconds.
constexpr int kMicroseconds = 1000000;
// A re-encode shorter than this keeps one encoder.
constexpr double kShortestParallelSeconds = 2;

// Where each source starts by its container duration, when every one is known and none is a guess.
std::optional<QList<qint64>> startsFromDurations(const QList<AudioFacts>& facts, qint64* total)
{
    QList<qint64> starts;
    qint64 at = 0;
    for (const AudioFacts& f : facts) {
        if (!f.readable || f.durationSeconds <= 0 || f.durationIsEstimate)
            return std::nullopt;
        starts.append(at);
        at += qRound64(f.durationSeconds * kMicroseconds);
    }
    *total = at;
    return starts;
}

bool writeTemporary(std::unique_ptr<QTemporaryFile>& file, const QString& pattern, const QByteArray& contents,
                    QString* error)
{
    // A new file of a name nobody can foresee, never one that is already there (it may be a link).
    QDir().mkpath(QFileInfo(pattern).absolutePath());
    file = std::make_unique<QTemporaryFile>(pattern);
    if (!file->open() || file->write(contents) != contents.size() || !file->flush()) {
        if (error)
            *error = file->errorString();
        file.reset();
        return false;
    }
    file->close();
    return true;
}

} // namespace

JoinOutcome JoinOutcome::joined(QStringList warnings, QStringList notes, double seconds)
{
    JoinOutcome outcome;
    outcome.kind = Kind::Joined;
    outcome.warnings = std::move(warnings);
    outcome.notes = std::move(notes);
    outcome.seconds = seconds;
    return outcome;
}

JoinOutcome JoinOutcome::refused(QString message)
{
    JoinOutcome outcome;
    outcome.kind = Kind::Refused;
    outcome.message = std::move(message);
    return outcome;
}

JoinOutcome JoinOutcome::failed(QString message, QString log)
{
    JoinOutcome outcome;
    outcome.kind = Kind::Failed;
    outcome.message = std::move(message);
    outcome.log = std::move(log);
    return outcome;
}

JoinOutcome JoinOutcome::cancelled()
{
    JoinOutcome outcome;
    outcome.kind = Kind::Cancelled;
    return outcome;
}

JoinRun::JoinRun(QString programFolder, QObject* parent)
    : QObject(parent)
    , m_programFolder(std::move(programFolder))
{
    qRegisterMetaType<JoinOutcome>();
    connect(&m_probe, &ProbeBatch::finished, this, &JoinRun::sourcesRead);
    connect(&m_runner, &ProcessRunner::outputRead, this, [this](const QByteArray& chunk) {
        // The chapter pass copies what is already counted.
        if (m_stage != Stage::Copying)
            return;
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
        m_relayStarted = m_relayStarted || done > 0;
        const bool waitShown = m_gains && showMeasuringWait();
        if (m_progress.percent() != before || waitShown)
            emit progressChanged();
    });
    connect(&m_reencode, &PcmJoin::finished, this, &JoinRun::onReencoded);
    connect(&m_append, &FileAppend::finished, this, &JoinRun::onAppended);
    connect(&m_loudness, &LoudnessScan::progress, this, [this](int measured, int /*total*/) {
        if (m_gains) {
            onMeasuredWhileEncoding(measured);
            return;
        }
        m_progress.setStepDone(measured);
        emit progressChanged();
    });
    connect(&m_loudness, &LoudnessScan::finished, this, &JoinRun::onMeasured);
}

JoinRun::~JoinRun() = default;

void JoinRun::start(const JoinRequest& request)
{
    Q_ASSERT(m_stage == Stage::Idle);
    m_stage = Stage::Reading;
    m_cancelling = false;
    m_request = request;
    if (m_request.copyWhenPossible)
        m_request.options.reencode = false;
    m_facts.clear();
    m_metadata.reset();
    m_warnings.clear();
    m_notes.clear();
    m_knownSeconds = -1;
    m_measured.clear();
    m_gains.reset();
    m_measuredCount = 0;
    m_relayStarted = false;
    m_progress.start(-1);

    m_muxer = FfmpegCommand::muxerFor(request.output, request.options.format);
    m_ffmpeg = FfmpegCommand::locateFfmpeg(m_programFolder);
    if (m_ffmpeg.isEmpty()) {
        fail(tr("FFmpeg was not found, so the files cannot be joined.\n\n"
                "Install FFmpeg (on Debian and Ubuntu: sudo apt install ffmpeg), "
                "or put the ffmpeg program in the folder of chainwave-studio (%1).")
                 .arg(m_programFolder));
        return;
    }
    if (const QString refusal = checkSources(); !refusal.isEmpty()) {
        end(JoinOutcome::refused(refusal));
        return;
    }
    const OutputTarget target = OutputTarget::inspect(m_request.output);
    if (!target.refusal().isEmpty()) {
        end(JoinOutcome::refused(target.refusal()));
        return;
    }
    QString error;
    if (!m_temp.create(target, &error)) {
        fail(tr("The joined file cannot be written in %1: %2")
                 .arg(QDir::toNativeSeparators(QFileInfo(m_request.output).absolutePath()), error));
        return;
    }
    const OutputMetadata::Capabilities holds = OutputMetadata::capabilities(m_muxer);
    MediaProbe::ReadingDepth depth;
    if (holds.tags || holds.chapters != OutputMetadata::ChapterStyle::None)
        depth.tags = MediaProbe::TagReading::Read;
    // Only a copy through a list of the program's own can place its files by their packets.
    depth.copyTiming = JoinPlan::mayCopy(m_request.options, m_request.script) && usesOwnList();
    m_probe.setDepth(depth);
    m_probe.start(m_request.sources);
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
            return tr("These files cannot be joined because their names contain a line break. "
                      "Rename them and add them again:\n\n%1")
                .arg(SourceCheck::listForMessage(broken));
        }
    }
    if (const QString refusal = SourceCheck::refusal(sources); !refusal.isEmpty())
        return refusal;
    QString coverRefusal;
    CoverArt::chosen(m_request.options.output.cover, {}, {}, &coverRefusal);
    return coverRefusal;
}

// A user's list of nothing but files joins the same as the program's own list of them, which can say where
// each file lands.
bool JoinRun::usesOwnList() const
{
    return m_request.userList.isEmpty() ||
           (m_request.script.onlyFiles() && SourceCheck::withLineBreaks(m_request.sources).isEmpty());
}

bool JoinRun::writeOwnList(const QByteArray& contents, QString* error)
{
    return writeTemporary(m_ownList, QDir(m_request.listFolder).filePath(QStringLiteral("join-XXXXXX.txt")),
                          contents, error);
}

bool JoinRun::writeMetadata()
{
    QString error;
    if (writeTemporary(m_metadataFile, QDir(m_request.listFolder).filePath(QStringLiteral("tags-XXXXXX.txt")),
                       m_metadata->metadataText(), &error))
        return true;
    fail(tr("The tags and chapters of the joined file cannot be written to %1:\n%2")
             .arg(QDir::toNativeSeparators(m_request.listFolder), error));
    return false;
}

QString JoinRun::metadataFileName() const
{
    return m_metadataFile ? m_metadataFile->fileName() : QString();
}

bool JoinRun::wantsChapters() const
{
    return m_request.options.chapters &&
           OutputMetadata::capabilities(m_muxer).chapters != OutputMetadata::ChapterStyle::None;
}

// How the sources are joined. A join that copies when it can and cannot copy re-encodes, if that can be done;
// `reason` then says what kept it from copying.
JoinPlan JoinRun::choosePlan(const QList<AudioFacts>& facts, QString* reason)
{
    if (!m_request.copyWhenPossible) {
        return JoinPlan::decide(m_request.sources, facts, m_muxer, m_request.options, m_request.script,
                                m_request.audience);
    }
    const JoinPlan copy = JoinPlan::decide(m_request.sources, facts, m_muxer, m_request.options,
                                           m_request.script, CopyCheck::Audience::Reason);
    if (copy.method != JoinPlan::Method::Refuse)
        return copy;
    m_request.options.reencode = true;
    const JoinPlan reencode = JoinPlan::decide(m_request.sources, facts, m_muxer, m_request.options,
                                               m_request.script, m_request.audience);
    if (reencode.method == JoinPlan::Method::Reencode)
        *reason = copy.refusal;
    return reencode;
}

void JoinRun::sourcesRead(const QList<AudioFacts>& facts)
{
    if (m_stage != Stage::Reading || m_cancelling)
        return;
    m_facts = facts;
    QString reason;
    const JoinPlan plan = choosePlan(facts, &reason);
    m_metadata.emplace(m_muxer, m_request.sources, facts, m_request.options.output);
    m_progress.setTotal(expectedSeconds());
    emit progressChanged();
    if (plan.method != JoinPlan::Method::Refuse)
        emit methodChosen(plan.method, reason);
    switch (plan.method) {
    case JoinPlan::Method::Refuse:
        end(JoinOutcome::refused(plan.refusal));
        return;
    case JoinPlan::Method::Copy:
        startCopy();
        return;
    case JoinPlan::Method::Reencode:
        startReencode();
        return;
    }
}

void JoinRun::startCopy()
{
    std::optional<CopyTimeline> timeline;
    QString list = m_request.userList;
    if (usesOwnList()) {
        QList<CopyTiming> timings;
        for (const AudioFacts& f : std::as_const(m_facts))
            timings.append(f.copyTiming);
        timeline = CopyTimeline::fromTimings(timings, m_muxer);
        // Copied, every file brings its priming and padding along: the output holds all their packets.
        if (timeline && !m_request.script.changesTiming())
            m_knownSeconds = double(timeline->totalSamples()) / timeline->sampleRate();
        m_progress.setTotal(expectedSeconds());
        if (wantsChapters()) {
            qint64 total = 0;
            if (timeline) {
                m_metadata->setChapters(timeline->starts(), timeline->totalSamples(), timeline->sampleRate());
            } else if (const auto starts = startsFromDurations(m_facts, &total)) {
                m_metadata->setChapters(*starts, total, kMicroseconds);
            }
        }
        QString error;
        const QByteArray contents =
            timeline ? timeline->listContents(m_request.sources) : ConcatList::contents(m_request.sources);
        const QByteArray chapterLines =
            m_metadata->fitsInArguments() ? m_metadata->chapterLines() : QByteArray();
        if (!writeOwnList(contents + chapterLines, &error)) {
            fail(tr("The list of files to join cannot be written to %1:\n%2")
                     .arg(QDir::toNativeSeparators(m_request.listFolder), error));
            return;
        }
        list = m_ownList->fileName();
    }
    if (const QString gaps = JoinNotes::copyGaps(m_facts, m_request.audience); !gaps.isEmpty())
        m_notes.append(gaps);
    // A copy takes each file's packets whole: what they hold is what the file gives.
    QList<double> copied;
    for (const AudioFacts& f : std::as_const(m_facts)) {
        const CopyTiming& t = f.copyTiming;
        copied.append(t.known && t.sampleRate > 0 ? double(t.codedSamples - t.leadSamples) / t.sampleRate
                                                  : -1);
    }
    m_warnings += JoinNotes::sourceShapes(m_request.sources, m_facts, copied);
    // Small tags and chapter titles go as arguments: one more input would slow the copy down.
    if (m_metadata->needsFile() && !m_metadata->fitsInArguments() && !writeMetadata())
        return;
    m_stage = Stage::Copying;
    startFfmpeg(FfmpegCommand::copyArguments(list, m_temp.path(), m_muxer, *m_metadata, metadataFileName(),
                                             timeline ? CopyTimeline::ffmpegOptions() : QStringList()));
}

void JoinRun::startReencode()
{
    const OutputFormat& format = m_request.options.format;
    const PcmFormat pcm = chooseOutputPcm(m_facts, format, m_request.options.quality.mono);
    SpanLayout spans = ParallelEncoding::layout(
        format, m_muxer, m_request.options.jobs,
        FfmpegCommand::spanEncoderArguments(format, pcm, m_request.options.quality.bitrateKbps));
    // Under two seconds, spans gain nothing on the pass that joins them.
    if (expectedSeconds() < kShortestParallelSeconds)
        spans = {};
    m_parallel = spans.isParallel();
    // One encoder writes the tags and cover as it encodes, and the chapters are added once it has; spans get
    // all three once they are joined.
    QString target = m_temp.path();
    if (m_parallel || wantsChapters()) {
        QString error;
        if (!m_encoded.create(OutputTarget::inspect(m_request.output), &error)) {
            fail(tr("The joined file cannot be written: %1").arg(error));
            return;
        }
        target = m_encoded.path();
    }
    if (!m_parallel && m_metadata->needsFile() && !writeMetadata())
        return;
    const QStringList metadata = m_parallel ? QStringList()
                                            : m_metadata->inputArguments(metadataFileName()) +
                                                  m_metadata->outputArguments(metadataFileName());
    m_setup = reencodeSetup(m_ffmpeg, m_request.sources, m_facts, format, target, metadata, m_muxer,
                            m_request.options.quality);
    if (m_parallel)
        m_setup.encoder.spans = spans;
    if (!m_request.options.levelling.on)
        startEngine();
    else if (m_request.options.levelling.mode == Levelling::Mode::EachFile)
        startMeasuringWhileEncoding();
    else
        startMeasuring(); // one gain from all the sources together
}

QList<LoudnessScan::Source> JoinRun::measuringSources() const
{
    // Measured as the engine will relay them: at the output's rate and channels, as floats.
    QList<LoudnessScan::Source> sources;
    for (const PcmJoin::Source& source : std::as_const(m_setup.sources))
        sources.append({source.path, m_setup.pcm});
    return sources;
}

void JoinRun::startMeasuring()
{
    const QList<LoudnessScan::Source> sources = measuringSources();
    m_stage = Stage::Measuring;
    m_progress.beginStep(tr("Measuring loudness: %1 of %2"), int(sources.size()));
    m_loudness.start(sources);
    emit progressChanged();
}

// Each source's gain follows from its own loudness, so the encoding need not wait for all of them: the
// measuring runs ahead on the other processors, in list order, and the engine waits before a source only
// while its gain is not known yet.
void JoinRun::startMeasuringWhileEncoding()
{
    const double target = m_request.options.levelling.target;
    m_gains = std::make_shared<GainBoard>(int(m_setup.sources.size()), [target](const Loudness& loudness) {
        return LevellingPlan::eachFileFactor(target, loudness);
    });
    for (qsizetype i = 0; i < m_setup.sources.size(); ++i) {
        m_setup.sources[i].gainBoard = m_gains;
        m_setup.sources[i].gainIndex = int(i);
    }
    // The encoder keeps a processor to itself: the measuring runs well ahead of it on the others.
    m_loudness.start(measuringSources(), std::max(1, QThread::idealThreadCount() - 1), m_gains);
    startEngine();
    showMeasuringWait();
    emit progressChanged();
}

void JoinRun::onMeasuredWhileEncoding(int measured)
{
    m_measuredCount = measured;
    // The board has this measurement before it is told here. A source that could not be measured stops the
    // join as soon as every source before it is measured, named as when every source is measured first.
    if (const std::optional<GainBoard::Failure> failed = m_gains->failure()) {
        fail(tr("%1 cannot be decoded: %2").arg(m_setup.sources[failed->source].name, failed->error));
        return;
    }
    if (showMeasuringWait())
        emit progressChanged();
}

bool JoinRun::showMeasuringWait()
{
    // Before its first sample the engine waits for the first measurement, or is about to.
    const bool waiting = m_gains->isWaiting() || !m_relayStarted;
    const QString text =
        waiting ? tr("Measuring loudness: %1 of %2").arg(m_measuredCount).arg(m_gains->size()) : QString();
    if (text == m_progress.waiting())
        return false;
    m_progress.setWaiting(text);
    return true;
}

LevellingPlan JoinRun::noteLevelling(const QList<Loudness>& loudness, double together)
{
    const LevellingPlan plan = LevellingPlan::make(m_request.options.levelling, loudness, together);
    m_notes.prepend(plan.report());
    m_measured = loudness;
    return plan;
}

void JoinRun::onMeasured(LoudnessScan::Outcome outcome)
{
    if (m_stage != Stage::Measuring)
        return;
    m_progress.endStep();
    if (m_cancelling || outcome == LoudnessScan::Outcome::Cancelled) {
        end(JoinOutcome::cancelled());
        return;
    }
    const LoudnessScan::Result& measured = m_loudness.result();
    QList<Loudness> loudness;
    for (qsizetype i = 0; i < measured.sources.size(); ++i) {
        if (!measured.sources[i].error.isEmpty()) {
            fail(tr("%1 cannot be decoded: %2").arg(m_setup.sources[i].name, measured.sources[i].error));
            return;
        }
        loudness.append(measured.sources[i].loudness);
    }
    const LevellingPlan plan = noteLevelling(loudness, measured.together);
    for (qsizetype i = 0; i < m_setup.sources.size(); ++i)
        m_setup.sources[i].gain = LevellingPlan::factor(plan.gains.value(i));
    startEngine();
}

void JoinRun::startEngine()
{
    m_stage = Stage::Encoding;
    m_reencode.start(m_setup.encoder, m_setup.pcm, m_setup.sources);
}

void JoinRun::onReencoded(PcmJoin::Outcome outcome, const QString& message, const QByteArray& encoderLog)
{
    if (m_stage != Stage::Encoding)
        return;
    if (m_cancelling || outcome == PcmJoin::Outcome::Cancelled) {
        end(JoinOutcome::cancelled());
        return;
    }
    if (outcome == PcmJoin::Outcome::Failed) {
        const QString reason = OutputJudge::reasonIn(encoderLog);
        fail(reason.isEmpty() ? message : reason, ProcessLog::parse(encoderLog).problemText());
        return;
    }
    if (m_gains) {
        // Every source was measured before it was relayed.
        m_progress.setWaiting({});
        noteLevelling(m_gains->loudness(), Loudness::kNone);
    }
    for (const DecodingThread::SourceDamage& d : m_reencode.damage()) {
        m_warnings.append(JoinNotes::damage(QFileInfo(m_request.sources.value(d.source)).fileName(),
                                            d.damage.frames, d.damage.firstSeconds, d.damage.endedEarly));
    }
    // The engine counted every sample it passed on: that is the length the file must have.
    const PcmFormat pcm = m_reencode.format();
    if (pcm.sampleRate > 0) {
        QList<double> decoded;
        const QList<qint64> starts = m_reencode.sourceStarts();
        for (qsizetype i = 0; i < starts.size(); ++i) {
            const qint64 end = i + 1 < starts.size() ? starts[i + 1] : m_reencode.totalFrames();
            decoded.append(double(end - starts[i]) / pcm.sampleRate);
        }
        m_warnings += JoinNotes::sourceShapes(m_request.sources, m_facts, decoded);
    }
    m_knownSeconds = pcm.sampleRate > 0 ? double(m_reencode.totalFrames()) / pcm.sampleRate : -1;
    if (m_encoded.isCreated()) {
        startFinishingPass();
        return;
    }
    judgeAndEnd(OutputJudge::Run{true, true, 0, encoderLog, {}});
}

void JoinRun::startFinishingPass()
{
    const PcmFormat pcm = m_reencode.format();
    if (wantsChapters())
        m_metadata->setChapters(m_reencode.sourceStarts(), m_reencode.totalFrames(), pcm.sampleRate);
    if (!writeMetadata())
        return;
    m_stage = Stage::Finishing;
    // FFmpeg reading a FLAC stream looks for every frame's header, at about a sixth of what the encoding
    // cost: it is given the header alone, and the frames are appended to what it writes.
    QString input = m_encoded.path();
    if (m_muxer == QLatin1String("flac")) {
        QString error;
        if (!writeHeaderOnly(&error)) {
            fail(tr("The joined file cannot be written: %1").arg(error));
            return;
        }
        input = m_header.path();
    }
    // One encoder wrote the tags and cover already; joined spans get them here.
    startFfmpeg(m_parallel ? FfmpegCommand::finishingArguments(input, m_temp.path(), m_muxer, *m_metadata,
                                                               metadataFileName())
                           : FfmpegCommand::chapterPassArguments(input, m_temp.path(), m_muxer, *m_metadata,
                                                                 metadataFileName()));
}

bool JoinRun::writeHeaderOnly(QString* error)
{
    QFile encoded(m_encoded.path());
    if (!encoded.open(QIODevice::ReadOnly)) {
        *error = encoded.errorString();
        return false;
    }
    m_framesStart = FlacFrames::framesStart(encoded);
    if (m_framesStart < 0 || !encoded.seek(0)) {
        *error = tr("the encoded stream is not FLAC");
        return false;
    }
    const QByteArray header = encoded.read(m_framesStart);
    if (!m_header.create(OutputTarget::inspect(m_request.output), error))
        return false;
    QFile file(m_header.path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(header) != header.size() ||
        !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void JoinRun::onAppended(const QString& error, bool diskFull)
{
    if (m_stage != Stage::Appending)
        return;
    if (diskFull)
        fail(OutputJudge::diskFullText());
    else if (!error.isEmpty())
        fail(tr("The joined file cannot be written: %1").arg(error));
    else
        judgeAndEnd(m_finishing);
}

void JoinRun::startFfmpeg(const QStringList& arguments)
{
    m_runner.clearCapturedOutput();
    m_runner.start(m_ffmpeg, arguments, m_programFolder);
}

void JoinRun::onFfmpegFinished(bool started, bool normalExit, int exitCode, const QString& error)
{
    if (m_stage != Stage::Copying && m_stage != Stage::Finishing)
        return;
    if (m_cancelling) {
        end(JoinOutcome::cancelled());
        return;
    }
    const OutputJudge::Run run{started, normalExit, exitCode, m_runner.capturedOutput(), error};
    if (m_stage == Stage::Finishing && m_header.isCreated() && started && normalExit && exitCode == 0) {
        // Judged once the frames are there.
        m_finishing = run;
        m_stage = Stage::Appending;
        m_append.start(m_encoded.path(), m_framesStart, m_temp.path());
        return;
    }
    judgeAndEnd(run);
}

double JoinRun::expectedSeconds() const
{
    if (m_knownSeconds > 0)
        return m_knownSeconds;
    if (m_facts.isEmpty() || m_request.script.changesTiming())
        return -1;
    double total = 0;
    for (const AudioFacts& f : m_facts) {
        // One unknown or guessed duration makes the whole unknown.
        if (!f.readable || f.durationSeconds <= 0 || f.durationIsEstimate)
            return -1;
        total += f.durationSeconds;
    }
    return total;
}

void JoinRun::judgeAndEnd(const OutputJudge::Run& run)
{
    const OutputJudge::Verdict verdict = OutputJudge::judge(run, m_temp.path(), expectedSeconds());
    if (!verdict.good) {
        fail(verdict.summary, ProcessLog::parse(run.log).problemText());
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
    JoinOutcome outcome = JoinOutcome::joined(m_warnings, m_notes, expectedSeconds());
    outcome.encoders = m_stage == Stage::Copying ? 0 : m_reencode.spanCount();
    if (!m_measured.isEmpty()) {
        outcome.measuredPaths = m_request.sources;
        outcome.loudness = m_measured;
    }
    end(outcome);
}

void JoinRun::fail(const QString& message, const QString& log)
{
    end(JoinOutcome::failed(message, log));
}

void JoinRun::end(JoinOutcome outcome)
{
    // What the parts still running report from here on is of no stage, and not acted on.
    m_stage = Stage::Idle;
    m_cancelling = false;
    m_reencode.cancel();
    m_loudness.cancel();
    m_probe.cancel();
    m_append.cancel();
    m_temp.discard();
    m_encoded.discard();
    m_header.discard();
    m_ownList.reset();
    m_metadataFile.reset();
    m_gains.reset();
    // Told from the event loop, so that whoever started the join has returned from start() first.
    QTimer::singleShot(0, this, [this, outcome] { emit finished(outcome); });
}

void JoinRun::cancel()
{
    if (m_stage == Stage::Idle || m_cancelling)
        return;
    m_cancelling = true;
    switch (m_stage) {
    case Stage::Encoding:
        m_reencode.cancel(); // ends through onReencoded, before it returns
        return;
    case Stage::Measuring:
        m_loudness.cancel(); // ends through onMeasured, before it returns
        return;
    case Stage::Copying:
    case Stage::Finishing:
        m_runner.stop(); // ends through onFfmpegFinished
        return;
    case Stage::Appending:
    case Stage::Reading:
    case Stage::Idle:
        end(JoinOutcome::cancelled());
        return;
    }
}
