/*
 * Turns the parsed command line into either a join or a filled list. The paired form checks its
 * paths, hands the list file to m_join and returns; the outcome arrives later through
 * ListFileJoin::finished and leaves as pairedFormFinished. The list form does its work before
 * returning and reports only through statusText. m_running spans the paired form's work, and
 * cancel() does nothing outside it.
 */
#include "CommandLineMode.h"

#include "CommandLine.h"
#include "ConcatList.h"
#include "MediaFiles.h"
#include "Prompts.h"
#include "Shell.h"
#include "SourceListActions.h"
#include "SourceListModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

CommandLineMode::CommandLineMode(SourceListActions& actions, const SourceListModel& model,
                                 FfmpegInvocation& invocation, Prompts& prompts, Shell& shell,
                                 QObject* parent)
    : QObject(parent)
    , m_actions(actions)
    , m_model(model)
    , m_shell(shell)
    , m_join(invocation, prompts)
{}

// The flag is cleared first because showStatus runs the event loop, and code called from there may
// ask isRunning().
void CommandLineMode::fail(const QString& status)
{
    m_running = false;
    showStatus(status);
    emit pairedFormFinished(1);
}

void CommandLineMode::cancel()
{
    if (!m_running)
        return;
    m_join.cancel();
}

// Processes events so that the text is painted before blocking work goes on. User input is held
// back, but timers and other events can still run code in here.
void CommandLineMode::showStatus(const QString& text)
{
    emit statusText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CommandLineMode::TimerParamTimer(const QStringList& arguments, const JoinOptions& options)
{
    const CommandLine line = CommandLine::parse(arguments);
    switch (line.form) {
    case CommandLine::Form::None:
        return;
    case CommandLine::Form::Paired:
        runPaired(line.input, line.output, options);
        return;
    case CommandLine::Form::List:
        runList(line.items);
        return;
    }
}

void CommandLineMode::runPaired(const QString& input, const QString& output, const JoinOptions& options)
{
    showStatus(tr("Processing %1...").arg(input));
    m_actions.Ekle(input);

    // Relative paths are the user's: taken from the current folder, for the test and for FFmpeg alike.
    const QString list = QFileInfo(input).absoluteFilePath();
    const QString target = QFileInfo(output).absoluteFilePath();
    if (!QFileInfo(list).isFile()) {
        fail(tr("File not found!"));
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    m_running = true;
    QFile file(list);
    const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QStringList sources;
    // Relative entries count from the list's folder, not the current one: "x.mp3" in /a/list.txt
    // becomes /a/x.mp3.
    for (const QString& source : ConcatList::read(contents))
        sources.append(QFileInfo(source).isRelative() ? QFileInfo(list).dir().filePath(source) : source);
    // Connected before start(), so a join that ends at once is still reported.
    connect(
        &m_join, &ListFileJoin::finished, this,
        [this](FfmpegInvocation::Result result) {
            if (result == FfmpegInvocation::Result::Ok) {
                m_running = false;
                emit pairedFormFinished(0);
                return;
            }
            fail(result == FfmpegInvocation::Result::Cancelled ? tr("Cancelled") : tr("Error"));
        },
        Qt::SingleShotConnection);
    m_join.start(list, sources, ConcatList::onlyFiles(contents), target, options);
}

// Items that are neither a folder nor a media file are skipped silently; the message appears only
// if the list is empty afterwards.
void CommandLineMode::runList(const QStringList& items)
{
    for (const QString& item : items) {
        if (QFileInfo(item).isDir())
            m_actions.KlasorYukle(item);
        else if (MediaFiles::IsMediaFile(item))
            m_actions.Ekle(item);
    }
    if (m_model.rowCount() == 0) {
        m_shell.beep();
        showStatus(tr("Invalid Command Line Arguments!"));
    }
}
