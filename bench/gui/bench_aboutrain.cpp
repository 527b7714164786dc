// What the About box's rain costs while the box stands open and idle: the process's CPU time over a stretch
// of seconds as a share of one core, with the box and, as a baseline, without it. Measured on the offscreen
// platform and, when xvfb-run is installed, on a private X server (the real xcb drawing path).
//
//   bench_aboutrain [--seconds N]         runs both measurements and prints the figures
//   bench_aboutrain --measure [--seconds N]  one measurement on the platform of the environment

#include "AboutDialog.h"
#include "DesktopShell.h"
#include "QtPrompts.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU share of one core, in percent, while the event loop runs for `seconds`.
double cpuShareWhileIdle(int seconds)
{
    const double before = processCpuSeconds();
    runEventLoopFor(seconds * 1000);
    return (processCpuSeconds() - before) * 100.0 / seconds;
}

int measure(int argc, char* argv[], int seconds)
{
    QApplication app(argc, argv);
    const double baseline = cpuShareWhileIdle(seconds);

    QtPrompts prompts;
    DesktopShell shell;
    AboutDialog box({QStringLiteral("Chainwave Studio"), QStringLiteral("1.3"),
                     QStringLiteral("https://tarnwick.example/"), QCoreApplication::applicationDirPath()},
                    prompts, shell);
    box.show();
    runEventLoopFor(1000); // the first paints
    const int framesBefore = box.rain().frameCount();
    const double withBox = cpuShareWhileIdle(seconds);
    const int frames = box.rain().frameCount() - framesBefore;

    std::printf("%-10s %2d s: idle without the box %.2f %%, box open %.2f %% (%d rain ticks, %d drops); "
                "the rain's share %.2f %% of one core\n",
                qPrintable(QGuiApplication::platformName()), seconds, baseline, withBox, frames,
                box.rain().dropCount(), withBox - baseline);
    return frames > 0 ? 0 : 1;
}

int runChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(program, arguments);
    if (!child.waitForStarted() || !child.waitForFinished(-1))
        return 1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    int seconds = 10;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--measure")
            child = true;
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = QByteArray(argv[++i]).toInt();
    }
    if (seconds <= 0)
        seconds = 10;
    if (child)
        return measure(argc, argv, seconds);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList arguments{QStringLiteral("--measure"), QStringLiteral("--seconds"),
                                QString::number(seconds)};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    int failures = runChild(self, arguments, environment);

    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        std::printf("xcb: not measured, xvfb-run is not installed\n");
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        failures +=
            runChild(xvfbRun,
                     QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                 QStringLiteral("-screen 0 1280x1024x24 -dpi 96 -nolisten tcp"), self} +
                         arguments,
                     environment);
    }
    return failures == 0 ? 0 : 1;
}
