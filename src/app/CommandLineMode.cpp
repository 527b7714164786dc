#include "CommandLineMode.h"

#include "CommandLine.h"
#include "ConcatList.h"
#include "CopyCheck.h"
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
    , m_invocation(invocation)
    , m_prompts(prompts)
    , m_shell(shell)
{}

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
    if (m_probe.isRunning()) {
        m_probe.cancel();
        fail(tr("Cancelled"));
    } else {
        m_invocation.cancel();
    }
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
        fail(tr("File not found!"));
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    m_running = true;
    // The list's files are read first: a stream copy of sources that do not match writes a broken file, and
    // a re-encode of them needs each as an input of its own.
    QFile file(list);
    const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QStringList sources;
    for (const QString& source : ConcatList::read(contents))
        sources.append(QFileInfo(source).isRelative() ? QFileInfo(list).dir().filePath(source) : source);
    const bool plainList = ConcatList::onlyFiles(contents);
    connect(
        &m_probe, &ProbeBatch::finished, this,
        [this, sources, list, target, options, plainList](const QList<AudioFacts>& facts) {
            if (!options.reencode) {
                const QString refusal = CopyCheck::refusal(sources, facts, target);
                if (!refusal.isEmpty()) {
                    m_prompts.message(nullptr, Prompts::Icon::Warning, tr("WARNING"), refusal);
                    fail(tr("Error"));
                    return;
                }
            }
            const bool separate = options.reencode && plainList && CopyCheck::needSeparateInputs(facts);
            join(separate ? sources : QStringList(), list, target, options);
        },
        Qt::SingleShotConnection);
    m_probe.start(sources);
}

void CommandLineMode::join(const QStringList& mixedSources, const QString& list, const QString& target,
                           const JoinOptions& options)
{
    connect(
        &m_invocation, &FfmpegInvocation::finished, this,
        [this](FfmpegInvocation::Result result) {
            if (result == FfmpegInvocation::Result::Ok) {
                m_running = false;
                emit pairedFormFinished(0);
                return;
            }
            fail(result == FfmpegInvocation::Result::Cancelled ? tr("Cancelled") : tr("Error"));
        },
        Qt::SingleShotConnection);
    if (mixedSources.isEmpty())
        m_invocation.FFmpegIleDonustur(list, target, false, options);
    else
        m_invocation.joinMixed(mixedSources, list, target, false, options);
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
