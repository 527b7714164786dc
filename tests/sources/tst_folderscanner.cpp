#include "FolderScanner.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;

class TestFolderScanner final : public QObject
{
    Q_OBJECT

private slots:
    // Each folder in the order people expect, whatever order the file system keeps: case aside, numbers by
    // value, a subfolder scanned at its place among its siblings; hidden files count, other files do not.
    void naturalOrderDepthFirst()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("A"));
        // Created in a shuffled order, so that the file system's own order is unlikely to be the right one.
        for (const char* name :
             {"Track 10.mp3", "Disc 2/b.mp3", "track 2.mp3", "Disc 10/x.flac", "Track 1.mp3", "disc 1/z.wav",
              "Disc 2/a.mp3", "notes.txt", ".hidden.wav", "Disc 2/A2.mp3", "x.opus", "Disc 2/a10.mp3"})
            touch(a + QLatin1Char('/') + QLatin1String(name));

        QStringList found;
        FolderScanner::scanFolder(a, found);
        QStringList expected;
        for (const char* name :
             {".hidden.wav", "disc 1/z.wav", "Disc 2/a.mp3", "Disc 2/A2.mp3", "Disc 2/a10.mp3",
              "Disc 2/b.mp3", "Disc 10/x.flac", "Track 1.mp3", "track 2.mp3", "Track 10.mp3", "x.opus"})
            expected.append(a + QLatin1Char('/') + QLatin1String(name));
        QCOMPARE(found, expected);
    }

    void trailingSlashMakesNoDoubleSlash()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.mp3")));
        QStringList found;
        FolderScanner::scanFolder(dir.path() + QLatin1Char('/'), found);
        QCOMPARE(found, QStringList{dir.filePath(QStringLiteral("a.mp3"))});
    }

    void linksToFoldersAreFollowedOnceAndLoopsEnd()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root + QLatin1String("/sub")));
        touch(root + QLatin1String("/sub/a.mp3"));
        // A loop back to the top, and a second way into the same folder.
        QVERIFY(QFile::link(root, root + QLatin1String("/sub/loop")));
        QVERIFY(QFile::link(root + QLatin1String("/sub"), root + QLatin1String("/again")));
        // A link to a folder outside the tree is followed.
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        touch(outside + QLatin1String("/b.wav"));
        QVERIFY(QFile::link(outside, root + QLatin1String("/elsewhere")));
        // A dangling link and a link to a media file.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), root + QLatin1String("/dangling.mp3")));

        QStringList found;
        FolderScanner::scanFolder(root, found);
        QCOMPARE(found.count(root + QLatin1String("/sub/a.mp3")) +
                     found.count(root + QLatin1String("/again/a.mp3")),
                 1);
        QVERIFY(found.contains(root + QLatin1String("/elsewhere/b.wav")));
        QVERIFY(found.contains(root + QLatin1String("/dangling.mp3")));
        QCOMPARE(found.size(), 3);
    }

    void unlistableFolderAddsNothing()
    {
        QTemporaryDir dir;
        QStringList found;
        FolderScanner::scanFolder(dir.filePath(QStringLiteral("missing")), found);
        QVERIFY(found.isEmpty());

        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        touch(locked + QLatin1String("/a.mp3"));
        touch(dir.filePath(QStringLiteral("b.mp3")));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
        {
            TestEnvironment::Unprivileged asUser;
            FolderScanner::scanFolder(dir.path(), found);
        }
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(found, QStringList{dir.filePath(QStringLiteral("b.mp3"))});
    }
};

QTEST_GUILESS_MAIN(TestFolderScanner)
#include "tst_folderscanner.moc"
