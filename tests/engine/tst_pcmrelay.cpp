/*
 * Runs PcmJoin from end to end with real child processes: FFmpeg makes and decodes the source
 * tones, and shell stubs take the encoder's place. Each join goes through join(), which starts an
 * engine, waits in the event loop for its finished signal and copies the result into an Ending
 * that outlives the engine. The tests then check that result, and where it matters the files and
 * run counts the stub left. The tones are made once in initTestCase() and shared by the tests,
 * while cleanup() runs after each test row and fails it if a child process remains.
 */
#include "AudioFixtures.h"
#include "ChildProcess.h"
#include "ChildProcesses.h"
#include "FfmpegStub.h"
#include "PcmFormat.h"
#include "PcmJoin.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Lets a QVariant carry the outcome, which join() reads back from the signal arguments the spy
// recorded.
Q_DECLARE_METATYPE(PcmJoin::Outcome)

namespace {

QString describe(const QList<pid_t>& pids)
{
    QStringList words;
    for (pid_t pid : pids)
        words.append(QString::number(pid));
    return words.join(QLatin1Char(' '));
}

// A source as FFmpeg decodes it, to raw s16 in its own channels.
QByteArray decoded(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                  QStringLiteral("s16le"), QStringLiteral("-")});
    // Waiting also drains FFmpeg's output into QProcess's buffer, so output larger than the pipe
    // does not stall it. A program that fails to start, or runs past 60 s, gives false here.
    // Without this reference there is nothing to compare with, so the whole run is aborted.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        qFatal("cannot decode %s", qPrintable(path));
    return ffmpeg.readAllStandardOutput();
}

// Mono samples on both channels of stereo.
QByteArray onBothChannels(const QByteArray& mono)
{
    QByteArray stereo;
    stereo.reserve(mono.size() * 2);
    // One step is one 2-byte sample, so bytes A B C D become A B A B C D C D. The i + 1 bound
    // leaves out an odd last byte instead of reading past the end.
    for (qsizetype i = 0; i + 1 < mono.size(); i += 2) {
        stereo.append(mono.constData() + i, 2);
        stereo.append(mono.constData() + i, 2);
    }
    return stereo;
}

// What is kept of a join once its engine, a local of join(), is gone. It is filled only when
// join() returns true.
struct Ending
{
    PcmJoin::Outcome outcome = PcmJoin::Outcome::Ok;
    QString message;
    QByteArray encoderLog;
    // The output frame at which each source begins, in source order.
    QList<qint64> starts;
    qint64 frames = 0;

    QString describe() const { return message + QStringLiteral("\n") + QString::fromUtf8(encoderLog); }
};

} // namespace

class TestPcmRelay final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everySampleReachesTheEncoderInOrder();
    void encoderEndingEarlyFailsTheJoin_data();
    void encoderEndingEarlyFailsTheJoin();
    void encoderThatCannotStart_data();
    void encoderThatCannotStart();
    void sourceThatCannotBeDecodedEndsTheEncoder_data();
    void sourceThatCannotBeDecodedEndsTheEncoder();

private:
    // Runs a join of `sources` (the two tones when empty) to stereo s16 into `output` with `program`, to its
    // end (bounded).
    bool join(const QString& program, const QString& output, Ending* ending, QStringList sources = {});

    // Holds sources, stubs and outputs for the whole run, and is deleted with its contents when
    // the test object goes.
    QTemporaryDir m_dir;
    // The order matters: the stereo tone is first and the mono one second, and
    // everySampleReachesTheEncoderInOrder() widens only the second.
    QStringList m_sources;
    // Has the tones' own sample rate, so the samples pass through without resampling and can be
    // compared byte for byte.
    const PcmFormat m_format{44100, 2, SampleKind::S16};
};

void TestPcmRelay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(QStringLiteral("/usr/bin/ffmpeg")).isExecutable());
    // 3.5 MB of samples in all: far more than the encoder's pipe holds, so an encoder that reads only the
    // start of it ends while the relay still has samples to write.
    m_sources = {m_dir.filePath(QStringLiteral("one.wav")), m_dir.filePath(QStringLiteral("two.wav"))};
    // Ten seconds at 44100 Hz are 441000 frames, or 1764000 bytes as stereo s16. The mono tone
    // below grows to the same size once it is on both channels.
    AudioFixtures::makeTone(m_sources[0], 10.0, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, 44100,
                            2);
    AudioFixtures::makeTone(m_sources[1], 10.0, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, 44100,
                            1);
    // Starting from no children means that whatever cleanup() finds later was left by a test.
    QVERIFY(childProcesses().isEmpty());
}

void TestPcmRelay::cleanup()
{
    // No encoder is left running or unreaped, whatever the join's end.
    const QList<pid_t> children = childProcesses();
    // The list was taken before the killing, so the check below still fails for what was found.
    for (pid_t pid : children)
        ChildProcess::killAndReap(pid); // so that one failure does not spill into the next test
    QVERIFY2(children.isEmpty(), qPrintable(describe(children)));
}

// False means that the join did not end properly: it was refused at the start, ran out of time,
// signalled more than once or still runs. A join that ends in failure gives true, with the failure
// in the outcome.
bool TestPcmRelay::join(const QString& program, const QString& output, Ending* ending, QStringList sources)
{
    PcmJoin engine;
    QSignalSpy finished(&engine, &PcmJoin::finished);
    if (sources.isEmpty())
        sources = m_sources;
    QList<PcmJoin::Source> joined;
    for (const QString& path : std::as_const(sources))
        joined.append({path, QFileInfo(path).fileName(), 441000});
    if (!engine.start({program, {output}, output}, m_format, joined))
        return false;
    // wait() counts only signals that arrive while it runs, so this relies on finished being
    // emitted from the event loop after start() has returned, even for an encoder that cannot
    // start.
    if (!finished.wait(120000))
        return false;
    if (finished.size() != 1 || engine.isRunning())
        return false;
    ending->outcome = finished.constFirst().at(0).value<PcmJoin::Outcome>();
    ending->message = finished.constFirst().at(1).toString();
    ending->encoderLog = finished.constFirst().at(2).toByteArray();
    ending->starts = engine.sourceStarts();
    ending->frames = engine.totalFrames();
    return true;
}

void TestPcmRelay::everySampleReachesTheEncoderInOrder()
{
    // An encoder that keeps exactly what it reads: the sources' samples, one after the other, the mono one
    // on both channels.
    const QString folder = m_dir.filePath(QStringLiteral("keeper"));
    QVERIFY(QDir().mkpath(folder));
    // cat ends only at the end of its input, so this join can succeed only if the relay closes the
    // pipe after the last sample.
    FfmpegStub::install(folder, "cat > \"$out\"\n");
    const QString output = m_dir.filePath(QStringLiteral("kept.raw"));
    Ending ending;
    QVERIFY2(join(QDir(folder).filePath(QStringLiteral("ffmpeg")), output, &ending), "the join did not end");
    QVERIFY2(ending.outcome == PcmJoin::Outcome::Ok, qPrintable(ending.describe()));
    const QByteArray kept = TestFiles::readAll(output);
    const QByteArray first = decoded(m_sources[0]);
    const QByteArray second = onBothChannels(decoded(m_sources[1]));
    // With the sizes equal, the prefix and suffix checks below cover every byte, with no gap or
    // overlap between the sources.
    QCOMPARE(kept.size(), first.size() + second.size());
    QVERIFY2(kept.startsWith(first), "the first source is not what the encoder read first");
    QVERIFY2(kept.endsWith(second), "the second source is not what the encoder read last");
    // 1764000 bytes at 4 bytes a frame put the second source's start at frame 441000.
    const qint64 firstFrames = first.size() / m_format.frameBytes();
    QCOMPARE(ending.starts, (QList<qint64>{0, firstFrames}));
    QCOMPARE(ending.frames, qint64(kept.size() / m_format.frameBytes()));
}

void TestPcmRelay::encoderEndingEarlyFailsTheJoin_data()
{
    // The stub reads 64 KiB of its input and ends; $out is its output file.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("named");     // what the message says
    QTest::addColumn<QString>("notNamed");  // what it leaves out
    QTest::addColumn<QByteArray>("logged"); // what the encoder log holds
    const QByteArray read("head -c 65536 > /dev/null\n");
    QTest::newRow("exit 0, nothing written")
        << read + "exit 0\n"
        << QStringLiteral("FFmpeg wrote nothing") << QString() << QByteArray();
    // Neither a good exit code nor a written file is enough: the encoder left most of the audio
    // unread.
    QTest::newRow("exit 0, some output written")
        << read + "echo some > \"$out\"\nexit 0\n"
        << QStringLiteral("stopped before the end of the audio") << QString() << QByteArray();
    // The level tag is dropped from the message but stays in the log.
    QTest::newRow("exit 1 after an error line")
        << read + "echo '[error] something broke' >&2\nexit 1\n"
        << QStringLiteral("something broke") << QStringLiteral("[error]")
        << QByteArray("[error] something broke");
    // The first error line gives the message, without the codec's name and address in front of it;
    // the later line still has to be in the log.
    QTest::newRow("exit 1 after an error line of a codec")
        << read +
               "echo 'Stream mapping: ok' >&2\necho '[libmp3lame @ 0x55d1c2] [error] something broke' >&2\n"
               "echo '[error] a later error' >&2\nexit 1\n"
        << QStringLiteral("something broke") << QStringLiteral("0x55d1c2") << QByteArray("a later error");
    // An error line decides the message even when the exit code is 0 and output was written.
    QTest::newRow("exit 0 after an error line")
        << read + "echo some > \"$out\"\necho '[fatal] something broke' >&2\nexit 0\n"
        << QStringLiteral("something broke") << QString() << QByteArray("[fatal] something broke");
    QTest::newRow("exit 1 saying nothing") << read + "exit 1\n"
                                           << QStringLiteral("exit code 1") << QString() << QByteArray();
    // $$ is the shell's own process ID, so the stub dies by a signal and has no exit code to
    // report.
    QTest::newRow("killed") << read + "kill -KILL $$\n"
                            << QStringLiteral("signal 9") << QString() << QByteArray();
    // printf adds no newline, so the last line has to be picked up when the stream ends.
    QTest::newRow("error line without a newline")
        << read + "printf '[error] something broke' >&2\nexit 1\n"
        << QStringLiteral("something broke") << QString() << QByteArray("something broke");
}

void TestPcmRelay::encoderEndingEarlyFailsTheJoin()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, named);
    QFETCH(QString, notNamed);
    QFETCH(QByteArray, logged);
    const QString folder = m_dir.filePath(QStringLiteral("early"));
    QVERIFY(QDir().mkpath(folder));
    // The rows share this folder, and the run count checked at the end must be of this row alone.
    FfmpegStub::remove(folder);
    FfmpegStub::install(folder, body);
    const QString output = m_dir.filePath(QStringLiteral("early.out"));
    // A file left by an earlier row must not pass for this row's output.
    QFile::remove(output);
    Ending ending;
    QVERIFY2(join(QDir(folder).filePath(QStringLiteral("ffmpeg")), output, &ending), "the join did not end");
    QCOMPARE(ending.outcome, PcmJoin::Outcome::Failed);
    QVERIFY2(ending.message.contains(named), qPrintable(ending.describe()));
    // Every string contains the empty one, so a row with nothing to leave out has to skip this
    // check.
    if (!notNamed.isEmpty())
        QVERIFY2(!ending.message.contains(notNamed), qPrintable(ending.message));
    QVERIFY2(ending.encoderLog.contains(logged), ending.encoderLog.constData());
    QVERIFY(ending.starts.isEmpty());
    // The encoder was started once and not tried again after failing.
    QCOMPARE(FfmpegStub::runs(folder), 1);
}

void TestPcmRelay::encoderThatCannotStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("named"); // what the message says
    QTest::newRow("no such file") << QStringLiteral("missing") << QStringList{QStringLiteral("not found")};
    QTest::newRow("not executable") << QStringLiteral("plain") << QStringList{QStringLiteral("not found")};
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringList{QStringLiteral("not found")};
    // Executable, but exec fails: the relay's own start reports it, naming the program.
    QTest::newRow("its interpreter is missing")
        << QStringLiteral("interpreter")
        << QStringList{QStringLiteral("cannot be started"), QStringLiteral("No such file or directory"),
                       QStringLiteral("/broken/ffmpeg")};
}

void TestPcmRelay::encoderThatCannotStart()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, named);
    // The last kind gets a folder called broken, since its row expects /broken/ffmpeg in the
    // message. For "missing" no branch below applies, so nothing exists at the path.
    const QString program =
        m_dir.filePath(kind == QLatin1String("interpreter") ? QStringLiteral("broken/ffmpeg")
                                                            : kind + QStringLiteral("/ffmpeg"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(program));
    } else if (kind == QLatin1String("plain")) {
        TestFiles::writeAll(program, "#!/bin/sh\ncat > /dev/null\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
    } else if (kind == QLatin1String("interpreter")) {
        TestFiles::writeAll(program, "#!/no/such/interpreter\ncat > /dev/null\n");
        // The execute bit gets the script past a check for an executable file; the kernel then
        // fails exec because the interpreter is absent, which is why the error is "No such file or
        // directory" for a script that exists.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString output = m_dir.filePath(QStringLiteral("unstarted.out"));
    Ending ending;
    // join() gives false when start() refuses, so even a program that cannot run has to be
    // reported through finished.
    QVERIFY2(join(program, output, &ending), "the join did not end");
    QCOMPARE(ending.outcome, PcmJoin::Outcome::Failed);
    for (const QString& words : std::as_const(named))
        QVERIFY2(ending.message.contains(words), qPrintable(ending.message));
    QVERIFY(!QFile::exists(output));
}

void TestPcmRelay::sourceThatCannotBeDecodedEndsTheEncoder_data()
{
    // The second stub uses exec so that sleep replaces the shell: killing that one process ends
    // it, with no child left holding the pipe.
    QTest::addColumn<QByteArray>("body");
    // Still reading when the join fails: it must be stopped rather than left waiting for the rest.
    QTest::newRow("an encoder that reads everything") << QByteArray("cat > /dev/null\n");
    // Reading nothing: the relay waits for room in a full pipe when the failure comes.
    QTest::newRow("an encoder that reads nothing") << QByteArray("exec sleep 120\n");
}

void TestPcmRelay::sourceThatCannotBeDecodedEndsTheEncoder()
{
    QFETCH(QByteArray, body);
    const QString folder = m_dir.filePath(QStringLiteral("waiting"));
    QVERIFY(QDir().mkpath(folder));
    FfmpegStub::install(folder, body);
    const QString broken = m_dir.filePath(QStringLiteral("broken.wav"));
    // A run of the letter x has no WAV header, so the file exists and can be read but not decoded.
    TestFiles::writeAll(broken, QByteArray(4096, 'x'));
    Ending ending;
    QVERIFY2(join(QDir(folder).filePath(QStringLiteral("ffmpeg")),
                  m_dir.filePath(QStringLiteral("waiting.out")), &ending, {m_sources[0], broken}),
             "the join did not end");
    QCOMPARE(ending.outcome, PcmJoin::Outcome::Failed);
    QVERIFY2(ending.message.contains(QLatin1String("broken.wav cannot be decoded")),
             qPrintable(ending.message));
}

// Gives the test a QCoreApplication, whose event loop the waiting in join() needs, without
// requiring a display.
QTEST_GUILESS_MAIN(TestPcmRelay)
#include "tst_pcmrelay.moc"
