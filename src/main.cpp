#include "AppContext.h"
#include "DesktopShell.h"
#include "Pictures.h"
#include "QtPrompts.h"
#include "TAppForm.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The title the platform gives its own boxes; the window's caption comes from the version block.
    QApplication::setApplicationName(QStringLiteral("Chainwave Studio"));
    QApplication::setApplicationDisplayName(QString());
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
    AppContext context(identity, QCoreApplication::applicationFilePath(),
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), prompts, shell);
    TAppForm form(context);
    form.show();
    return QApplication::exec();
}
