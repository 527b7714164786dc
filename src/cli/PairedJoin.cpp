/*
 * Runs one join of a concat list and turns its result into prompts, status texts and an exit
 * status. start() reads and parses the list, refuses an output that cannot be used, and hands a
 * request to JoinRun, whose outcome comes back to onFinished(). Every ending but a successful one
 * goes through fail(), and m_running spans the time from start() to that ending.
 */
#include "PairedJoin.h"

#include "CommandLine.h"
#include "ConcatList.h"
#include "JoinNotes.h"
#include "JoinPlan.h"
#include "OutputFormats.h"
#include "Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// Why the output cannot be written in the saved format: its extension names another format, and the files are
// to be encoded into the saved one. A copy keeps the sources' audio whatever the saved format is.
QString savedFormatRefusal(const QString& output, const JoinOptions& options,
                           const ConcatList::Script& script)
{
    // Formats are compared by address, so options.format has to refer to the very object that
    // withExtension() hands out, not to a copy. An extension no format has passes, and the saved
    // format is used under that name.
    const OutputFormat& saved = options.format;
    const QString suffix = QFileInfo(output).suffix();
    const OutputFormat* named = OutputFormats::withExtension(suffix);
    if (!named || named == &saved || JoinPlan::mayCopy(options, script))
        return {};
    // One arg() call fills all five places at once, so a "%2" inside the output's path is not
    // taken for a place.
    return PairedJoin::tr(
               "%1 would be written as %2, the format last chosen in the window, but its extension "
               ".%3 is %4's. Choose %4 in the window, or name the output .%5.")
        .arg(QDir::toNativeSeparators(output), saved.displayName(), suffix, named->displayName(),
             saved.suffix());
}

} // namespace

PairedJoin::PairedJoin(Prompts& prompts, QString programFolder, QString workFolder, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_run(std::move(programFolder))
    , m_workFolder(std::move(workFolder))
{
    connect(&m_run, &JoinRun::finished, this, &PairedJoin::onFinished);
}

// m_running is cleared before the signals, so a slot that asks isRunning() sees the join as over.
void PairedJoin::fail(const QString& status)
{
    m_running = false;
    emit statusText(status);
    emit finished(1);
}

void PairedJoin::cancel()
{
    if (m_running)
        m_run.cancel();
}

void PairedJoin::start(const QString& input, const QString& output, const JoinOptions& options)
{
    Q_ASSERT(!m_running);
    m_running = true;
    emit statusText(tr("Processing %1...").arg(input));

    const QString list = QFileInfo(input).absoluteFilePath();
    QFile file(list);
    if (!QFileInfo(list).isFile() || !file.open(QIODevice::ReadOnly)) {
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this] { fail(tr("File not found!")); });
        return;
    }
    JoinRequest request;
    request.userList = list;
    // The files FFmpeg opens: relative paths in a list are read from the list's folder.
    request.script = ConcatList::parse(file.readAll(), list);
    // The format check comes after parsing because whether the files may be copied depends on the
    // script.
    QString refusal = CommandLine::outputRefusal(output, options.format.get().suffix());
    if (refusal.isEmpty())
        refusal = savedFormatRefusal(output, options, request.script);
    if (!refusal.isEmpty()) {
        // The text is captured by value: start() has returned by the time this runs.
        QTimer::singleShot(0, this, [this, refusal] {
            m_prompts.message(Prompts::Icon::Warning, tr("WARNING"), refusal);
            fail(tr("Error"));
        });
        return;
    }
    request.sources = request.script.sources;
    request.output = QFileInfo(output).absoluteFilePath();
    // Kept for the warning in onFinished(), which is not told the output's path.
    m_output = request.output;
    request.options = options;
    request.listFolder = m_workFolder;
    // FFmpeg does not create missing folders. Being after the refusals, this leaves no new folder
    // behind for a refused join.
    QDir().mkpath(QFileInfo(request.output).absolutePath());
    m_run.start(request);
}

void PairedJoin::onFinished(const JoinOutcome& outcome)
{
    // Notes and warnings still count as success and give 0. Refused and Failed show their own
    // prompt, then share the "Error" ending below; a cancelled join ends without a prompt.
    switch (outcome.kind) {
    case JoinOutcome::Kind::Joined:
        m_running = false;
        if (!outcome.notes.isEmpty())
            emit statusText(outcome.notes.join(QLatin1Char(' ')));
        if (!outcome.warnings.isEmpty()) {
            m_prompts.message(
                Prompts::Icon::Warning, tr("WARNING"),
                JoinNotes::joinedWithWarnings(QFileInfo(m_output).fileName(), outcome.warnings));
        }
        emit finished(0);
        return;
    case JoinOutcome::Kind::Cancelled:
        fail(tr("Cancelled"));
        return;
    case JoinOutcome::Kind::Refused:
        m_prompts.message(Prompts::Icon::Warning, tr("WARNING"), outcome.message);
        break;
    case JoinOutcome::Kind::Failed:
        m_prompts.details(tr("ERROR"), outcome.message, outcome.log);
        break;
    }
    fail(tr("Error"));
}
