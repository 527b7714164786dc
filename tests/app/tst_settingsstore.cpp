#include "DataFolder.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace TestFiles;

class TestSettingsStore final : public QObject
{
    Q_OBJECT

private slots:
    void writesBomAndCrLf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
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
        writeAll(path + QLatin1String("/keep"), "x");
        SettingsStore::OpenOutcome outcome{};
        SettingsStore store = SettingsStore::open(path, &outcome);
        QCOMPARE(outcome, SettingsStore::OpenOutcome::MemoryOnly);
        QVERIFY(!store.isPersistent());
        store.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"), QStringLiteral("ON"));
        QCOMPARE(store.readString(QStringLiteral("Settings"), QStringLiteral("Reencode")),
                 QStringLiteral("ON"));
        QString error;
        QVERIFY(!store.flush(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(path).isDir());
    }

    void failedFlushKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeAll(path, "\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\n");
        SettingsStore store = SettingsStore::open(path);
        store.writeString(QStringLiteral("Settings"), QStringLiteral("Reencode"), QStringLiteral("OFF"));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QString error;
        {
            TestEnvironment::Unprivileged asUser;
            QVERIFY(!store.flush(&error));
        }
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF[Settings]\r\nReencode=ON\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("settings.ini")});
    }

    void dataFolderIsTheProgramFolderWhenWritable()
    {
        QTemporaryDir program;
        QTemporaryDir config;
        QCOMPARE(chooseDataFolder(program.path(), config.path(), QStringLiteral("TARNWICK"),
                                  QStringLiteral("Chainwave Studio")),
                 program.path() + QLatin1Char('/'));
        QVERIFY(!QFile::exists(program.filePath(QStringLiteral("chk.tmp"))));
        QVERIFY(QDir(config.path()).isEmpty());
    }

    void strayProbeFileSendsDataToTheUserFolder()
    {
        QTemporaryDir program;
        QTemporaryDir config;
        const QString probe = program.filePath(QStringLiteral("chk.tmp"));
        writeAll(probe, "left by someone");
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
        QVERIFY(QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther));
        bool writable = true;
        {
            TestEnvironment::Unprivileged asUser;
            writable = isFolderWritable(program.path());
        }
        QVERIFY(
            QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!writable);
        QVERIFY(isFolderWritable(program.path()));
        QVERIFY(QDir(program.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
