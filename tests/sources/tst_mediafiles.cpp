#include "FileSystem.h"
#include "MediaFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestMediaFiles final : public QObject
{
    Q_OBJECT

private slots:
    void isMediaFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("media");
        QTest::newRow("mp3") << QStringLiteral("/music/a.mp3") << true;
        QTest::newRow("upper case") << QStringLiteral("/music/SONG.MP3") << true;
        QTest::newRow("mixed case flac") << QStringLiteral("x.FlAc") << true;
        QTest::newRow("video mkv") << QStringLiteral("/v/clip.mkv") << true;
        QTest::newRow("eac3") << QStringLiteral("a.eac3") << true;
        QTest::newRow("opus") << QStringLiteral("/music/a.opus") << true;
        QTest::newRow("txt") << QStringLiteral("/music/notes.txt") << false;
        QTest::newRow("mp3x") << QStringLiteral("/music/a.mp3x") << false;
        QTest::newRow("trailing blank") << QStringLiteral("/music/a.mp3 ") << false;
        QTest::newRow("no dot") << QStringLiteral("/music/mp3") << false;
        QTest::newRow("dot only in folder") << QStringLiteral("/music.mp3/track") << false;
        QTest::newRow("hidden file named .mp3") << QStringLiteral("/music/.mp3") << true;
        QTest::newRow("non-ASCII upper case is not lowered") << QStringLiteral("a.MP\u0033") << true;
        QTest::newRow("dotless i") << QStringLiteral("a.M\u0130\u0033") << false;
    }

    void isMediaFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, media);
        QCOMPARE(MediaFiles::isMediaFile(path), media);
    }

    void formatSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("en_US") << QStringLiteral("0");
        QTest::newRow("missing") << qint64(-1) << QStringLiteral("en_US") << QStringLiteral("-1");
        QTest::newRow("millions") << qint64(1234567) << QStringLiteral("en_US")
                                  << QStringLiteral("1,234,567");
        QTest::newRow("German") << qint64(1234567) << QStringLiteral("de_DE") << QStringLiteral("1.234.567");
        QTest::newRow("C locale still groups")
            << qint64(1234567) << QStringLiteral("C") << QStringLiteral("1,234,567");
    }

    void formatSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(MediaFiles::formatSize(size, QLocale(locale)), text);
    }

    void sizeComesFromTheDirectoryEntry()
    {
        QTemporaryDir dir;
        const QString sparse = dir.filePath(QStringLiteral("big.wav"));
        QFile f(sparse);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(5000000000LL));
        f.close();
        QCOMPARE(FileSystem::fileSizeOf(sparse), 5000000000LL);
        QCOMPARE(MediaFiles::formatSize(FileSystem::fileSizeOf(sparse), QLocale(QStringLiteral("en_US"))),
                 QStringLiteral("5,000,000,000"));

        QCOMPARE(FileSystem::fileSizeOf(dir.filePath(QStringLiteral("missing.mp3"))), -1);
        QCOMPARE(FileSystem::fileSizeOf(QString()), -1);
        QVERIFY(FileSystem::fileSizeOf(dir.path()) >= 0); // folders count too
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "tst_mediafiles.moc"
