#include "CommandLineMode.h"

#include "CommandLine.h"
#include "MediaFiles.h"
#include "Shell.h"
#include "SourceListActions.h"
#include "SourceListModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

CommandLineMode::CommandLineMode(SourceListActions& actions, const SourceListModel& model,
                                 FfmpegInvocation& invocation, Shell& shell, QObject* parent)
    : QObject(parent)
    , m_actions(actions)
    , m_model(model)
    , m_invocation(invocation)
    , m_shell(shell)
{
}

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
        showStatus(tr("File not found!"));
        emit pairedFormFinished(1);
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    connect(
        &m_invocation, &FfmpegInvocation::finished, this,
        [this](FfmpegInvocation::Result result) {
            if (result == FfmpegInvocation::Result::Ok) {
                emit pairedFormFinished(0);
                return;
            }
            showStatus(result == FfmpegInvocation::Result::Cancelled ? tr("Cancelled") : tr("Error"));
            emit pairedFormFinished(1);
        },
        Qt::SingleShotConnection);
    m_invocation.FFmpegIleDonustur(list, target, false, options);
}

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
