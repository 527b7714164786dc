#include "AppContext.h"
#include "CommandLine.h"
#include "ConsolePrompts.h"
#include "DesktopShell.h"
#include "Pictures.h"
#include "QtPrompts.h"
#include "TAppForm.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    const CommandLine::Form form = CommandLine::parse(arguments).form;
    // Without a display a join from the command line runs without a window; the platform must be chosen
    // before the application object exists.
    const bool headless = !hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (headless && form == CommandLine::Form::List) {
        std::fputs("Chainwave Studio needs a display to add files to its list. Without one, join a list file "
                   "with: chainwave-studio -input LIST -output FILE\n",
                   stderr);
        return 2;
    }
    if (headless && form == CommandLine::Form::Paired)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // The title the platform gives its own boxes; the window's caption comes from the version block.
    QApplication::setApplicationName(QStringLiteral("Chainwave Studio"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tarnwick.ChainwaveStudio"));
    QApplication::setWindowIcon(Pictures::icon(QStringLiteral("chainwave-studio")));

    AppIdentity identity;
    try {
        identity = ReadAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const VersionInfoError& error) {
        if (headless)
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        else
            QMessageBox::critical(nullptr, QApplication::applicationName(), error.message());
        return 1;
    }

    const bool windowless = headless && form == CommandLine::Form::Paired;
    std::unique_ptr<Prompts> prompts;
    if (windowless)
        prompts = std::make_unique<ConsolePrompts>();
    else
        prompts = std::make_unique<QtPrompts>();
    DesktopShell shell;
    AppContext context(identity, QCoreApplication::applicationFilePath(),
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), *prompts, shell);
    context.arguments = arguments;
    context.headless = windowless;

    TAppForm window(context);
    if (windowless) {
        auto* console = static_cast<ConsolePrompts*>(prompts.get());
        QObject::connect(&window, &TAppForm::statusTextChanged, &window,
                         [console](const QString& text) { console->status(text); });
    } else {
        window.show();
    }
    const int status = QApplication::exec();
    return status != 0 ? status : window.exitCode();
}
