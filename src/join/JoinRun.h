#pragma once

#include "ConcatList.h"
#include "FfmpegCommand.h"
#include "FileAppend.h"
#include "GainBoard.h"
#include "JoinPlan.h"
#include "JoinProgress.h"
#include "Levelling.h"
#include "LoudnessScan.h"
#include "OutputJudge.h"
#include "OutputMetadata.h"
#include "PcmJoin.h"
#include "ProbeBatch.h"
#include "ProcessRunner.h"
#include "ReencodeSetup.h"
#include "TemporaryOutput.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>
#include <optional>

// What a join is asked to do.
struct JoinRequest
{
    QStringList sources; // in join order
    QString output;      // the file to write
    JoinOptions options;
    // The user's list file the sources come from (the command line's paired form) and what it says; empty
    // when the program writes a list of its own.
    QString userList;
    ConcatList::Script script;
    // Where the program's own list goes (the data folder).
    QString listFolder;
    // Where the join was asked for, for the words of a refusal.
    CopyCheck::Audience audience = CopyCheck::Audience::Window;
    // Copy when the sources allow it and re-encode when they do not, whatever `options.reencode` says;
    // methodChosen() tells which.
    bool copyWhenPossible = false;
};

// How a join ended.
struct JoinOutcome
{
    Q_GADGET

public:
    enum class Kind
    {
        Joined,
        Refused, // nothing ran: the sources cannot be joined as asked; `message` says why
        Failed,  // FFmpeg or the file failed: `message` in plain words, `log` FFmpeg's output
        Cancelled,
    };
    Q_ENUM(Kind)

    Kind kind = Kind::Failed;
    QString message;
    QString log; // FFmpeg's warnings and errors of the run that failed
    // Of a joined file: what the user should know of it (damaged frames skipped, one line per source), and
    // what the way of joining cost (the silence a stream copy adds at the joins).
    QStringList warnings;
    QStringList notes;
    double seconds = -1; // the joined file's length, when known
    // Of a levelled join: what was measured of each source, in join order (the sources as the request named
    // them). Empty for any other join.
    QStringList measuredPaths;
    QList<Loudness> loudness;
    // Of a re-encode: how many encoders wrote it, one after another or at once; 0 for a copy.
    int encoders = 0;

    static JoinOutcome joined(QStringList warnings, QStringList notes, double seconds = -1);
    static JoinOutcome refused(QString message);
    static JoinOutcome failed(QString message, QString log);
    static JoinOutcome cancelled();
};
Q_DECLARE_METATYPE(JoinOutcome)

// One join from paths to a file: checks the sources, reads them, decides how to join them, has FFmpeg write a
// temporary file beside the output, judges that file and only then puts it in the output's place. Every
// ending but success leaves the output as it was and removes what the join wrote. Never blocks the event
// loop; reports through progressChanged() and finished().
//
// The output gets the details, cover and, when asked, chapters the options choose, the rest from its sources
// (OutputMetadata): a chapter per source, or a source's own chapters. A copy places its chapters by the
// sources' packets (CopyTimeline); a re-encode learns where each source begins as it decodes them, and adds
// its chapters by a stream copy of what it encoded.
//
// A levelled join (JoinOptions::levelling) measures every source's loudness on all processors (LoudnessScan),
// in the form the engine will relay it, re-encodes with a gain for each source (LevellingPlan), and tells
// what it did among the notes. With a gain for each file, the re-encode starts at once and the engine waits
// before each source until its gain is known (GainBoard); one gain for the whole join needs every source
// measured before the re-encode starts.
class JoinRun : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinRun)

public:
    explicit JoinRun(QString programFolder, QObject* parent = nullptr);
    ~JoinRun() override;

    void start(const JoinRequest& request);
    bool isRunning() const { return m_stage != Stage::Idle; }
    // Stops the join; finished(Cancelled) follows.
    void cancel();

    const JoinProgress& progress() const { return m_progress; }

signals:
    void progressChanged();
    // Once the sources are read, how they are joined: a copy, or a re-encode. `reason` is why a join that
    // copies when it can re-encodes (what keeps it from copying); empty otherwise.
    void methodChosen(JoinPlan::Method method, const QString& reason);
    void finished(const JoinOutcome& outcome);

private:
    enum class Stage
    {
        Idle,
        Reading,
        Measuring,
        Copying,
        Encoding,
        Finishing, // the encoded file copied into the output with its chapters (from several encoders, its
                   // tags and cover too)
        Appending, // FLAC: its frames appended to the header the finishing pass wrote
    };

    QString checkSources() const;
    JoinPlan choosePlan(const QList<AudioFacts>& facts, QString* reason);
    bool usesOwnList() const;
    bool writeOwnList(const QByteArray& contents, QString* error);
    // Writes the metadata file, or fails the join; true when it may go on.
    bool writeMetadata();
    QString metadataFileName() const;
    void sourcesRead(const QList<AudioFacts>& facts);
    void startCopy();
    void startReencode();
    QList<LoudnessScan::Source> measuringSources() const;
    void startMeasuring();
    void onMeasured(LoudnessScan::Outcome outcome);
    void startMeasuringWhileEncoding();
    void onMeasuredWhileEncoding(int measured);
    // Shows whether the engine waits for a measurement; true when that changed.
    bool showMeasuringWait();
    LevellingPlan noteLevelling(const QList<Loudness>& loudness, double together);
    void startEngine();
    void startFinishingPass();
    void startFfmpeg(const QStringList& arguments);
    void onReencoded(PcmJoin::Outcome outcome, const QString& message, const QByteArray& encoderLog);
    void onFfmpegFinished(bool started, bool normalExit, int exitCode, const QString& error);
    // FLAC gets its chapters (from several encoders, its tags and cover too) from a pass over its header
    // alone (FFmpeg writes the same header for it as for the whole stream), and its frames are appended.
    // False when it cannot.
    bool writeHeaderOnly(QString* error);
    void onAppended(const QString& error, bool diskFull);
    void judgeAndEnd(const OutputJudge::Run& run);
    void end(JoinOutcome outcome);
    void fail(const QString& message, const QString& log = {});
    bool wantsChapters() const;
    double expectedSeconds() const;

    QString m_programFolder;
    QString m_ffmpeg;
    ProcessRunner m_runner;
    PcmJoin m_reencode;
    LoudnessScan m_loudness;
    ReencodeSetup m_setup;      // the engine's start, once the re-encode is decided
    QList<Loudness> m_measured; // of a levelled join, one per source
    // Of a join measured while it encodes: the gains as they are measured, how many are, and whether the
    // engine has relayed any sample.
    std::shared_ptr<GainBoard> m_gains;
    int m_measuredCount = 0;
    bool m_relayStarted = false;
    ProbeBatch m_probe;
    JoinProgress m_progress;

    Stage m_stage = Stage::Idle;
    bool m_cancelling = false;
    JoinRequest m_request;
    QString m_muxer;
    TemporaryOutput m_temp;
    TemporaryOutput m_encoded; // a re-encode's file before its chapters are added
    bool m_parallel = false;   // the re-encode runs several encoders at once
    TemporaryOutput m_header;  // FLAC: the encoded file's header, without its frames
    qint64 m_framesStart = -1; // where its frames start in the encoded file
    FileAppend m_append;
    OutputJudge::Run m_finishing; // how the finishing pass ended
    std::unique_ptr<QTemporaryFile> m_ownList;
    std::unique_ptr<QTemporaryFile> m_metadataFile;
    QList<AudioFacts> m_facts;
    std::optional<OutputMetadata> m_metadata;
    QStringList m_warnings;
    QStringList m_notes;
    // The length the output must have, when known better than by the sources' durations: what a re-encode
    // wrote, or where a copy's packets end.
    double m_knownSeconds = -1;
};
