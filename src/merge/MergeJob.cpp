/*
 * Takes one join from the button click to the finished signal: it asks for the output's name,
 * checks the sources, writes the list file and starts the invocation, whose own finished signal
 * completes the job. m_running covers the time from the chosen name to that end and keeps a second
 * join out. A refusal after setBusy(true) has to clear the busy state and emit finished itself,
 * since no invocation will.
 */
#include "MergeJob.h"

#include "ConcatList.h"
#include "Prompts.h"
#include "Shell.h"
#include "SourceCheck.h"

MergeJob::MergeJob(FfmpegInvocation& invocation, Prompts& prompts, Shell& shell, QString dataFolder,
                   QObject* parent)
    : QObject(parent)
    , m_invocation(invocation)
    , m_prompts(prompts)
    , m_shell(shell)
    , m_dataFolder(std::move(dataFolder))
{
}

QString MergeJob::listFile() const
{
    // No separator is added, so the data folder must already end with one: "/data/" gives
    // "/data/temp.txt".
    return m_dataFolder + QLatin1String("temp.txt");
}

void MergeJob::warn(const QString& text)
{
    m_prompts.message(m_dialogParent, Prompts::Icon::Warning, tr("WARNING"), text);
}

void MergeJob::setBusy(bool busy)
{
    // Set before the signal, so that a slot asking for the state already finds the new one.
    m_running = busy;
    emit busyChanged(busy);
}

void MergeJob::Button1Click(const QStringList& sources, const JoinOptions& options)
{
    // The invocation is only held by reference and can be running without this job, so both are
    // asked.
    if (m_running || m_invocation.isRunning())
        return;
    if (sources.isEmpty()) {
        warn(tr("Please add files!"));
        return;
    }
    const QString chosen = m_prompts.saveFileName(m_dialogParent, {QLatin1String("output.") + options.format.toLower()});
    // The dialog was cancelled. Nothing is busy yet, so there is nothing to undo or report.
    if (chosen.isEmpty())
        return;
    const QString output = FfmpegCommand::outputFileName(chosen, options.format);

    setBusy(true);
    emit statusText(tr("Saving %1...").arg(output));

    const QString refusal = checkSources(sources, output);
    if (!refusal.isEmpty()) {
        setBusy(false);
        emit statusText(QString());
        warn(refusal);
        emit finished(FfmpegInvocation::Result::Error);
        return;
    }

    QString error;
    if (!ConcatList::write(listFile(), sources, &error)) {
        setBusy(false);
        emit statusText(QString());
        m_prompts.message(m_dialogParent, Prompts::Icon::Error, tr("ERROR"),
                          tr("The list of files to join cannot be written to %1:\n%2").arg(listFile(), error));
        emit finished(FfmpegInvocation::Result::Error);
        return;
    }

    // Connected before the start, so even an immediate end is noticed. The single shot keeps a
    // later join from being reported twice.
    connect(&m_invocation, &FfmpegInvocation::finished, this, &MergeJob::onInvocationFinished,
            Qt::SingleShotConnection);
    m_invocation.FFmpegIleDonustur(listFile(), output, true, options);
}

// Returns the first refusal found, or an empty string when the sources can be joined. `output`
// must already carry its final extension, or the comparison would be with the wrong file.
QString MergeJob::checkSources(const QStringList& sources, const QString& output) const
{
    for (const QString& source : sources) {
        if (SourceCheck::isSameFile(source, output))
            return tr("Output file cannot be the same as input file!");
    }
    const QStringList broken = SourceCheck::withLineBreaks(sources);
    if (!broken.isEmpty()) {
        return tr("These files cannot be joined because their names contain a line break. Rename them "
                  "and add them again:\n\n%1")
            .arg(SourceCheck::listForMessage(broken));
    }
    const QStringList missing = SourceCheck::unreadable(sources);
    if (!missing.isEmpty()) {
        return tr("These files cannot be read. They may have been moved, renamed or deleted. Remove them "
                  "from the list or add them again:\n\n%1")
            .arg(SourceCheck::listForMessage(missing));
    }
    return {};
}

void MergeJob::cancel()
{
    // Only asks the invocation to stop; the busy state lasts until onInvocationFinished. A run
    // that this job did not start is left alone.
    if (m_running)
        m_invocation.cancel();
}

void MergeJob::onInvocationFinished(FfmpegInvocation::Result result)
{
    // Cleared before finished is emitted, so a receiver may start the next join at once.
    setBusy(false);
    if (result == FfmpegInvocation::Result::Cancelled) {
        emit statusText(tr("Cancelled"));
    } else {
        emit statusText(tr("Completed"));
        m_shell.beep();
    }
    emit finished(result);
}
