// Opening a settings.ini of 80,000 keys (under 1 MB) and reading one of them back, the time start-up spends
// on it. Each round opens the same file anew; the figures are the fastest and the median round.

#include "BenchStats.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

constexpr int kKeys = 80000;
constexpr int kRounds = 9;

QByteArray settingsFile()
{
    QByteArray bytes = "\xEF\xBB\xBF[Settings]\r\n";
    for (int i = 0; i < kKeys; ++i)
        bytes += 'K' + QByteArray::number(i) + '=' + QByteArray::number(i % 10) + "\r\n";
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray bytes = settingsFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the settings file");
    file.close();

    std::vector<double> seconds;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        SettingsStore::OpenOutcome outcome{};
        const SettingsStore store = SettingsStore::open(path, &outcome);
        const QString last = store.readString(QStringLiteral("settings"), QStringLiteral("k79999"));
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        if (outcome != SettingsStore::OpenOutcome::Loaded || last != QStringLiteral("9"))
            qFatal("the settings file was not read");
    }
    std::printf("settings.ini: %d keys, %lld bytes\n", kKeys, static_cast<long long>(bytes.size()));
    std::printf("open: fastest %.1f ms, median %.1f ms\n", BenchStats::fastest(seconds) * 1e3,
                BenchStats::median(seconds) * 1e3);
    return 0;
}
