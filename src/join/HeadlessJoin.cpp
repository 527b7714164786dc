#include "HeadlessJoin.h"

#include "ConsolePrompts.h"
#include "FfmpegInvocation.h"
#include "PairedJoin.h"

#include <QCoreApplication>
#include <QTimer>

int runHeadlessJoin(const QString& input, const QString& output, const JoinOptions& options,
                    const QString& programFolder, ConsolePrompts& console)
{
    FfmpegInvocation invocation(console, programFolder);
    PairedJoin join(invocation, console);
    QObject::connect(&join, &PairedJoin::statusText, &join,
                     [&console](const QString& text) { console.status(text); });
    QObject::connect(&join, &PairedJoin::finished, &join,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    QTimer::singleShot(0, &join, [&] { join.start(input, output, options); });
    return QCoreApplication::exec();
}
