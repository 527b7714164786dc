#include "HeadlessJoin.h"

#include "ConsolePrompts.h"
#include "PairedJoin.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Runs the event loop from `start` until `job` ends. Ctrl+C, kill or a closed terminal stop FFmpeg and remove
// what it wrote before the program ends, with the status a shell expects of that signal.
template<class Job, class Start> int runToEnd(Job& job, Start start)
{
    TerminationSignals terminations;
    int stoppedBy = 0;
    QObject::connect(&terminations, &TerminationSignals::received, &job, [&](int signal) {
        if (stoppedBy != 0)
            return;
        stoppedBy = signal;
        if (job.isRunning())
            job.cancel();
        else
            QCoreApplication::exit(TerminationSignals::exitStatusFor(signal));
    });
    QObject::connect(&job, &Job::finished, &job, [&](int exitCode) {
        QCoreApplication::exit(stoppedBy != 0 ? TerminationSignals::exitStatusFor(stoppedBy) : exitCode);
    });
    QTimer::singleShot(0, &job, start);
    return QCoreApplication::exec();
}

} // namespace

int runHeadlessJoin(const QString& input, const QString& output, const JoinOptions& options,
                    const QString& programFolder, const QString& workFolder, ConsolePrompts& console)
{
    PairedJoin join(console, programFolder, workFolder);
    QObject::connect(&join, &PairedJoin::statusText, &join,
                     [&console](const QString& text) { console.status(text); });
    return runToEnd(join, [&] { join.start(input, output, options); });
}

int runScriptJoin(const CommandLine& line, const ScriptJoin::Setup& setup)
{
    ScriptJoin join(setup);
    return runToEnd(join, [&] { join.start(line); });
}
