#include "AppContext.h"
#include "CommandLine.h"
#include "ConsolePrompts.h"
#include "DesktopShell.h"
#include "HeadlessJoin.h"
#include "Pictures.h"
#include "QtPrompts.h"
#include "TAppForm.h"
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
int joinWithoutDisplay(int argc, char* argv[], const QStringList& arguments)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Chainwave Studio"));
    ConsolePrompts console;
    AppIdentity identity;
    try {
        identity = ReadAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const VersionInfoError& error) {
        console.status(error.message());
        return 1;
    }
    DesktopShell shell;
    AppContext context(identity, QCoreApplication::applicationFilePath(), configBase(), console, shell);
    context.arguments = arguments;
    return RunHeadlessJoin(context, console);
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    const CommandLine::Form form = CommandLine::parse(arguments).form;
    if (!hasDisplay()) {
        if (form == CommandLine::Form::Paired)
            return joinWithoutDisplay(argc, argv, arguments);
        if (form == CommandLine::Form::List) {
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
        identity = ReadAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const VersionInfoError& error) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), error.message());
        return 1;
    }

    QtPrompts prompts;
    DesktopShell shell;
    AppContext context(identity, QCoreApplication::applicationFilePath(), configBase(), prompts, shell);
    context.arguments = arguments;
    TAppForm window(context);
    window.show();
    const int status = QApplication::exec();
    return status != 0 ? status : window.exitCode();
}
