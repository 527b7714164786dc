#include "AppContext.h"
#include "CommandLine.h"
#include "ConsolePrompts.h"
#include "ConsoleShell.h"
#include "DesktopShell.h"
#include "HeadlessJoin.h"
#include "MainWindow.h"
#include "OutputFormats.h"
#include "Pictures.h"
#include "QtPrompts.h"
#include "RestoredChoices.h"
#include "TerminationSignals.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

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

// A join from the command line with no display: no window, no platform, output on standard error.
int joinWithoutDisplay(int argc, char* argv[], const CommandLine& line)
{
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
    ConsoleShell shell;
    AppContext context(identity, QCoreApplication::applicationFilePath(), configBase(), console, shell);
    if (context.settingsOutcome == SettingsStore::OpenOutcome::MemoryOnly) {
        console.message(Prompts::Icon::Warning, QCoreApplication::translate("main", "WARNING"),
                        QCoreApplication::translate("main", "The settings file %1 can neither be read nor "
                                                            "replaced; the defaults are used.")
                            .arg(context.settings.fileName()));
    }
    const QString format = RestoredChoices::outputFormat(context.settings, OutputFormats::names());
    const JoinOptions options{RestoredChoices::reencode(context.settings),
                              format.isEmpty() ? OutputFormats::fallback().displayName() : format,
                              RestoredChoices::chapters(context.settings)};
    return runHeadlessJoin(line.input, line.output, options, context.programFolder, console);
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    const CommandLine line = CommandLine::parse(arguments);
    if (!hasDisplay()) {
        if (line.form == CommandLine::Form::Paired)
            return joinWithoutDisplay(argc, argv, line);
        if (line.form == CommandLine::Form::List) {
            std::fputs(
                "Chainwave Studio needs a display to add files to its list. Without one, join a list file "
                "with: chainwave-studio -input LIST -output FILE\n",
                stderr);
            return 2;
        }
    }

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
    context.arguments = arguments;
    MainWindow window(context);
    prompts.setMainWindow(&window);
    TerminationSignals terminations;
    QObject::connect(&terminations, &TerminationSignals::received, &window, [&window](int signal) {
        window.endForSignal(TerminationSignals::exitStatusFor(signal));
    });
    window.show();
    const int status = QApplication::exec();
    return status != 0 ? status : window.exitCode();
}
