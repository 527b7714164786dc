/*
 * Leads one "Save As..." from a list of sources to a written file. start() launches the plan
 * check; its report comes back to onChecked(), which either shows the problems or asks for a file
 * name and calls startJoin(). The join's end arrives in onFinished(), which tells the window and
 * the user. The sources and options kept by start() serve both halves, and the busy flag is off
 * while the problems' box or the save dialog is open.
 */
#include "JoinJob.h"

#include "JoinNotes.h"
#include "Prompts.h"
#include "SaveLocation.h"
#include "Shell.h"
#include "TimeText.h"

#include <QFileInfo>

namespace {
constexpr int kClockMs = 1000;
constexpr qsizetype kLinesShown = 12; // of the problems' box; all are in its details
} // namespace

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
    // The timer calls the same slot as FFmpeg's reports, so the elapsed time goes on while no
    // report comes.
    connect(&m_clock, &QTimer::timeout, this, &JoinJob::reportProgress);
    connect(&m_check, &PlanCheckRun::finished, this, &JoinJob::onChecked);
    // The bar keeps moving while the files are checked: its share is the join's.
    connect(&m_check, &PlanCheckRun::progressChanged, this, [this](int done, int total) {
        emit statusText(tr("Checking the files: %1 of %2...").arg(done).arg(total));
    });
}

QString JoinJob::removeCaption()
{
    return tr("Remove These Files");
}

QString JoinJob::reencodeCaption()
{
    return tr("Tick Re-encode");
}

// The flag is set before the signal, so a slot that asks isRunning() gets the new state.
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
    m_sources = sources;
    m_options = options;
    setBusy(true);
    emit progressChanged(-1);
    emit statusText(tr("Checking the files..."));
    m_check.start(sources, options);
}

void JoinJob::onChecked(const PlanReport& report)
{
    // The check is over, and what follows waits for the user; startJoin() sets the flag again if a
    // name is chosen.
    setBusy(false);
    emit statusText(QString());
    if (!report.runs()) {
        askAboutProblems(report);
        return;
    }
    const OutputFormat& format = m_options.format;
    const SaveLocation::Suggestion where =
        SaveLocation::suggest(m_sources, report.facts, m_lastFolder, format);
    const QString chosen = m_prompts.saveFileName({where.fileName, format.extensions(), where.folder});
    if (!chosen.isEmpty())
        startJoin(chosen);
}

void JoinJob::askAboutProblems(const PlanReport& report)
{
    QStringList lines;
    for (const CopyCheck::Problem& p : report.problems)
        lines.append(QStringLiteral("\u2022 ") + p.text);
    // With 15 problems the box shows 12 and "... and 3 more", and its details list all 15; with 12
    // or fewer there are no details.
    QStringList shown = lines.mid(0, kLinesShown);
    if (lines.size() > kLinesShown)
        shown.append(tr("... and %1 more (see the details).").arg(lines.size() - kLinesShown));
    Prompts::ChoiceRequest box;
    box.icon = Prompts::Icon::Warning;
    box.caption = tr("WARNING");
    box.text = tr("The files cannot be joined as they are:") + QStringLiteral("\n\n") +
               shown.join(QLatin1Char('\n'));
    if (lines.size() > kLinesShown)
        box.details = lines.join(QLatin1Char('\n'));
    const QList<int> named = report.namedSources();
    if (!named.isEmpty())
        box.buttons.append(removeCaption());
    // Not offered when re-encoding is already ticked, as pressing it would change nothing.
    if (report.reencodeHelps() && !m_options.reencode)
        box.buttons.append(reencodeCaption());
    box.buttons.append(tr("Cancel"));
    const int chosen = m_prompts.choose(box);
    // Buttons are told apart by caption because their places vary with which were added. An index
    // outside the list gives an empty string, which matches neither caption and so acts as
    // "Cancel".
    const QString pressed = box.buttons.value(chosen);
    if (pressed == removeCaption()) {
        QStringList paths;
        // The places index the list given to start(), which is still the one in m_sources.
        for (int at : named)
            paths.append(m_sources.value(at));
        emit removeRequested(named, paths);
    } else if (pressed == reencodeCaption()) {
        emit reencodeRequested();
    }
}

void JoinJob::startJoin(const QString& chosen)
{
    const OutputFormat& format = m_options.format;
    JoinRequest request;
    request.sources = m_sources;
    // The name actually written may differ from the one chosen, so m_output keeps this one for the
    // messages and joined().
    request.output = FfmpegCommand::outputFileName(chosen, format);
    m_output = request.output;
    request.options = m_options;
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
    // Drops a report that comes when no job is marked as running.
    if (!m_running)
        return;
    emit progressChanged(m_run.progress().percent());
    emit statusText(m_run.progress().statusText(m_saving));
}

void JoinJob::cancel()
{
    // A cancelled check is wound up right here, with the status and finished(). A running join is
    // only told to stop; its end is reported by onFinished(). With a dialog open neither applies,
    // and the call does nothing.
    if (m_check.isRunning()) {
        m_check.cancel();
        setBusy(false);
        emit statusText(tr("Cancelled"));
        emit finished(JoinOutcome::Kind::Cancelled);
        return;
    }
    if (m_running)
        m_run.cancel();
}

void JoinJob::onFinished(const JoinOutcome& outcome)
{
    // Stopped first, so that no tick overwrites the final status while a box is open.
    m_clock.stop();
    // Without a known total the bar had no percentage to complete, so it is not sent to 100.
    if (outcome.kind == JoinOutcome::Kind::Joined && m_run.progress().hasTotal())
        emit progressChanged(100);
    setBusy(false);
    if (!outcome.loudness.isEmpty()) {
        QHash<QString, double> loudness;
        // Paths and measurements are paired by position; the shorter list sets the end.
        for (qsizetype i = 0; i < outcome.loudness.size() && i < outcome.measuredPaths.size(); ++i)
            loudness.insert(outcome.measuredPaths[i], outcome.loudness[i].integrated);
        emit loudnessMeasured(loudness);
    }
    const QString file = QFileInfo(m_output).fileName();
    // A switch of its own, ahead of the one that opens boxes, so the notification does not wait
    // for the user to close one.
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
    case JoinOutcome::Kind::Joined: {
        QString completed = outcome.seconds > 0
                                ? tr("Completed: %1 (%2)").arg(file, TimeText::format(outcome.seconds))
                                : tr("Completed: %1").arg(file);
        if (!outcome.notes.isEmpty())
            completed += QStringLiteral(". ") + outcome.notes.join(QLatin1Char(' '));
        // Remembered only after a success; a failed or cancelled join leaves the next suggested
        // folder as it was.
        m_lastFolder = QFileInfo(m_output).absolutePath();
        emit statusText(completed);
        emit joined(m_output);
        m_shell.beep();
        if (!outcome.warnings.isEmpty()) {
            m_prompts.message(Prompts::Icon::Warning, tr("WARNING"),
                              JoinNotes::joinedWithWarnings(file, outcome.warnings));
        }
        break;
    }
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
    // Sent last for every outcome, after the status text and the calls that show boxes.
    emit finished(outcome.kind);
}
