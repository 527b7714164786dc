#pragma once

#include "FfmpegCommand.h"
#include "FfmpegInvocation.h"
#include "ProbeBatch.h"

#include <QObject>
#include <QStringList>
#include <optional>

class Prompts;

// Joins the files of a concat list file that the user wrote into an output file, once their formats are
// known: a stream copy of files that do not match is refused (nothing is written), and a re-encode of files
// of differing formats takes each as an input of its own.
//
// Reading the files takes a noticeable share of a short join, so when the output does not exist yet FFmpeg
// starts at once with the list and the files are read while it runs. Should the reading overrule that run, it
// is stopped, its output removed and its failure, if any, left unreported; a file that was already there is
// never risked.
class ListFileJoin : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListFileJoin)

public:
    ListFileJoin(FfmpegInvocation& invocation, Prompts& prompts, QObject* parent = nullptr);

    // Joins `sources`, read from the list file `list` (`plainList` when it holds nothing but file lines),
    // into `target`. finished() follows.
    void start(const QString& list, const QStringList& sources, bool plainList, const QString& target,
               const JoinOptions& options);
    bool isRunning() const { return m_running; }
    // Stops the join; finished(Cancelled) follows.
    void cancel();

signals:
    void finished(FfmpegInvocation::Result result);

protected:
    // Reads the files on worker threads; sourcesRead() follows unless stopReading() came first.
    virtual void readSources(const QStringList& sources);
    virtual void stopReading();
    // What reading the sources told, in their order.
    void sourcesRead(const QList<AudioFacts>& facts);

private:
    enum class Plan
    {
        Pending, // the files are being read
        List,    // FFmpeg reads the list
        Separate,
        Refuse
    };

    // Reads the files if that has not begun yet.
    void beginReading();
    void stopWaitingToRead();
    void onInvocationFinished(FfmpegInvocation::Result result);
    // Carries out the plan once the run started ahead of it is out of the way.
    void follow();
    void run(Plan plan);
    void end(FfmpegInvocation::Result result);

    FfmpegInvocation& m_invocation;
    Prompts& m_prompts;
    ProbeBatch m_probe;
    bool m_running = false;
    bool m_cancelled = false;

    QString m_list;
    QStringList m_sources;
    bool m_plainList = false;
    QString m_target;
    JoinOptions m_options;
    Plan m_plan = Plan::Pending;
    QString m_refusal;
    // The run started before the files were read, and how it ended when that came first.
    bool m_early = false;
    std::optional<FfmpegInvocation::Result> m_earlyResult;
    // Set while the reading waits for the early run to get under way.
    QMetaObject::Connection m_readLater;
};
