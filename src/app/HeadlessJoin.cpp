/*
 * Runs one command-line join inside a bare event loop. The list, its actions, the ffmpeg
 * invocation and the command-line mode are locals that live until that loop ends. The mode's
 * status texts go to the console, and its finish signal ends the loop with the exit code, which
 * exec() hands back as this function's result.
 */
#include "HeadlessJoin.h"

#include "AppContext.h"
#include "CommandLineMode.h"
#include "ConsolePrompts.h"
#include "FfmpegInvocation.h"
#include "RestoredChoices.h"
#include "SourceListActions.h"
#include "SourceListModel.h"

#include <QCoreApplication>
#include <QTimer>

int RunHeadlessJoin(AppContext& context, ConsolePrompts& console)
{
    if (context.settingsOutcome == SettingsStore::OpenOutcome::MemoryOnly) {
        console.message(nullptr, Prompts::Icon::Warning,
                        QCoreApplication::translate("HeadlessJoin", "WARNING"),
                        QCoreApplication::translate(
                            "HeadlessJoin", "The settings file %1 can neither be read nor replaced; the "
                                            "defaults are used.")
                            .arg(context.settings.fileName()));
    }
    SourceListModel list;
    SourceListActions actions(list, context.prompts);
    FfmpegInvocation invocation(context.prompts, context.programFolder);
    CommandLineMode mode(actions, list, invocation, context.prompts, context.shell);
    QObject::connect(&mode, &CommandLineMode::statusText, &mode,
                     [&console](const QString& text) { console.status(text); });
    QObject::connect(&mode, &CommandLineMode::pairedFormFinished, &mode,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });

    const QString format = RestoredChoices::outputFormat(context.settings);
    const JoinOptions options{RestoredChoices::reencode(context.settings),
                              format.isEmpty() ? QStringLiteral("MP3") : format};
    // Starts the join only once exec() is running: exit() does nothing without a running loop, so
    // a join that failed at once would leave the program waiting forever.
    QTimer::singleShot(0, &mode, [&] { mode.TimerParamTimer(context.arguments, options); });
    return QCoreApplication::exec();
}
