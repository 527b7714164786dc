#pragma once

#include "ConcatList.h"
#include "FfmpegCommand.h"
#include "JoinPlan.h"
#include "JoinProgress.h"
#include "OutputJudge.h"
#include "PcmJoin.h"
#include "ProbeBatch.h"
#include "ProcessRunner.h"
#include "TemporaryOutput.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>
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
    QString log;
};
Q_DECLARE_METATYPE(JoinOutcome)

// One join from paths to a file: checks the sources, reads them, decides how to join them, has FFmpeg write a
// temporary file beside the output, judges that file and only then puts it in the output's place. Every
// ending but success leaves the output as it was and removes what the join wrote. Never blocks the event
// loop; reports through progressChanged() and finished().
//
// A copy that is likely to be allowed starts at once, before the sources are read, since reading them takes a
// noticeable share of a short join; the reading overrules it when it must.
class JoinRun : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JoinRun)

public:
    explicit JoinRun(QString programFolder, QObject* parent = nullptr);
    ~JoinRun() override;

    void start(const JoinRequest& request);
    bool isRunning() const { return m_running; }
    // Stops the join; finished(Cancelled) follows.
    void cancel();

    const JoinProgress& progress() const { return m_progress; }
    // FFmpeg is at work (it may be a copy started before the sources were read).
    bool isFfmpegRunning() const { return m_ffmpegRunning; }

signals:
    void progressChanged();
    void finished(const JoinOutcome& outcome);

protected:
    // Reads the sources on worker threads; sourcesRead() follows unless stopReading() came first.
    virtual void readSources(const QStringList& sources, int threads);
    virtual void stopReading();
    // What reading the sources told, in their order.
    void sourcesRead(const QList<AudioFacts>& facts);

private:
    QString checkSources() const;
    bool writeOwnList(QString* error);
    void beginReading();
    void startCopy();
    void startReencode();
    void startFfmpeg(const QStringList& arguments);
    void onReencoded(PcmJoin::Outcome outcome, const QString& message, const QByteArray& encoderLog);
    void follow();
    void onFfmpegFinished(bool started, bool normalExit, int exitCode, const QString& error);
    void judgeAndEnd();
    void end(JoinOutcome outcome);
    void fail(const QString& message, const QString& log = {});
    double expectedSeconds() const;

    QString m_programFolder;
    QString m_ffmpeg;
    ProcessRunner m_runner;
    PcmJoin m_reencode;
    ProbeBatch m_probe;
    JoinProgress m_progress;

    bool m_running = false;
    bool m_cancelling = false;
    JoinRequest m_request;
    const OutputFormat* m_format = nullptr;
    QString m_muxer;
    TemporaryOutput m_temp;
    std::unique_ptr<QTemporaryFile> m_ownList;
    QString m_list; // the list FFmpeg reads

    bool m_reading = false;
    std::optional<QList<AudioFacts>> m_facts;
    std::optional<JoinPlan> m_plan;
    // The run under way and what it does, and how it ended when that came before the reading.
    bool m_ffmpegRunning = false;
    double m_reencodedSeconds = -1; // the length a finished re-encode wrote
    std::optional<JoinPlan::Method> m_runMethod;
    std::optional<OutputJudge::Run> m_ended;
    // Set while the reading waits for the early copy to get under way.
    QMetaObject::Connection m_readLater;
    QTimer m_readAnyway;
};
