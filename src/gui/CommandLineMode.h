#pragma once

#include "CommandLine.h"
#include "FfmpegCommand.h"
#include "PairedJoin.h"

#include <QObject>
#include <QStringList>

class Prompts;
class Shell;
class SourceListActions;
class SourceListModel;

// What the window does with the program's arguments, once, right after it is up. The paired form shows the
// list file as a row and joins it into the output file; the list form puts files and folders into the list.
class CommandLineMode final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandLineMode)

public:
    CommandLineMode(SourceListActions& actions, const SourceListModel& model, Prompts& prompts, Shell& shell,
                    const QString& programFolder, const QString& workFolder, QObject* parent = nullptr);

    // Runs the command line. `options` are the window's current re-encode switch and format.
    void run(const CommandLine& line, const JoinOptions& options);

    // A join from the command line is under way: its files are being read or FFmpeg runs.
    bool isRunning() const { return m_paired.isRunning(); }
    // Stops that join; it ends as "Cancelled" with a non-zero exit status.
    void cancel() { m_paired.cancel(); }

signals:
    void statusText(const QString& text);
    // The paired form is over: 0 after a successful join, non-zero after "File not found!" or "Error".
    void pairedFormFinished(int exitCode);

private:
    void runList(const QStringList& items);

    SourceListActions& m_actions;
    const SourceListModel& m_model;
    Shell& m_shell;
    PairedJoin m_paired;
};
