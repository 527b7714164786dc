#pragma once

#include "CopyCheck.h"
#include "FfmpegCommand.h"
#include "MediaProbe.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>

// What "Save As..." finds out before it asks for a name: every reason the sources cannot be joined as the
// options ask, all at once, one line per file.
namespace PlanCheck {

// What was found of one source.
struct Examined
{
    QString fileProblem; // the source is missing, no readable file, empty or named with a line break
    AudioFacts facts;    // what reading it told, with its tags
    QString soundError;  // why its first sound cannot be decoded; empty when it can (or was not tried)
};

// Looks at one source on the calling thread: the file, then its facts (as deep as `depth` asks), then
// whether its first sound decodes. `stop` ends a long decoding early.
Examined examine(const QString& path, MediaProbe::ReadingDepth depth, const std::atomic<bool>& stop);

// Every problem of the sources for a join with `options`, each file's own in the list's order, then what
// concerns them all. `examined[i]` belongs to `sources[i]`.
QList<CopyCheck::Problem> judge(const QStringList& sources, const QList<Examined>& examined,
                                const JoinOptions& options);

// What is read of each source for a check with `options`.
MediaProbe::ReadingDepth depthFor(const JoinOptions& options);

} // namespace PlanCheck

// What a check found.
struct PlanReport
{
    QList<CopyCheck::Problem> problems;
    QList<AudioFacts> facts; // of each source, with its tags

    bool runs() const { return problems.isEmpty(); }
    // The sources a problem is about, each once, in order.
    QList<int> namedSources() const;
    // Whether re-encoding solves some of the problems.
    bool reencodeHelps() const;
};
Q_DECLARE_METATYPE(PlanReport)

// Runs the check on worker threads, a file per processor at a time: the event loop never waits for a file.
class PlanCheckRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanCheckRun)

public:
    explicit PlanCheckRun(QObject* parent = nullptr);
    // Stops the worker without waiting for it: it ends after the file at hand.
    ~PlanCheckRun() override;

    void start(const QStringList& sources, const JoinOptions& options);
    // Nothing more is reported of the running check.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    void progressChanged(int done, int total);
    void finished(const PlanReport& report);

private:
    void arrived(qsizetype at, const PlanCheck::Examined& examined);
    void judge();

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_running = false;
    QStringList m_sources;
    JoinOptions m_options;
    QList<PlanCheck::Examined> m_examined;
    qsizetype m_done = 0;
};
