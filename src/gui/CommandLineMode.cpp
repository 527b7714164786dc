/*
 * Turns a parsed command line into work on the source list. The constructor passes the paired
 * join's status text and exit code on as this object's own signals, so run() itself returns
 * nothing. The paired form adds its input as a row and then starts the join; the list form adds
 * its items and complains if the list is still empty.
 */
#include "CommandLineMode.h"

#include "CommandLine.h"
#include "Shell.h"
#include "SourceListActions.h"
#include "SourceListModel.h"

CommandLineMode::CommandLineMode(SourceListActions& actions, const SourceListModel& model, Prompts& prompts,
                                 Shell& shell, const QString& programFolder, const QString& workFolder,
                                 QObject* parent)
    : QObject(parent)
    , m_actions(actions)
    , m_model(model)
    , m_shell(shell)
    , m_paired(prompts, programFolder, workFolder)
{
    connect(&m_paired, &PairedJoin::statusText, this, &CommandLineMode::statusText);
    connect(&m_paired, &PairedJoin::finished, this, &CommandLineMode::pairedFormFinished);
}

void CommandLineMode::run(const CommandLine& line, const JoinOptions& options)
{
    switch (line.form) {
    case CommandLine::Form::None:
    // The program answers these before any window is made.
    case CommandLine::Form::Script:
    case CommandLine::Form::Help:
    case CommandLine::Form::Version:
    case CommandLine::Form::UsageError:
        return;
    case CommandLine::Form::Paired:
        m_actions.addFile(line.input);
        m_paired.start(line.input, line.output, options);
        return;
    case CommandLine::Form::List:
        runList(line.items);
        return;
    }
}

void CommandLineMode::runList(const QStringList& items)
{
    m_actions.addArguments(items);
    // The test is on the whole list, so rows that were there before also keep the message away.
    if (m_model.rowCount() == 0) {
        m_shell.beep();
        emit statusText(tr("Invalid Command Line Arguments!"));
    }
}
