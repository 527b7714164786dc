/*
 * Runs the built program as a child process whose environment points to the private server and a
 * fresh configuration folder, and gathers its results before ending it, so that the checks on them
 * come after the clean-up.
 */
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Starts the real program on a private X server and finds its main window by its title.
class TestStartup final : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowAppearsWithItsTitle()
    {
        XvfbServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));

        // Keeps the user's own settings out of the run.
        QTemporaryDir config;
        QProcessEnvironment env = server.environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());

        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(TestEnvironment::binDir() + QLatin1String("/chainwave-studio"), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

        const QString window = server.waitForWindow(QStringLiteral("TARNWICK - Chainwave Studio"), 30000);
        // Read before terminate() changes it: a program that showed its window and then ended by
        // itself must still fail.
        const bool stillRunning = program.state() == QProcess::Running;
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        QVERIFY(stillRunning);
        QVERIFY2(!window.isEmpty(), "no window titled TARNWICK - Chainwave Studio appeared");
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
