#pragma once

#include "FfmpegCommand.h"
#include "JoinRun.h"

#include <QObject>
#include <QString>

class Prompts;

// The command line's paired form, "-input LIST -output FILE": joins the files of the user's list file into
// the output file. Relative paths are the user's, taken from the current folder; the output's folder is
// created. Refusals and failures are told through Prompts; the status and the program's exit status through
// signals.
class PairedJoin final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PairedJoin)

public:
    // The program's own files of a join (its list, the joined file's tags) go to `workFolder`.
    PairedJoin(Prompts& prompts, QString programFolder, QString workFolder, QObject* parent = nullptr);

    // Returns at once; finished() follows, also when the list file does not exist.
    void start(const QString& input, const QString& output, const JoinOptions& options);
    bool isRunning() const { return m_running; }
    // Stops the join; it ends as "Cancelled" with a non-zero exit status.
    void cancel();

signals:
    void statusText(const QString& text);
    // 0 after a successful join, 1 after "File not found!", "Error" or "Cancelled".
    void finished(int exitCode);

private:
    void onFinished(const JoinOutcome& outcome);
    void fail(const QString& status);

    Prompts& m_prompts;
    JoinRun m_run;
    QString m_workFolder;
    QString m_output;
    bool m_running = false;
};
