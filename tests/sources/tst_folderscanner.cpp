#include "FolderScanner.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;

namespace {

// The media files of a tree as an independent walk sees them: depth first, each folder in the order the
// file system lists it (QDir::Unsorted keeps that order).
void expectedWalk(const QString& folder, const QStringList& wanted, QStringList& out)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& e : entries) {
        if (e.isDir())
            expectedWalk(e.filePath(), wanted, out);
        else if (wanted.contains(e.fileName()))
            out.append(e.filePath());
    }
}

} // namespace

class TestFolderScanner final : public QObject
{
    Q_OBJECT

private slots:
    void depthFirstInFileSystemOrder()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("A"));
        QVERIFY(QDir().mkpath(a + QLatin1String("/B/C")));
        for (const char* name :
             {"1.mp3", "2.mp3", "SONG.MP3", ".hidden.wav", "notes.txt", "x.opus", "z.flac"})
            touch(a + QLatin1Char('/') + QLatin1String(name));
        touch(a + QLatin1String("/B/x.mp3"));
        touch(a + QLatin1String("/B/C/deep.m4a"));

        QStringList found;
        FolderScanner::scanFolder(a, found);

        QStringList expected;
        expectedWalk(a,
                     {QStringLiteral("1.mp3"), QStringLiteral("2.mp3"), QStringLiteral("SONG.MP3"),
                      QStringLiteral(".hidden.wav"), QStringLiteral("z.flac"), QStringLiteral("x.mp3"),
                      QStringLiteral("deep.m4a")},
                     expected);
        QCOMPARE(found, expected);
        QCOMPARE(found.size(), 7);
        QVERIFY(found.contains(a + QLatin1String("/SONG.MP3")));
        QVERIFY(found.contains(a + QLatin1String("/.hidden.wav")));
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
