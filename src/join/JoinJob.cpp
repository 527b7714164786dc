#include "JoinJob.h"

#include "ConcatList.h"
#include "CopyCheck.h"
#include "Prompts.h"
#include "Shell.h"
#include "SourceCheck.h"

namespace {
constexpr int kClockMs = 1000;
}

JoinJob::JoinJob(FfmpegInvocation& invocation, Prompts& prompts, Shell& shell, QString dataFolder,
                 QObject* parent)
    : QObject(parent)
    , m_invocation(invocation)
    , m_prompts(prompts)
    , m_shell(shell)
    , m_dataFolder(std::move(dataFolder))
{
    connect(&m_probe, &ProbeBatch::finished, this, &JoinJob::onProbed);
    m_clock.setInterval(kClockMs);
    connect(&m_clock, &QTimer::timeout, this, &JoinJob::reportProgress);
}

QString JoinJob::listFile() const
{
    return m_dataFolder + QLatin1String("temp.txt");
}

void JoinJob::warn(const QString& text)
{
    m_prompts.message(Prompts::Icon::Warning, tr("WARNING"), text);
}

void JoinJob::setBusy(bool busy)
{
    m_running = busy;
    emit busyChanged(busy);
}

void JoinJob::start(const QStringList& sources, const JoinOptions& options)
{
    if (m_running || m_invocation.isRunning())
        return;
    if (sources.isEmpty()) {
        warn(tr("Please add files!"));
        return;
    }
    const QString chosen = m_prompts.saveFileName(
        {QLatin1String("output.") + options.format.toLower(), options.format.toLower()});
    if (chosen.isEmpty())
        return;
    m_sources = sources;
    m_options = options;
    m_output = FfmpegCommand::outputFileName(chosen, options.format);
    m_saving = tr("Saving %1...").arg(m_output);

    setBusy(true);
    emit progressChanged(-1);
    emit statusText(m_saving);

    const QString refusal = checkSources(sources, m_output);
    if (!refusal.isEmpty()) {
        stopBeforeFfmpeg(FfmpegInvocation::Result::Error, refusal);
        return;
    }
    // The formats decide whether a stream copy can work; the durations give the progress.
    m_probe.start(sources);
}

QString JoinJob::checkSources(const QStringList& sources, const QString& output) const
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

void JoinJob::onProbed(const QList<AudioFacts>& facts)
{
    if (!m_running)
        return;
    if (!m_options.reencode) {
        const QString refusal = CopyCheck::refusal(m_sources, facts, m_output);
        if (!refusal.isEmpty()) {
            stopBeforeFfmpeg(FfmpegInvocation::Result::Error, refusal);
            return;
        }
    }
    double total = 0;
    for (const AudioFacts& f : facts) {
        if (!f.readable || f.durationSeconds <= 0) {
            total = -1; // one unknown duration makes the whole unknown
            break;
        }
        total += f.durationSeconds;
    }
    // Sources of differing formats can only be re-encoded; they are joined as separate inputs.
    runFfmpeg(total, m_options.reencode && CopyCheck::needSeparateInputs(facts));
}

void JoinJob::stopBeforeFfmpeg(FfmpegInvocation::Result result, const QString& warning)
{
    setBusy(false);
    emit statusText(result == FfmpegInvocation::Result::Cancelled ? tr("Cancelled") : QString());
    if (!warning.isEmpty())
        warn(warning);
    emit finished(result);
}

void JoinJob::runFfmpeg(double totalSeconds, bool mixed)
{
    QString error;
    if (!ConcatList::write(listFile(), m_sources, &error)) {
        setBusy(false);
        emit statusText(QString());
        m_prompts.message(
            Prompts::Icon::Error, tr("ERROR"),
            tr("The list of files to join cannot be written to %1:\n%2").arg(listFile(), error));
        emit finished(FfmpegInvocation::Result::Error);
        return;
    }
    m_progress.start(totalSeconds);
    reportProgress();
    m_clock.start();
    connect(&m_invocation, &FfmpegInvocation::outputRead, this, [this](const QByteArray& chunk) {
        const int before = m_progress.percent();
        m_progress.feed(chunk);
        if (m_progress.percent() != before)
            reportProgress();
    });
    connect(&m_invocation, &FfmpegInvocation::finished, this, &JoinJob::onInvocationFinished,
            Qt::SingleShotConnection);
    if (mixed)
        m_invocation.joinSeparateInputs(m_sources, listFile(), m_output, true, m_options);
    else
        m_invocation.joinList(listFile(), m_output, true, m_options);
}

void JoinJob::reportProgress()
{
    emit progressChanged(m_progress.percent());
    emit statusText(m_progress.statusText(m_saving));
}

void JoinJob::cancel()
{
    if (!m_running)
        return;
    if (m_probe.isRunning()) {
        m_probe.cancel();
        stopBeforeFfmpeg(FfmpegInvocation::Result::Cancelled, QString());
        return;
    }
    m_invocation.cancel();
}

void JoinJob::onInvocationFinished(FfmpegInvocation::Result result)
{
    m_clock.stop();
    disconnect(&m_invocation, &FfmpegInvocation::outputRead, this, nullptr);
    if (result == FfmpegInvocation::Result::Ok && m_progress.hasTotal())
        emit progressChanged(100);
    setBusy(false);
    if (result == FfmpegInvocation::Result::Cancelled) {
        emit statusText(tr("Cancelled"));
    } else {
        emit statusText(tr("Completed"));
        m_shell.beep();
    }
    emit finished(result);
}
