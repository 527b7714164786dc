/*
 * Runs one join without a window, on the application's event loop, and returns the exit status.
 * Signals and the join's own end both lead to QCoreApplication::exit(), which makes exec() return.
 */
#include "HeadlessJoin.h"

#include "ConsolePrompts.h"
#include "PairedJoin.h"
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

int runHeadlessJoin(const QString& input, const QString& output, const JoinOptions& options,
                    const QString& programFolder, ConsolePrompts& console)
{
    PairedJoin join(console, programFolder);
    // Ctrl+C, kill or a closed terminal stop FFmpeg and remove what it wrote before the program ends.
    TerminationSignals terminations;
    int stoppedBy = 0;
    QObject::connect(&terminations, &TerminationSignals::received, &join, [&](int signal) {
        // The first signal decides the exit status; later ones are ignored while the cancelled
        // join winds down.
        if (stoppedBy != 0)
            return;
        stoppedBy = signal;
        if (join.isRunning())
            join.cancel();
        else
            QCoreApplication::exit(TerminationSignals::exitStatusFor(signal));
    });
    QObject::connect(&join, &PairedJoin::statusText, &join,
                     [&console](const QString& text) { console.status(text); });
    QObject::connect(&join, &PairedJoin::finished, &join, [&](int exitCode) {
        QCoreApplication::exit(stoppedBy != 0 ? TerminationSignals::exitStatusFor(stoppedBy) : exitCode);
    });
    // Started from within the loop, as an exit() called before exec() would have no effect.
    QTimer::singleShot(0, &join, [&] { join.start(input, output, options); });
    return QCoreApplication::exec();
}
