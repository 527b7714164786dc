/*
 * Checks SettingsStore against real files: what it reads, how it joins and writes back names, and
 * what it does when the path cannot be used. The later tests check how chooseDataFolder and
 * isFolderWritable settle where data is kept. A typical store test writes raw bytes, opens the
 * store, changes a value in memory and compares the bytes that flush() or serialize() gives. Each
 * test makes its own temporary folders, so none depends on what another left behind.
 */
#include "DataFolder.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

class TestSettingsStore final : public QObject
{
    Q_OBJECT

private slots:
    void writesBomAndCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        // No file exists yet, so the store starts empty and flush() has to create it. The expected
        // bytes fix the layout: a UTF-8 BOM, CRLF line ends, and keys in the order they were first
        // written.
        SettingsStore store = SettingsStore::open(path);
        store.writeString(QStringLiteral("Settings"), QStringLiteral("OutputFormat"), QStringLiteral("FLAC"));
        store.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"), QStringLiteral("ON"));
        QVERIFY(store.flush());
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nOutputFormat=FLAC\r\nReencode=ON\r\n"));
    }

    void namesMatchWithoutCaseValuesExactly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        // This input has bare LF ends and no BOM. The flush below writes both, so a file is
        // brought to the standard layout even when only one value changed.
        writeAll(path, "[SETTINGS]\nreencode=on\nOutputFormat=wav Name\n");
        SettingsStore store = SettingsStore::open(path);
        QCOMPARE(store.readString(QStringLiteral("Settings"), QStringLiteral("Reencode")),
                 QStringLiteral("on"));
        QCOMPARE(store.readString(QStringLiteral("settings"), QStringLiteral("OUTPUTFORMAT")),
                 QStringLiteral("wav Name"));
        QCOMPARE(
            store.readString(QStringLiteral("Settings"), QStringLiteral("Missing"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));

        // Writing a key in other letter case replaces the value under its first spelling.
        store.writeString(QStringLiteral("Settings"), QStringLiteral("REENCODE"), QStringLiteral("OFF"));
        QVERIFY(store.flush());
        QCOMPARE(readAll(path),
                 QByteArray("\xEF\xBB\xBF[SETTINGS]\r\nreencode=OFF\r\nOutputFormat=wav Name\r\n"));
    }

    void readsWithAndWithoutBom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeAll(path, "\xEF\xBB\xBF[Settings]\r\nOutputFormat=F\xC3\xBC\r\n");
        SettingsStore::OpenOutcome outcome{};
        SettingsStore store = SettingsStore::open(path, &outcome);
        QCOMPARE(outcome, SettingsStore::OpenOutcome::Loaded);
        // A BOM kept as text would stand before the bracket, and the section would not be found
        // under its name. The bytes C3 BC must come back as one letter.
        QCOMPARE(store.readString(QStringLiteral("Settings"), QStringLiteral("OutputFormat")),
                 QString::fromUtf8("F\xC3\xBC"));
    }

    void nonUtf8FileIsDeleted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeAll(path, "[Settings]\r\nOutputFormat=FLAC\xFF\xFE\r\n");
        SettingsStore::OpenOutcome outcome{};
        SettingsStore store = SettingsStore::open(path, &outcome);
        // The byte FF never occurs in UTF-8, so the file is refused as a whole, including its
        // readable part. Replaced differs from MemoryOnly in that the path is free again: the
        // store is empty but can still be saved.
        QCOMPARE(outcome, SettingsStore::OpenOutcome::Replaced);
        QVERIFY(!QFile::exists(path));
        QVERIFY(store.readString(QStringLiteral("Settings"), QStringLiteral("OutputFormat")).isEmpty());
        QVERIFY(store.isPersistent());
    }

    void unreadableAndUndeletableFileKeepsDefaultsInMemory()
    {
        // A folder named settings.ini can be neither read as a file nor removed as one.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(QFile::exists(path + QLatin1String("/.")));
        // With a file inside, the folder could not be removed as an empty directory either.
        writeAll(path + QLatin1String("/keep"), "x");
        SettingsStore::OpenOutcome outcome{};
        SettingsStore store = SettingsStore::open(path, &outcome);
        QCOMPARE(outcome, SettingsStore::OpenOutcome::MemoryOnly);
        QVERIFY(!store.isPersistent());
        store.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"), QStringLiteral("ON"));
        QCOMPARE(store.readString(QStringLiteral("Settings"), QStringLiteral("Reencode")),
                 QStringLiteral("ON"));
        QString error;
        // Values stay readable in memory, but a flush must report failure with a message and leave
        // the folder in place.
        QVERIFY(!store.flush(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(path).isDir());
    }

    // Whatever stands at settings.ini when it is no regular file is neither opened (a FIFO would stop the
    // start for ever, a device could feed it without end) nor removed: the program runs on defaults.
    void notARegularFileKeepsDefaultsInMemory_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to a device") << QStringLiteral("device");
        QTest::newRow("link to a folder") << QStringLiteral("folder");
    }

    void notARegularFileKeepsDefaultsInMemory()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const QByteArray native = QFile::encodeName(path);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        else
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder"))) &&
                    QFile::link(dir.filePath(QStringLiteral("folder")), path));

        SettingsStore::OpenOutcome outcome{};
        // The open runs on its own thread, so that a blocking call ends in a failed test instead
        // of a hung run. The task uses path and outcome by reference, so it must finish before
        // this function returns.
        auto opening = std::async(std::launch::async, [&] { return SettingsStore::open(path, &outcome); });
        if (opening.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Stuck opening the FIFO for reading: a writer that goes at once lets it go on.
            const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK, opening a FIFO for writing fails when nobody is reading it, so
            // there may be no descriptor to close.
            if (writer >= 0)
                ::close(writer);
            // QFAIL returns from the function, so the task has to be over first; the locals it
            // refers to would otherwise be at risk.
            opening.wait();
            QFAIL("opening settings.ini waited for a writer");
        }
        // get() hands over the store and also makes the thread's write to outcome visible here, so
        // outcome is read only after it.
        SettingsStore store = opening.get();
        QCOMPARE(outcome, SettingsStore::OpenOutcome::MemoryOnly);
        QVERIFY(!store.isPersistent());
        store.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"), QStringLiteral("ON"));
        QCOMPARE(store.readString(QStringLiteral("Settings"), QStringLiteral("Reencode")),
                 QStringLiteral("ON"));
        QVERIFY(!store.flush());

        // Left where it was, as it was.
        struct stat after = {};
        // lstat looks at the link itself. stat would follow it to the device or folder, and the
        // S_ISLNK check could not hold.
        QCOMPARE(::lstat(native.constData(), &after), 0);
        if (kind == QLatin1String("fifo"))
            QVERIFY(S_ISFIFO(after.st_mode));
        else
            QVERIFY(S_ISLNK(after.st_mode));
    }

    void linkToAFileIsFollowed()
    {
        // People keep their dotfiles in a repository and link them into place.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("dotfiles/chainwave.ini"));
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeAll(target, "\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\n");
        QVERIFY(QFile::link(target, path));
        SettingsStore::OpenOutcome outcome{};
        SettingsStore store = SettingsStore::open(path, &outcome);
        QCOMPARE(outcome, SettingsStore::OpenOutcome::Loaded);
        QCOMPARE(store.readString(QStringLiteral("Settings"), QStringLiteral("Reencode")),
                 QStringLiteral("ON"));

        store.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"), QStringLiteral("OFF"));
        QVERIFY(store.flush());
        // A save that put a new file at path would turn the link into a regular file and leave the
        // target at ON. The write must go through to the target.
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        QCOMPARE(readAll(target), QByteArray("\xEF\xBB\xBF[Settings]\r\nReencode=OFF\r\n"));
    }

    void repeatedNamesMeetInTheirFirstPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        // [one] joins [One]: a goes from 1 to 3, B from 2 to 5, and c is new, so it goes after
        // them, still ahead of [Two]. The second pair of sections differs only in the case of a
        // non-ASCII letter, so folding ASCII letters alone would keep them apart.
        writeAll(path, "[One]\na=1\nB=2\n[Two]\nx=0\n[one]\nA=3\nc=4\nb=5\n"
                       "[\xC3\x84rger]\n\xC3\xA4pfel=1\n[\xC3\xA4RGER]\n\xC3\x84PFEL=2\n");
        SettingsStore store = SettingsStore::open(path);
        // The last value wins; the first spelling of a name and its place stay.
        QCOMPARE(store.serialize(),
                 QByteArray("\xEF\xBB\xBF[One]\r\na=3\r\nB=5\r\nc=4\r\n\r\n[Two]\r\nx=0\r\n\r\n"
                            "[\xC3\x84rger]\r\n\xC3\xA4pfel=2\r\n"));
        QCOMPARE(store.readString(QStringLiteral("ONE"), QStringLiteral("b")), QStringLiteral("5"));
        QCOMPARE(store.readString(QString::fromUtf8("\xC3\xA4rger"), QString::fromUtf8("\xC3\x84PFEL")),
                 QStringLiteral("2"));
    }

    void manyKeysAreAllKept()
    {
        // If each key were looked up by scanning those before it, loading this many would take
        // about 3.2 billion comparisons.
        constexpr int kKeys = 80000;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QByteArray bytes = "\xEF\xBB\xBF[Settings]\r\n";
        for (int i = 0; i < kKeys; ++i)
            bytes += "Key" + QByteArray::number(i) + '=' + QByteArray::number(i * 7) + "\r\n";
        writeAll(path, bytes);
        SettingsStore store = SettingsStore::open(path);
        // The input already has the layout that the store writes, so it must come out byte for
        // byte the same.
        QCOMPARE(store.serialize(), bytes);
        // Steps of 997 sample 81 keys, from 0 to 79760, spelled in another letter case than in the
        // file.
        for (int i = 0; i < kKeys; i += 997) {
            QCOMPARE(store.readString(QStringLiteral("settings"), QStringLiteral("KEY%1").arg(i)),
                     QString::number(i * 7));
        }
        store.writeString(QStringLiteral("Settings"), QStringLiteral("key79999"), QStringLiteral("last"));
        store.writeString(QStringLiteral("Settings"), QStringLiteral("New"), QStringLiteral("1"));
        // 79998 * 7 is 559986. The last key keeps its spelling and place with the new value, and
        // the unknown key goes to the end.
        QVERIFY(store.serialize().endsWith("\r\nKey79998=559986\r\nKey79999=last\r\nNew=1\r\n"));
    }

    void failedFlushKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeAll(path, "\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\n");
        SettingsStore store = SettingsStore::open(path);
        store.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"), QStringLiteral("OFF"));
        // Without write permission on the folder, no file can be created, renamed or removed in
        // it, though the existing one can still be read.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QString error;
        {
            // Root is not held back by permission bits, so the flush has to run inside this scope
            // to fail.
            TestEnvironment::Unprivileged asUser;
            QVERIFY(!store.flush(&error));
        }
        // Write permission must be back before the temporary folder is deleted, since its contents
        // could not be removed otherwise.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\n"));
        // Hidden files are listed too, so a leftover temporary file from the failed save would
        // show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("settings.ini")});
    }

    void dataFolderIsTheProgramFolderWhenWritable()
    {
        QTemporaryDir program;
        QTemporaryDir config;
        // The result ends in a slash, so file names can be appended directly. The checks after it
        // make sure that the probe file is gone and that nothing was created in the config folder,
        // which was not needed.
        QCOMPARE(chooseDataFolder(program.path(), config.path(), QStringLiteral("TARNWICK"),
                                  QStringLiteral("Chainwave Studio")),
                 program.path() + QLatin1Char('/'));
        QVERIFY(!QFile::exists(program.filePath(QStringLiteral("chk.tmp"))));
        QVERIFY(QDir(config.path()).isEmpty());
    }

    // A program installed under /usr keeps its files with the user, also as root, who could write there; a
    // folder merely named usr elsewhere is the program's own.
    void systemFoldersAreNeverTheDataFolder_data()
    {
        QTest::addColumn<QString>("programFolder"); // "link" and "elsewhere" are made by the test
        QTest::addColumn<bool>("system");
        QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << true;
        QTest::newRow("/usr/local/bin") << QStringLiteral("/usr/local/bin") << true;
        QTest::newRow("/usr") << QStringLiteral("/usr") << true;
        QTest::newRow("/usr/bin/ spelled with a trailing slash") << QStringLiteral("/usr/bin/") << true;
        QTest::newRow("/usr/bin by way of ..") << QStringLiteral("/usr/share/../bin") << true;
        // The text of this path lies in a temporary folder, so only following the link reveals
        // that it leads under /usr.
        QTest::newRow("a link to /usr/bin") << QStringLiteral("link") << true;
        // The opposite case: /usr/bin occurs in the path but not at its root, so a search for that
        // text would wrongly reject it.
        QTest::newRow("a folder named usr elsewhere") << QStringLiteral("elsewhere") << false;
    }

    void systemFoldersAreNeverTheDataFolder()
    {
        QFETCH(QString, programFolder);
        QFETCH(bool, system);
        // Only root can write under /usr; for anyone else the folder is unwritable anyway.
        if (::geteuid() != 0)
            QSKIP("only root could write under /usr");
        QTemporaryDir scratch;
        QTemporaryDir config;
        if (programFolder == QLatin1String("link")) {
            // The placeholder from the table is replaced by a real path, which the call and the
            // comparison below then use.
            programFolder = scratch.filePath(QStringLiteral("bin"));
            QVERIFY(QFile::link(QStringLiteral("/usr/bin"), programFolder));
        } else if (programFolder == QLatin1String("elsewhere")) {
            programFolder = scratch.filePath(QStringLiteral("usr/bin"));
            QVERIFY(QDir().mkpath(programFolder));
        }
        const QString userFolder = config.path() + QLatin1String("/TARNWICK/Chainwave Studio/");
        const QString chosen = chooseDataFolder(programFolder, config.path(), QStringLiteral("TARNWICK"),
                                                QStringLiteral("Chainwave Studio"));
        if (system) {
            QCOMPARE(chosen, userFolder);
            // Choosing the user folder also creates it, both levels included, so a caller can
            // write there at once.
            QVERIFY(QFileInfo(userFolder).isDir());
        } else {
            QCOMPARE(chosen, programFolder + QLatin1Char('/'));
            QVERIFY(QDir(config.path()).isEmpty());
        }
    }

    void strayProbeFileSendsDataToTheUserFolder()
    {
        QTemporaryDir program;
        QTemporaryDir config;
        const QString probe = program.filePath(QStringLiteral("chk.tmp"));
        writeAll(probe, "left by someone");
        // The writability check uses this very name for its probe. A file already there makes the
        // folder count as unwritable, rather than being overwritten or deleted, and the last check
        // confirms its contents are intact.
        QVERIFY(!isFolderWritable(program.path()));
        const QString expected = config.path() + QLatin1String("/TARNWICK/Chainwave Studio/");
        QCOMPARE(chooseDataFolder(program.path(), config.path(), QStringLiteral("TARNWICK"),
                                  QStringLiteral("Chainwave Studio")),
                 expected);
        QVERIFY(QFileInfo(expected).isDir());
        QCOMPARE(readAll(probe), QByteArray("left by someone"));
    }

    void readOnlyProgramFolderIsNotWritable()
    {
        QTemporaryDir program;
        // Others keep the right to read and enter, so that under another user only writing is
        // refused.
        QVERIFY(QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther));
        bool writable = true;
        {
            TestEnvironment::Unprivileged asUser;
            // The result is only stored here and checked later: a failing QVERIFY returns at once
            // and would leave the folder read-only, so that its contents could not be cleaned up.
            writable = isFolderWritable(program.path());
        }
        QVERIFY(
            QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!writable);
        // The same folder passes once the owner may write again, which shows that the permission
        // alone made the difference. Neither the failed nor the successful probe may leave a file
        // behind.
        QVERIFY(isFolderWritable(program.path()));
        QVERIFY(QDir(program.path()).isEmpty());
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
