#include "AudioFixtures.h"
#include "ConcatList.h"
#include "FfmpegStub.h"
#include "JoinHarness.h"
#include "JoinRun.h"
#include "OutputFormatByName.h"
#include "OutputJudge.h"
#include "ProcessRunner.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

QByteArray md5Of(const QString& path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Md5);
}

// The hidden files joins write into, in `folder`.
QStringList partsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

const QStringList kMp3{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};

// The files the real FFmpeg opens for the sources of a list, in order, as its log names them.
QStringList openedByFfmpeg(const QString& list)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    const QString url = QLatin1String("file:") + list;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("debug"),
                  QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"),
                  QStringLiteral("0"), QStringLiteral("-i"), url, QStringLiteral("-map"),
                  QStringLiteral("0:a"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        qFatal("FFmpeg did not end");
    static const QRegularExpression opening(QStringLiteral("Opening '(.*)' for reading$"));
    QStringList opened;
    for (const QByteArray& line : ffmpeg.readAll().split('\n')) {
        const QRegularExpressionMatch match = opening.match(QString::fromUtf8(line));
        if (match.hasMatch() && match.captured(1) != url)
            opened.append(match.captured(1).remove(QRegularExpression(QStringLiteral("^file:"))));
    }
    return opened;
}

struct stat lstatOf(const QString& path)
{
    struct stat st
    {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// An access control list that lets the user "nobody" read the file, as setfacl would write it: the version,
// then entries of tag, permissions and id, in the order of their tags.
QByteArray accessList()
{
    QByteArray acl;
    const auto add32 = [&acl](quint32 v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 permissions, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&permissions), 2);
        add32(id);
    };
    add32(2);
    entry(0x01, 6, quint32(-1)); // the owner: rw
    entry(0x02, 4, 65534);       // nobody: r
    entry(0x04, 4, quint32(-1)); // the group: r
    entry(0x10, 4, quint32(-1)); // the mask: r
    entry(0x20, 0, quint32(-1)); // others: nothing
    return acl;
}

QByteArray accessListOf(const QString& path)
{
    QByteArray acl(256, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access",
                                    acl.data(), std::size_t(acl.size()));
    return size >= 0 ? acl.left(size) : QByteArray();
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat first
    {};
    struct stat second
    {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

// Nothing of the user's is lost and nothing is reported falsely: a source is never an output, an earlier
// output survives every failed, stopped or killed join, a full disk is said as such, a join is judged by the
// file it wrote, and lists, links and set-up data that would break a join are caught before it runs.
class TestJoinSafety final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_lists; // the files lists name, and the lists
    QString file(const QString& name) const { return m_dir.filePath(name); }

    struct Ended
    {
        JoinOutcome outcome;
        bool ok = false;
    };

    Ended join(const JoinRequest& request, const QString& programFolder)
    {
        JoinRun run(programFolder);
        QSignalSpy finished(&run, &JoinRun::finished);
        run.start(request);
        if (!finished.wait(120000))
            return {};
        return {finished.constFirst().constFirst().value<JoinOutcome>(), true};
    }

    JoinRequest request(const QStringList& sources, const QString& output, const JoinOptions& options) const
    {
        JoinRequest r;
        r.sources = sources;
        r.output = output;
        r.options = options;
        r.listFolder = m_dir.path();
        return r;
    }

private slots:
    void initTestCase()
    {
        AudioFixtures::makeTone(file(QStringLiteral("a.mp3")), 2.0, kMp3);
        AudioFixtures::makeTone(file(QStringLiteral("b.mp3")), 3.0, kMp3);
        AudioFixtures::makeTone(file(QStringLiteral("c.ogg")), 2.5,
                                {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
        AudioFixtures::makeTone(file(QStringLiteral("d.wav")), 1.5);
        QVERIFY(QDir().mkpath(file(QStringLiteral("sub"))));

        // Two Vorbis files, and copies under other names; "linked/.." is "deep", not the files' folder.
        const QDir lists(m_lists.path());
        QVERIFY(QDir().mkpath(lists.filePath(QStringLiteral("deep/er"))));
        QVERIFY(QDir().mkpath(lists.filePath(QStringLiteral("a#b"))));
        QVERIFY(
            QFile::link(lists.filePath(QStringLiteral("deep/er")), lists.filePath(QStringLiteral("linked"))));
        AudioFixtures::makeTone(lists.filePath(QStringLiteral("one.ogg")), 0.5,
                                {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
        AudioFixtures::makeTone(lists.filePath(QStringLiteral("two.ogg")), 0.7,
                                {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
        for (const char* name : {"it's.ogg", "one.ogg\\", "deep/one.ogg"})
            QVERIFY(QFile::copy(lists.filePath(QStringLiteral("two.ogg")),
                                lists.filePath(QString::fromUtf8(name))));
        QVERIFY(QFile::copy(lists.filePath(QStringLiteral("one.ogg")),
                            lists.filePath(QStringLiteral("x:two.ogg"))));
    }

    // An output that is one of the sources, however spelled, is refused before anything is written.
    void aSourceIsNeverTheOutput_data()
    {
        QTest::addColumn<QString>("spelling"); // of the output, for the source b.mp3
        QTest::newRow("the same path") << QStringLiteral("b.mp3");
        QTest::newRow("a symbolic link to it") << QStringLiteral("link.mp3");
        QTest::newRow("a .. spelling") << QStringLiteral("sub/../b.mp3");
        QTest::newRow("a hard link") << QStringLiteral("hard.mp3");
    }

    void aSourceIsNeverTheOutput()
    {
        QFETCH(QString, spelling);
        QFile::link(file(QStringLiteral("b.mp3")), file(QStringLiteral("link.mp3")));
        ::link(QFile::encodeName(file(QStringLiteral("b.mp3"))).constData(),
               QFile::encodeName(file(QStringLiteral("hard.mp3"))).constData());
        const QByteArray before = md5Of(file(QStringLiteral("b.mp3")));
        for (const bool reencode : {false, true}) {
            const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))},
                                         file(spelling), {reencode, outputFormat("MP3")}),
                                 m_dir.path());
            QVERIFY(e.ok);
            QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Refused);
            QVERIFY2(e.outcome.message.contains(file(QStringLiteral("b.mp3"))),
                     qPrintable(e.outcome.message));
            QCOMPARE(md5Of(file(QStringLiteral("b.mp3"))), before);
            QVERIFY(partsIn(m_dir.path()).isEmpty());
        }
    }

    // An earlier output is untouched by a join that fails, however it fails; what the join wrote is gone.
    void anEarlierOutputSurvivesEveryFailure_data()
    {
        QTest::addColumn<QByteArray>("ffmpeg");    // the body of the stub that writes the output
        QTest::addColumn<QString>("saidCopying");  // the report's first line holds this, for a copy
        QTest::addColumn<QString>("saidEncoding"); // and for a re-encode
        QTest::newRow("FFmpeg fails")
            << QByteArray("printf partial > \"$out\"\necho 'Conversion failed!' >&2\nexit 1\n")
            << QStringLiteral("could not join") << QStringLiteral("cannot encode");
        QTest::newRow("FFmpeg is killed")
            << QByteArray("printf partial > \"$out\"\nkill -9 $$\n") << QStringLiteral("stopped unexpectedly")
            << QStringLiteral("signal 9");
        QTest::newRow("FFmpeg writes garbage and exits with 0")
            << QByteArray("printf garbage > \"$out\"\nexit 0\n") << QStringLiteral("cannot be read")
            << QStringLiteral("cannot be read");
        QTest::newRow("FFmpeg writes a short file and exits with 0")
            << QByteArray("cp \"$SHORT\" \"$out\"\nexit 0\n") << QStringLiteral("shorter than the sources")
            << QStringLiteral("shorter than the sources");
        QTest::newRow("the disk fills while the trailer is written")
            << QByteArray("cp \"$SHORT\" \"$out\"\n"
                          "echo '[error] Error writing trailer of x: No space left on device' >&2\nexit 0\n")
            << QStringLiteral("disk is full") << QStringLiteral("disk is full");
        QTest::newRow("a source cannot be opened")
            << QByteArray(
                   "cp \"$SHORT\" \"$out\"\necho \"[concat @ 0x1] [error] Impossible to open '/m/x.mp3'\" "
                   ">&2\nexit 0\n")
            << QStringLiteral("could not open one of the files")
            << QStringLiteral("FFmpeg cannot encode the output: Impossible to open '/m/x.mp3'");
    }

    void anEarlierOutputSurvivesEveryFailure()
    {
        QFETCH(QByteArray, ffmpeg);
        QFETCH(QString, saidCopying);
        QFETCH(QString, saidEncoding);
        QTemporaryDir program;
        // The stub decodes with the real FFmpeg; as the copy or the encoder, it takes all it is given (the
        // encoder's audio on its standard input) and then misbehaves.
        FfmpegStub::install(program.path(), "case \"$out\" in pipe:*) exec ffmpeg \"$@\";; esac\n"
                                            "cat > /dev/null\n"
                                            "SHORT='" +
                                                QFile::encodeName(file(QStringLiteral("a.mp3"))) + "'\n" +
                                                ffmpeg);
        const QString output = file(QStringLiteral("earlier.mp3"));
        writeAll(output, "the user's earlier join");
        for (const bool reencode : {false, true}) {
            const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))},
                                         output, {reencode, outputFormat("MP3")}),
                                 program.path());
            QVERIFY(e.ok);
            QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Failed);
            const QString& said = reencode ? saidEncoding : saidCopying;
            QVERIFY2(e.outcome.message.contains(said), qPrintable(e.outcome.message));
            QCOMPARE(readAll(output), QByteArray("the user's earlier join"));
            QVERIFY(partsIn(m_dir.path()).isEmpty());
            QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("join-*")}).isEmpty());
        }
    }

    // A good join replaces the earlier output in one step and keeps its permissions.
    void aGoodJoinReplacesTheEarlierOutput()
    {
        const QString output = file(QStringLiteral("replaced.mp3"));
        writeAll(output, "old");
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))}, output,
                                     {false, outputFormat("MP3")}),
                             m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Joined);
        QVERIFY(qAbs(AudioFixtures::probe(output).duration - 5.0) < 0.1);
        struct stat st
        {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);
        QVERIFY(partsIn(m_dir.path()).isEmpty());
    }

    // On a file system that fills up, the join says so and an earlier output there stays whole.
    void aFullDiskIsSaidAndTheEarlierOutputKept()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QTemporaryDir mountPoint;
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=400k") != 0)
            QSKIP("a tmpfs cannot be mounted here");
        const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(mountPoint.path()).constData()); });
        const QString output = mountPoint.filePath(QStringLiteral("book.wav"));
        QVERIFY(QFile::copy(file(QStringLiteral("d.wav")), output)); // 130 kB of the 400
        const QByteArray before = md5Of(output);
        // Re-encoded to WAV, 5 s take 880 kB: more than is free.
        const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))}, output,
                                     {true, outputFormat("WAV")}),
                             m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Failed);
        QVERIFY2(e.outcome.message.contains(QLatin1String("disk is full")),
                 qPrintable(e.outcome.message + e.outcome.log));
        QCOMPARE(md5Of(output), before);
        QVERIFY(partsIn(mountPoint.path()).isEmpty());
    }

    // An output that is no plain file is refused, in words, before anything is read, and left as it was: the
    // rename of a joined file would have put a file in the place of a device, a pipe or a socket.
    void outputsThatAreNoFiles_data()
    {
        QTest::addColumn<QString>("kind"); // what the test makes at the output's name
        QTest::addColumn<QString>("said"); // the refusal says this
        QTest::newRow("a device") << "device"
                                  << "is a device, not a file";
        QTest::newRow("a named pipe") << "fifo"
                                      << "is a pipe, not a file";
        QTest::newRow("a socket") << "socket"
                                  << "is a socket, not a file";
        QTest::newRow("a folder") << "folder"
                                  << "is a folder, not a file";
        QTest::newRow("a link to a named pipe") << "link to fifo"
                                                << "which is a pipe, not a file";
        QTest::newRow("a link to the program's pipe under /proc") << "link to /proc"
                                                                  << "which is a pipe, not a file";
        QTest::newRow("a link to nothing") << "dangling link"
                                           << "which does not exist";
    }

    void outputsThatAreNoFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir work;
        const QString output = work.filePath(QStringLiteral("joined.mp3"));
        const QByteArray name = QFile::encodeName(output);
        int pipeEnds[2] = {-1, -1};
        QVERIFY(::pipe(pipeEnds) == 0);
        const auto closePipe = qScopeGuard([&] {
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        });
        const QString fifo = work.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto closeSocket = qScopeGuard([&] { ::close(listening); });
        if (kind == QLatin1String("device")) {
            // A twin of /dev/null: the real one is the system's.
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("a device node cannot be made here");
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(name.constData(), 0644) == 0);
        } else if (kind == QLatin1String("socket")) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(std::size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
            QVERIFY(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(output));
        } else if (kind == QLatin1String("link to fifo")) {
            QVERIFY(QFile::link(fifo, output));
        } else if (kind == QLatin1String("link to /proc")) {
            QVERIFY(QFile::link(QStringLiteral("/proc/self/fd/%1").arg(pipeEnds[1]), output));
        } else {
            QVERIFY(QFile::link(work.filePath(QStringLiteral("gone.mp3")), output));
        }
        const struct stat before = lstatOf(output);
        for (const bool reencode : {false, true}) {
            const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))},
                                         output, {reencode, outputFormat("MP3")}),
                                 m_dir.path());
            QVERIFY(e.ok);
            QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Refused);
            QVERIFY2(e.outcome.message.startsWith(output) && e.outcome.message.contains(said),
                     qPrintable(e.outcome.message));
            const struct stat after = lstatOf(output);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_ino, before.st_ino);
            QVERIFY(partsIn(work.path()).isEmpty());
        }
        QCOMPARE(lstatOf(fifo).st_mode & S_IFMT, S_IFIFO);
    }

    // An output that is a link to a file: the file is replaced, in its own folder, and the link stays.
    void aLinkedOutputKeepsItsLink()
    {
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("elsewhere/book.mp3"));
        writeAll(target, "the earlier join");
        const QString output = work.filePath(QStringLiteral("book.mp3"));
        QVERIFY(QFile::link(QStringLiteral("elsewhere/book.mp3"), output));
        const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))}, output,
                                     {false, outputFormat("MP3")}),
                             m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Joined);
        QCOMPARE(lstatOf(output).st_mode & S_IFMT, S_IFLNK);
        QCOMPARE(QFile::symLinkTarget(output), target);
        QVERIFY(qAbs(AudioFixtures::probe(target).duration - 5.0) < 0.1);
        QVERIFY(partsIn(work.filePath(QStringLiteral("elsewhere"))).isEmpty());
    }

    // The joined file in place of another user's file is still that user's, with its group and mode.
    void aReplacedFileKeepsItsOwner()
    {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QTemporaryDir work;
        const QString output = work.filePath(QStringLiteral("theirs.mp3"));
        writeAll(output, "the earlier join");
        const QByteArray name = QFile::encodeName(output);
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0 && ::chmod(name.constData(), 0640) == 0);
        const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))}, output,
                                     {true, outputFormat("MP3")}),
                             m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Joined);
        const struct stat after = lstatOf(output);
        QCOMPARE(after.st_uid, uid_t(65534));
        QCOMPARE(after.st_gid, gid_t(65534));
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QVERIFY(qAbs(AudioFixtures::probe(output).duration - 5.0) < 0.1);
    }

    // A file with another name (a hard link) or an access control list is written over in place, so that
    // every name shows the joined file and the list still applies.
    void aFileWhoseIdentityMattersIsWrittenInPlace_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<bool>("accessList");
        QTest::newRow("a hard link") << true << false;
        QTest::newRow("an access control list") << false << true;
    }

    void aFileWhoseIdentityMattersIsWrittenInPlace()
    {
        QFETCH(bool, hardLink);
        QFETCH(bool, accessList);
        QTemporaryDir work;
        const QString output = work.filePath(QStringLiteral("shared.mp3"));
        const QString other = work.filePath(QStringLiteral("other name.mp3"));
        writeAll(output, "the earlier join");
        const QByteArray name = QFile::encodeName(output);
        if (hardLink)
            QVERIFY(::link(name.constData(), QFile::encodeName(other).constData()) == 0);
        const QByteArray acl = ::accessList();
        if (accessList && ::setxattr(name.constData(), "system.posix_acl_access", acl.constData(),
                                     std::size_t(acl.size()), 0) != 0)
            QSKIP("this file system keeps no access control lists");
        const struct stat before = lstatOf(output);
        const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))}, output,
                                     {false, outputFormat("MP3")}),
                             m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Joined);
        const struct stat after = lstatOf(output);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QVERIFY(qAbs(AudioFixtures::probe(output).duration - 5.0) < 0.1);
        if (hardLink)
            QCOMPARE(md5Of(other), md5Of(output));
        if (accessList)
            QCOMPARE(accessListOf(output), acl);
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), hardLink ? 2 : 1);
    }

    // A name the folder takes is joined, however little room it leaves for the hidden file beside it; a
    // longer one is refused before anything is read.
    void longNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("241 bytes") << QString(237, QLatin1Char('x')) + QStringLiteral(".mp3") << true;
        QTest::newRow("255 bytes of two-byte letters")
            << QString(125, QChar(0xE9)) + QStringLiteral("x.mp3") << true;
        QTest::newRow("256 bytes") << QString(252, QLatin1Char('x')) + QStringLiteral(".mp3") << false;
    }

    void longNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QTemporaryDir work;
        const QString output = work.filePath(name);
        const Ended e = join(request({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))}, output,
                                     {true, outputFormat("MP3")}),
                             m_dir.path());
        if (taken) {
            QVERIFY2(e.outcome.kind == JoinOutcome::Kind::Joined,
                     qPrintable(e.outcome.message + e.outcome.log));
            QVERIFY(qAbs(AudioFixtures::probe(output).duration - 5.0) < 0.1);
        } else {
            QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Refused);
            QVERIFY2(e.outcome.message.contains(QLatin1String("is too long: it takes 256 bytes")),
                     qPrintable(e.outcome.message));
        }
        QVERIFY(partsIn(work.path()).isEmpty());
    }

    // A list that starts with FFmpeg's header and mixes formats is re-encoded whole.
    void aListWithTheHeaderAndMixedFilesJoinsWhole()
    {
        QTemporaryDir work;
        const QString list = work.filePath(QStringLiteral("list.txt"));
        writeAll(list, "ffconcat version 1.0\n# three kinds\nfile '" +
                           QFile::encodeName(file(QStringLiteral("a.mp3"))) + "'\nfile '" +
                           QFile::encodeName(file(QStringLiteral("c.ogg"))) + "'\nfile '" +
                           QFile::encodeName(file(QStringLiteral("d.wav"))) + "'\n");
        JoinRequest r = request({}, work.filePath(QStringLiteral("whole.mp3")), {true, outputFormat("MP3")});
        r.userList = list;
        r.script = ConcatList::parse(readAll(list));
        r.sources = r.script.files;
        const Ended e = join(r, m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Joined);
        const double duration = AudioFixtures::probe(r.output).duration;
        QVERIFY2(qAbs(duration - 6.0) < 0.15, qPrintable(QString::number(duration)));
    }

    // Whatever a list holds, the program's checks look at the files the real FFmpeg opens: the list's
    // sources, as the program reads them, are those files in that order, or the list is refused naming its
    // line.
    void listsAreReadAsFfmpegReadsThem_data()
    {
        QTest::addColumn<QString>("folder");     // of the list, under the fixtures' folder
        QTest::addColumn<QByteArray>("list");    // "@" stands for the fixtures' folder
        QTest::addColumn<int>("refusedLine");    // 0: read
        QTest::addColumn<QStringList>("opened"); // what FFmpeg opens, under the fixtures' folder
        const QString one = QStringLiteral("one.ogg");
        const QString two = QStringLiteral("two.ogg");
        QTest::newRow("relative and absolute names")
            << "" << QByteArray("file one.ogg\nfile '@/two.ogg'\n") << 0 << QStringList{one, two};
        QTest::newRow("quotes, escapes, blanks and comments")
            << "" << QByteArray("# mine\n\tfile  'it'\\''s.ogg' # first\nfile it\\'s.ogg\n") << 0
            << QStringList{QStringLiteral("it's.ogg"), QStringLiteral("it's.ogg")};
        QTest::newRow("a backslash at the end stays")
            << "" << QByteArray("file one.ogg\\\n") << 0 << QStringList{QStringLiteral("one.ogg\\")};
        QTest::newRow("a quote left open runs to the line's end")
            << "" << QByteArray("file 'one.ogg\r\nfile two.ogg") << 0 << QStringList{one, two};
        QTest::newRow("a carriage return alone ends a line")
            << "" << QByteArray("file one.ogg\rfile two.ogg\r") << 0 << QStringList{one, two};
        QTest::newRow("words after the name are not read")
            << "" << QByteArray("file one.ogg two.ogg\n") << 0 << QStringList{one};
        QTest::newRow("\"..\" after a link to a folder") << "" << QByteArray("file 'linked/../one.ogg'\n")
                                                         << 0 << QStringList{QStringLiteral("deep/one.ogg")};
        QTest::newRow("a colon after ./")
            << "" << QByteArray("file './x:two.ogg'\n") << 0 << QStringList{QStringLiteral("x:two.ogg")};
        QTest::newRow("a full path from a folder with # in its name")
            << "a#b" << QByteArray("file '@/one.ogg'\n") << 0 << QStringList{one};
        // FFmpeg ends the line at the NUL and reads a second file a person does not see.
        QTest::newRow("a NUL byte") << ""
                                    << QByteArray("file one.ogg \0file two.ogg\n",
                                                  sizeof "file one.ogg \0file two.ogg\n" - 1)
                                    << 1 << QStringList();
        QTest::newRow("not UTF-8") << "" << QByteArray("file one.ogg\nfile '\xff.ogg'\n") << 2
                                   << QStringList();
        QTest::newRow("a name FFmpeg takes for an address")
            << "" << QByteArray("file one.ogg\nfile 'x:two.ogg'\n") << 2 << QStringList();
        QTest::newRow("a relative name from a folder with # in its name")
            << "a#b" << QByteArray("file one.ogg\n") << 1 << QStringList();
        QTest::newRow("a directive in quotes") << "" << QByteArray("'file' one.ogg\n") << 1 << QStringList();
        QTest::newRow("lines counted as FFmpeg counts them")
            << "" << QByteArray("file one.ogg\r\n\rfiel two.ogg\n") << 3 << QStringList();
    }

    void listsAreReadAsFfmpegReadsThem()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, list);
        QFETCH(int, refusedLine);
        QFETCH(QStringList, opened);
        const QDir work(m_lists.path());
        const QString here = work.path();
        const QString listFile = QDir(work.filePath(folder)).filePath(QStringLiteral("list.txt"));
        writeAll(listFile, QByteArray(list).replace('@', QFile::encodeName(here)));
        const ConcatList::Script script = ConcatList::parse(readAll(listFile), listFile);
        QCOMPARE(script.errorLine, refusedLine);
        if (refusedLine != 0) {
            QVERIFY(!script.error.isEmpty());
            return;
        }
        const QStringList byFfmpeg = openedByFfmpeg(listFile);
        QCOMPARE(byFfmpeg.size(), opened.size());
        QCOMPARE(script.sources.size(), opened.size());
        for (qsizetype i = 0; i < opened.size(); ++i) {
            QVERIFY2(sameFile(byFfmpeg[i], work.filePath(opened[i])), qPrintable(byFfmpeg[i]));
            // The program reads a path cleaned of "." and "..", as FFmpeg's libraries are given it.
            const QString programReads = QFileInfo(script.sources[i]).absoluteFilePath();
            QVERIFY2(sameFile(programReads, byFfmpeg[i]), qPrintable(programReads));
        }
    }

    // A list that hides the output among its sources behind a NUL byte is refused before anything is written.
    void theOutputCannotHideInAList()
    {
        QTemporaryDir work;
        const QString output = work.filePath(QStringLiteral("joined.mp3"));
        QVERIFY(QFile::copy(file(QStringLiteral("b.mp3")), output));
        const QByteArray before = md5Of(output);
        const QString list = work.filePath(QStringLiteral("list.txt"));
        writeAll(list, "file '" + QFile::encodeName(file(QStringLiteral("a.mp3"))) + "' " +
                           QByteArray(1, '\0') + "file '" + QFile::encodeName(output) + "'\n");
        JoinRequest r = request({}, output, {false, outputFormat("MP3")});
        r.userList = list;
        r.script = ConcatList::parse(readAll(list), list);
        r.sources = r.script.sources;
        const Ended e = join(r, m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Refused);
        QVERIFY2(e.outcome.message.contains(QLatin1String("line 1: ")), qPrintable(e.outcome.message));
        QCOMPARE(md5Of(output), before);
        QVERIFY(partsIn(work.path()).isEmpty());
    }

    // A list whose directives only a copy can follow is copied as FFmpeg reads it, or refused by name.
    void listDirectives_data()
    {
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<JoinOutcome::Kind>("kind");
        QTest::addColumn<double>("duration");
        QTest::newRow("copied, cut as the list says") << false << JoinOutcome::Kind::Joined << 3.0;
        QTest::newRow("re-encoding is refused by name") << true << JoinOutcome::Kind::Refused << -1.0;
    }

    void listDirectives()
    {
        QFETCH(bool, reencode);
        QFETCH(JoinOutcome::Kind, kind);
        QFETCH(double, duration);
        QTemporaryDir work;
        const QString list = work.filePath(QStringLiteral("cut.txt"));
        // 2 s of a.mp3, then b.mp3 from 2 s on: 1 s of it.
        writeAll(list, "file '" + QFile::encodeName(file(QStringLiteral("a.mp3"))) + "'\nfile '" +
                           QFile::encodeName(file(QStringLiteral("b.mp3"))) + "'\ninpoint 2\n");
        JoinRequest r =
            request({}, work.filePath(QStringLiteral("cut.mp3")), {reencode, outputFormat("MP3")});
        r.userList = list;
        r.script = ConcatList::parse(readAll(list));
        r.sources = r.script.files;
        const Ended e = join(r, m_dir.path());
        QCOMPARE(e.outcome.kind, kind);
        if (duration > 0) {
            QVERIFY(qAbs(AudioFixtures::probe(r.output).duration - duration) < 0.15);
        } else {
            QVERIFY2(e.outcome.message.contains(QLatin1String("\"inpoint\" (line 3)")),
                     qPrintable(e.outcome.message));
            QVERIFY(!QFile::exists(r.output));
        }
    }

    // A copy of files whose decoding set-up differs is refused, naming what differs.
    void setUpDataThatDiffersIsRefusedForACopy_data()
    {
        QTest::addColumn<QStringList>("first"); // FFmpeg's codec arguments
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("differs");
        QTest::newRow("Vorbis of two qualities")
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"),
                           QStringLiteral("1")}
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"),
                           QStringLiteral("8")}
            << QStringLiteral("ogg") << QStringLiteral("OGG") << QStringLiteral("encoder set-up");
        QTest::newRow("FLAC of 16 and 24 bits")
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"),
                           QStringLiteral("s16")}
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"),
                           QStringLiteral("s32")}
            << QStringLiteral("flac") << QStringLiteral("OGG") << QStringLiteral("bits per sample (24, 16)");
        QTest::newRow("AAC-LC and HE-AAC")
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")}
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-profile:a"),
                           QStringLiteral("aac_he")}
            << QStringLiteral("m4a") << QStringLiteral("M4A") << QStringLiteral("profile");
    }

    void setUpDataThatDiffersIsRefusedForACopy()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, extension);
        QFETCH(QString, format);
        QFETCH(QString, differs);
        QTemporaryDir work;
        const QString one = work.filePath(QStringLiteral("one.") + extension);
        const QString two = work.filePath(QStringLiteral("two.") + extension);
        AudioFixtures::makeTone(one, 2.0, first, 44100, 2);
        AudioFixtures::makeTone(two, 2.0, second, 44100, 2);
        const Ended e =
            join(request({one, two}, work.filePath(QStringLiteral("joined")), {false, outputFormat(format)}),
                 m_dir.path());
        QCOMPARE(e.outcome.kind, JoinOutcome::Kind::Refused);
        QVERIFY2(e.outcome.message.contains(differs), qPrintable(e.outcome.message));
        QVERIFY(e.outcome.message.startsWith(QLatin1String("two.") + extension));
    }

    // The list of a window's join is a new file of its own: a link planted where a fixed name would be is
    // not followed.
    void aPlantedLinkIsNotWrittenThrough()
    {
        JoinHarness h;
        const QString victim = file(QStringLiteral("victim.txt"));
        writeAll(victim, "precious");
        QVERIFY(QFile::link(victim, h.data.filePath(QStringLiteral("temp.txt"))));
        for (int i = 0; i < 20; ++i)
            QFile::link(victim, h.data.filePath(QStringLiteral("join-%1.txt").arg(i)));
        JoinOutcome::Kind result{};
        QVERIFY(h.run({file(QStringLiteral("a.mp3")), file(QStringLiteral("b.mp3"))},
                      {false, outputFormat("MP3")}, file(QStringLiteral("planted")), &result));
        QCOMPARE(result, JoinOutcome::Kind::Joined);
        QCOMPARE(readAll(victim), QByteArray("precious"));
    }

    // Stopping a run must not harm the next: its kill, due later, is called off when the run ends.
    void aStoppedRunsKillSparesTheNextRun()
    {
        ProcessRunner runner;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")},
                     m_dir.path());
        QTRY_VERIFY(runner.isRunning());
        runner.stop(300);
        QVERIFY(finished.wait(5000));
        runner.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; echo done")},
                     m_dir.path());
        QVERIFY(finished.wait(5000));
        const QList<QVariant> second = finished.constLast();
        QVERIFY(second.at(1).toBool()); // a normal exit, not killed
        QCOMPARE(second.at(2).toInt(), 0);
        QVERIFY(runner.capturedOutput().contains("done"));
    }

    // The judgement of a finished run, apart from the process.
    void judgement_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("normalExit");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("said"); // empty: good
        const QString good = QStringLiteral("a.mp3");
        QTest::newRow("good") << good << true << 0 << QByteArray("size= 8kB time=00:00:02.00") << 2.0
                              << QString();
        QTest::newRow("length unknown") << good << true << 0 << QByteArray() << -1.0 << QString();
        QTest::newRow("within half a second and 1 %")
            << good << true << 0 << QByteArray() << 2.45 << QString();
        QTest::newRow("shorter") << good << true << 0 << QByteArray() << 3.0
                                 << QStringLiteral("shorter than the sources: 2.0 s of 3.0 s");
        QTest::newRow("longer") << good << true << 0 << QByteArray() << 1.0
                                << QStringLiteral("longer than the sources");
        QTest::newRow("exit status") << good << true << 1 << QByteArray() << 2.0
                                     << QStringLiteral("could not join");
        QTest::newRow("crashed") << good << false << 0 << QByteArray() << 2.0
                                 << QStringLiteral("stopped unexpectedly");
        QTest::newRow("quota") << good << true << 0
                               << QByteArray("[error] av_interleaved_write_frame(): Disk quota exceeded\n")
                               << 2.0 << QStringLiteral("disk is full");
        QTest::newRow("muxing") << good << true << 0
                                << QByteArray("[mp3 @ 0x5f] [error] Error muxing a packet\n") << 2.0
                                << QStringLiteral("could not write");
        // Adding a cover to a FLAC stream, FFmpeg leaves out one that FLAC cannot hold and ends with 0.
        QTest::newRow("FLAC cover too large")
            << good << true << 0
            << QByteArray("[flac @ 0x5f] [error] Picture block too big 17280071 >= 16777216\n") << 2.0
            << QStringLiteral("too large for a FLAC file");
        // FFmpeg ends a progress report with a carriage return, and the next message follows on the same
        // line.
        QTest::newRow("an error after a progress report")
            << good << true << 0
            << QByteArray("[info] size=  8kB time=00:00:01.04 bitrate=65.9kbits/s    \r"
                          "[concat @ 0x56] [error] Impossible to open 'file:/m/x.mp3'\n")
            << 2.0 << QStringLiteral("could not open one of the files");
        // Only what FFmpeg logs as an error fails a run: a warning that mentions a failure does not.
        QTest::newRow("a warning is no failure")
            << good << true << 0 << QByteArray("[mp3 @ 0x5f] [warning] Input/output error while probing\n")
            << 2.0 << QString();
        QTest::newRow("no file") << QStringLiteral("none.mp3") << true << 0 << QByteArray() << 2.0
                                 << QStringLiteral("cannot be read");
        QTest::newRow("no audio") << QStringLiteral("picture.png") << true << 0 << QByteArray() << 2.0
                                  << QStringLiteral("holds no audio");
    }

    void judgement()
    {
        QFETCH(QString, file);
        QFETCH(bool, normalExit);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, log);
        QFETCH(double, expected);
        QFETCH(QString, said);
        if (!QFile::exists(this->file(QStringLiteral("picture.png")))) {
            QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("color=c=red:s=16x16"), QStringLiteral("-frames:v"),
                                        QStringLiteral("1"), this->file(QStringLiteral("picture.png"))}),
                     0);
        }
        const OutputJudge::Verdict verdict =
            OutputJudge::judge({true, normalExit, exitCode, log, {}}, this->file(file), expected);
        QCOMPARE(verdict.good, said.isEmpty());
        QVERIFY2(verdict.summary.contains(said), qPrintable(verdict.summary));
    }
};

QTEST_GUILESS_MAIN(TestJoinSafety)
#include "tst_joinsafety.moc"
