/*
 * Parses the command line before any Qt application object exists and lets its form decide which
 * one is built. Help, version and usage errors are answered with plain prints, and joins without a
 * window run under a QCoreApplication. When answerWithoutWindow gives -1, main goes on to the
 * QApplication, the window and the event loop. Both joining paths read the program's identity
 * first and end with status 1 if that fails. Except in the script form, they then build an
 * AppContext, which holds the settings and folders.
 */
#include "AppContext.h"
#include "CommandLine.h"
#include "ConsolePrompts.h"
#include "ConsoleShell.h"
#include "DataFolder.h"
#include "DesktopShell.h"
#include "FolderScanner.h"
#include "HeadlessJoin.h"
#include "MainWindow.h"
#include "OutputFormats.h"
#include "Pictures.h"
#include "QtPrompts.h"
#include "RestoredChoices.h"
#include "TerminationSignals.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <unistd.h>

namespace {

// QT_QPA_PLATFORM counts as a display, so setting it to "offscreen" takes the window path on a
// machine without X11 or Wayland. A variable set to an empty string counts as unset.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Converts argv by hand because QCoreApplication::arguments() needs an application object, and
// none exists yet at this point. Starting at 1 leaves out the program's own name.
QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QString configBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void print(std::FILE* to, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

// The bit rate and mono saved for `format`.
EncoderQuality savedQuality(const SettingsStore& settings, const OutputFormat& format)
{
    return {RestoredChoices::bitrate(settings, format.displayName()),
            RestoredChoices::mono(settings, format.displayName())};
}

// The window's saved choices, as a join without the window uses them.
JoinOptions savedOptions(const SettingsStore& settings)
{
    // Null when the restored name matches no format; the fallback then takes its place below.
    const OutputFormat* format =
        OutputFormats::find(RestoredChoices::outputFormat(settings, OutputFormats::names()));
    JoinOptions options{RestoredChoices::reencode(settings), format ? *format : OutputFormats::fallback(),
                        RestoredChoices::chapters(settings)};
    options.output.keepSourceChapters = RestoredChoices::keepChapters(settings);
    // Has to follow the choice of format, since bit rate and mono are looked up under that
    // format's display name.
    options.quality = savedQuality(settings, options.format);
    return options;
}

// The form for scripts: its options alone choose, so the settings file is neither read nor written. The data
// folder takes the join's own files.
int joinForScript(const CommandLine& line, const AppIdentity& identity)
{
    const QString program = QCoreApplication::applicationFilePath();
    ScriptJoin::Setup setup;
    setup.programFolder = QFileInfo(program).absolutePath();
    setup.workFolder =
        chooseDataFolder(setup.programFolder, configBase(), identity.companyName, identity.productName);
    setup.scanFolder = &FolderScanner::scanFolder;
    // Progress is shown only when standard error is a terminal, which keeps it out of logs and
    // pipes.
    setup.showProgress = isatty(fileno(stderr)) != 0;
    return runScriptJoin(line, setup);
}

// A join from the command line without a window: no platform, output on standard error.
int joinWithoutWindow(int argc, char* argv[], const CommandLine& line)
{
    // Must exist before applicationFilePath() is called, both here and in joinForScript.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Chainwave Studio"));
    ConsolePrompts console;
    AppIdentity identity;
    try {
        identity = readAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const VersionInfoError& error) {
        console.status(error.message());
        return 1;
    }
    // Leaves before the AppContext below is built, because that brings in the saved settings,
    // which this form must not touch.
    if (line.form == CommandLine::Form::Script)
        return joinForScript(line, identity);
    ConsoleShell shell;
    AppContext context(identity, QCoreApplication::applicationFilePath(), configBase(), console, shell);
    if (context.settingsOutcome == SettingsStore::OpenOutcome::MemoryOnly) {
        console.message(
            Prompts::Icon::Warning, QCoreApplication::translate("main", "WARNING"),
            QCoreApplication::translate(
                "main", "The settings file %1 can neither be read nor replaced; the defaults are used.")
                .arg(context.settings.fileName()));
    }
    return runHeadlessJoin(line.input, line.output, savedOptions(context.settings), context.programFolder,
                           context.dataFolder, console);
}

// The forms answered without a window, or -1 for the window.
int answerWithoutWindow(int argc, char* argv[], const CommandLine& line)
{
    switch (line.form) {
    case CommandLine::Form::Help:
        print(stdout, ScriptJoin::usage());
        return 0;
    case CommandLine::Form::Version:
        print(stdout, QStringLiteral("Chainwave Studio %1\n").arg(BuildSettings::fromBuild().version));
        return 0;
    case CommandLine::Form::UsageError:
        // One line, which a script's log shows whole.
        print(stderr, QStringLiteral("chainwave-studio: %1 See chainwave-studio --help.\n").arg(line.error));
        return 2;
    case CommandLine::Form::Script:
        return joinWithoutWindow(argc, argv, line);
    // With a display, -1 hands the parsed line on to the MainWindow; without one, the same pair of
    // files is joined right here.
    case CommandLine::Form::Paired:
        return hasDisplay() ? -1 : joinWithoutWindow(argc, argv, line);
    case CommandLine::Form::None:
    case CommandLine::Form::List:
        if (hasDisplay())
            return -1;
        print(stderr, QStringLiteral("chainwave-studio: there is no display for the window; join without it "
                                     "with --output or -input.\n\n") +
                          ScriptJoin::usage());
        return 2;
    }
    // Reached only by a form that matches no case above, as each of those returns; it gets the
    // window.
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    const CommandLine line = CommandLine::parse(arguments);
    // Zero ends the program too: help returns 0, while -1 goes on to the window. This must come
    // before the QApplication, since a process may hold one application object at a time and a
    // QApplication cannot start without a display.
    if (const int status = answerWithoutWindow(argc, argv, line); status >= 0)
        return status;

    QApplication app(argc, argv);
    // The title the platform gives its own boxes; the window's caption comes from the version block.
    QApplication::setApplicationName(QStringLiteral("Chainwave Studio"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tarnwick.ChainwaveStudio"));
    QApplication::setWindowIcon(Pictures::icon(QStringLiteral("chainwave-studio")));

    AppIdentity identity;
    try {
        identity = readAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const VersionInfoError& error) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), error.message());
        return 1;
    }

    QtPrompts prompts;
    DesktopShell shell;
    AppContext context(identity, QCoreApplication::applicationFilePath(), configBase(), prompts, shell);
    // Locals are destroyed in reverse order, so the window goes before the context, shell and
    // prompts declared above it.
    MainWindow window(context, line);
    // Can only be set now: the window needs the context, and the context was built with these
    // prompts.
    prompts.setMainWindow(&window);
    TerminationSignals terminations;
    // Naming the window as the receiver ends the connection with it, so the lambda's reference is
    // not used after the window is gone.
    QObject::connect(&terminations, &TerminationSignals::received, &window, [&window](int signal) {
        window.endForSignal(TerminationSignals::exitStatusFor(signal));
    });
    window.show();
    const int status = QApplication::exec();
    // A nonzero status from the event loop wins; after a normal end with 0, the window's own exit
    // code is returned.
    return status != 0 ? status : window.exitCode();
}
