#include "JoinJob.h"

#include "JoinNotes.h"
#include "Prompts.h"
#include "Shell.h"

#include <QFileInfo>

namespace {
constexpr int kClockMs = 1000;
}

JoinJob::JoinJob(Prompts& prompts, Shell& shell, QString programFolder, QString dataFolder, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_shell(shell)
    , m_dataFolder(std::move(dataFolder))
    , m_run(std::move(programFolder))
{
    connect(&m_run, &JoinRun::finished, this, &JoinJob::onFinished);
    connect(&m_run, &JoinRun::progressChanged, this, &JoinJob::reportProgress);
    m_clock.setInterval(kClockMs);
    connect(&m_clock, &QTimer::timeout, this, &JoinJob::reportProgress);
}

void JoinJob::setBusy(bool busy)
{
    m_running = busy;
    emit busyChanged(busy);
}

void JoinJob::start(const QStringList& sources, const JoinOptions& options)
{
    if (m_running)
        return;
    if (sources.isEmpty()) {
        m_prompts.message(Prompts::Icon::Warning, tr("WARNING"), tr("Please add files!"));
        return;
    }
    const OutputFormat& format = options.format;
    const QString chosen =
        m_prompts.saveFileName({QLatin1String("output.") + format.suffix(), format.extensions()});
    if (chosen.isEmpty())
        return;
    JoinRequest request;
    request.sources = sources;
    request.output = FfmpegCommand::outputFileName(chosen, format);
    m_output = request.output;
    request.options = options;
    request.listFolder = m_dataFolder;
    m_saving = tr("Saving %1...").arg(request.output);

    setBusy(true);
    emit progressChanged(-1);
    emit statusText(m_saving);
    m_clock.start();
    m_run.start(request);
}

void JoinJob::reportProgress()
{
    if (!m_running)
        return;
    emit progressChanged(m_run.progress().percent());
    emit statusText(m_run.progress().statusText(m_saving));
}

void JoinJob::cancel()
{
    if (m_running)
        m_run.cancel();
}

void JoinJob::onFinished(const JoinOutcome& outcome)
{
    m_clock.stop();
    if (outcome.kind == JoinOutcome::Kind::Joined && m_run.progress().hasTotal())
        emit progressChanged(100);
    setBusy(false);
    if (!outcome.loudness.isEmpty()) {
        QHash<QString, double> loudness;
        for (qsizetype i = 0; i < outcome.loudness.size() && i < outcome.measuredPaths.size(); ++i)
            loudness.insert(outcome.measuredPaths[i], outcome.loudness[i].integrated);
        emit loudnessMeasured(loudness);
    }
    const QString file = QFileInfo(m_output).fileName();
    switch (outcome.kind) {
    case JoinOutcome::Kind::Joined:
        emit ended(tr("Files joined"), tr("%1 is ready.").arg(file));
        break;
    case JoinOutcome::Kind::Refused:
    case JoinOutcome::Kind::Failed:
        emit ended(tr("The files were not joined"), tr("%1 could not be written.").arg(file));
        break;
    case JoinOutcome::Kind::Cancelled:
        break;
    }
    switch (outcome.kind) {
    case JoinOutcome::Kind::Joined:
        emit statusText(outcome.notes.isEmpty()
                            ? tr("Completed")
                            : tr("Completed. %1").arg(outcome.notes.join(QLatin1Char(' '))));
        m_shell.beep();
        if (!outcome.warnings.isEmpty()) {
            m_prompts.message(Prompts::Icon::Warning, tr("WARNING"),
                              JoinNotes::joinedWithWarnings(file, outcome.warnings));
        }
        break;
    case JoinOutcome::Kind::Cancelled:
        emit statusText(tr("Cancelled"));
        break;
    case JoinOutcome::Kind::Refused:
        emit statusText(QString());
        m_prompts.message(Prompts::Icon::Warning, tr("WARNING"), outcome.message);
        break;
    case JoinOutcome::Kind::Failed:
        emit statusText(tr("Error"));
        m_prompts.details(tr("ERROR"), outcome.message, outcome.log);
        m_shell.beep(); // the job is over, as after a success
        break;
    }
    emit finished(outcome.kind);
}
