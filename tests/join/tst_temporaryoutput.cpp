#include "OutputTarget.h"
#include "TemporaryOutput.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

} // namespace

// How a joined file takes the output's place when that goes wrong: the earlier output is never lost. A file
// written over in place (one with hard links here) needs room for a copy of its earlier content and for the
// joined file at once; a small file system shows each way that can fail.
class TestTemporaryOutput final : public QObject
{
    Q_OBJECT

private:
    // A file system of 100 pages of 4 KiB, mounted for the test, or none (the test is skipped).
    struct SmallDisk
    {
        QTemporaryDir mountPoint;
        bool mounted = false;
        SmallDisk()
        {
            mounted = ::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(),
                                                  "tmpfs", 0, "size=400k") == 0;
        }
        ~SmallDisk()
        {
            if (mounted)
                ::umount(QFile::encodeName(mountPoint.path()).constData());
        }
        QString filePath(const QString& name) const { return mountPoint.filePath(name); }
    };

private slots:
    // Writing over the earlier file in place fails midway: its content is put back, and the message says so.
    // (An earlier file of 100 KiB, its copy aside and a joined file of 160 KiB fit; the joined content in the
    // earlier file's place does not.) Room for the copy aside is lacking: the earlier file is not touched.
    void inPlaceWritingThatFails_data()
    {
        QTest::addColumn<qsizetype>("joinedSize");
        QTest::addColumn<QString>("said");
        QTest::newRow("the disk fills while the joined content is written")
            << qsizetype(160 * 1024) << QStringLiteral("No space left on device. %1 is as it was.");
        QTest::newRow("no room to put the earlier content aside")
            << qsizetype(250 * 1024)
            << QStringLiteral(
                   "its earlier content could not be put aside first (No space left on device). %1 "
                   "was left as it was.");
    }

    void inPlaceWritingThatFails()
    {
        QFETCH(qsizetype, joinedSize);
        QFETCH(QString, said);
        SmallDisk disk;
        if (!disk.mounted)
            QSKIP("mounting a small file system needs root");
        const QString output = disk.filePath(QStringLiteral("book.mp3"));
        const QString otherName = disk.filePath(QStringLiteral("book (link).mp3"));
        const QByteArray earlier = pattern(100 * 1024, 'a');
        writeAll(output, earlier);
        QVERIFY(::link(QFile::encodeName(output).constData(), QFile::encodeName(otherName).constData()) == 0);

        TemporaryOutput temporary;
        QString error;
        QVERIFY2(temporary.create(OutputTarget::inspect(output), &error), qPrintable(error));
        writeAll(temporary.path(), pattern(joinedSize, 'j'));
        QVERIFY(!temporary.commit(&error));
        QCOMPARE(error, said.arg(output));
        QCOMPARE(readAll(output), earlier);
        QCOMPARE(readAll(otherName), earlier);
        // Nothing is left beside it: neither the joined file nor the copy aside.
        QCOMPARE(QDir(disk.mountPoint.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // An output that stopped being a file while the files were joined is left as it is.
    void anOutputThatChangedMeanwhile()
    {
        QTemporaryDir work;
        const QString output = work.filePath(QStringLiteral("book.mp3"));
        writeAll(output, "the earlier join");
        TemporaryOutput temporary;
        QString error;
        QVERIFY(temporary.create(OutputTarget::inspect(output), &error));
        writeAll(temporary.path(), "the joined file");
        QVERIFY(QFile::remove(output));
        QVERIFY(::mkfifo(QFile::encodeName(output).constData(), 0644) == 0);
        QVERIFY(!temporary.commit(&error));
        QVERIFY2(error.contains(QLatin1String("is no longer a file")), qPrintable(error));
        struct stat after
        {};
        QVERIFY(::lstat(QFile::encodeName(output).constData(), &after) == 0 && S_ISFIFO(after.st_mode));
        QCOMPARE(QDir(work.path()).entryList(QDir::System | QDir::Files | QDir::Hidden).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTemporaryOutput)
#include "tst_temporaryoutput.moc"
