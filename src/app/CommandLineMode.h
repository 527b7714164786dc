#pragma once

#include "FfmpegCommand.h"
#include "FfmpegInvocation.h"
#include "ListFileJoin.h"

#include <QObject>
#include <QStringList>

class Prompts;
class Shell;
class SourceListActions;
class SourceListModel;

// What the program does with its arguments, once, right after the window is up. The paired form joins a
// concat list into an output file and reports how it ended; the list form puts files and folders into the
// list.
class CommandLineMode final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandLineMode)

public:
    CommandLineMode(SourceListActions& actions, const SourceListModel& model, FfmpegInvocation& invocation,
                    Prompts& prompts, Shell& shell, QObject* parent = nullptr);

    // Runs the command line. `options` are the window's current re-encode switch and format.
    void TimerParamTimer(const QStringList& arguments, const JoinOptions& options);

    // A join from the command line is under way: its files are being read or FFmpeg runs.
    bool isRunning() const { return m_running; }
    // Stops that join; it ends as "Cancelled" with a non-zero exit status.
    void cancel();

signals:
    void statusText(const QString& text);
    // The paired form is over: 0 after a successful join, non-zero after "File not found!" or "Error".
    void pairedFormFinished(int exitCode);

private:
    void runPaired(const QString& input, const QString& output, const JoinOptions& options);
    void fail(const QString& status);
    void runList(const QStringList& items);
    void showStatus(const QString& text);

    SourceListActions& m_actions;
    const SourceListModel& m_model;
    Shell& m_shell;
    ListFileJoin m_join;
    bool m_running = false;
};
