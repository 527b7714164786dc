/*
 * Joins audio with one encoder and with several and checks that the number does not show: FLAC
 * output must match byte for byte, AAC output in length and smoothness. Where a test needs audio,
 * FFmpeg makes it in that test's own temporary folder, the join or a single stage of it runs on
 * it, and the result is decoded, probed or read back as bytes. A cancel, a failing encoder and an
 * oversized cover must each leave the output folder empty. The tests share no state, but within a
 * comparison the one-encoder output is made first, as the reference for the others.
 */
#include "ChildProcesses.h"
#include "FlacFrames.h"
#include "JoinedFileHarness.h"
#include "LibAv.h"
#include "OutputFormatByName.h"
#include "ParallelEncoding.h"
#include "PcmRelay.h"
#include "SpanAssembler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

using namespace JoinedFileHarness;

namespace {

// A continuous tone cut into seven sources at odd sample positions, so that neither a source's edge nor a
// span's lines up with anything.
constexpr int kParts = 7;
// Each entry is the sample where a part ends and the next begins, counted from the start of the
// tone; the last is also the tone's length. They must rise, and the last must stay under the 12
// seconds makeTone() generates: 529,200 samples at 44.1 kHz.
constexpr qint64 kCuts[kParts] = {61'291, 140'003, 199'999, 287'117, 350'021, 433'333, 520'001};

// The paths point into the folder given to makeTone(), so they hold only as long as the test keeps
// its QTemporaryDir. The parts are in playing order, and laid end to end they have the samples of
// `whole`.
struct Tone
{
    QStringList parts;
    QString whole;
    qint64 frames = kCuts[kParts - 1];
};

// `codecArgs` make the parts (and the whole) of the tone: e.g. 24-bit WAV.
Tone makeTone(const QDir& folder, int rate, int channels, const QStringList& codecArgs)
{
    Tone tone;
    tone.whole = folder.filePath(QStringLiteral("whole.wav"));
    // The generator runs longer than needed and atrim sets the exact length, which a duration in
    // seconds could not state for an odd count such as 520,001.
    const QString graph = QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=12,volume=4,"
                                         "atrim=end_sample=%2")
                              .arg(rate)
                              .arg(tone.frames);
    // FFmpeg applies options to the file named after them, so the channel count and codec must
    // stand between the input and the output path.
    const Run made =
        ffmpeg(QStringList{QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), graph, QStringLiteral("-ac"), QString::number(channels)} +
               codecArgs + QStringList{tone.whole});
    // QVERIFY returns from the function without a value, so it cannot be used in a helper that
    // returns a Tone. qFatal ends the whole run instead, as no comparison means anything without
    // the tone.
    if (!made.ok)
        qFatal("the tone cannot be made: %s", qPrintable(made.errors));
    qint64 from = 0;
    for (int i = 0; i < kParts; ++i) {
        const QString part = folder.filePath(QStringLiteral("part %1.wav").arg(i + 1));
        // The end sample of atrim is exclusive, so starting the next part at the same number
        // neither drops nor repeats a sample: the second part runs from 61,291 to 140,003 and
        // holds 78,712. asetpts restarts the timestamps at zero, as atrim keeps those of the whole
        // tone.
        const Run cut =
            ffmpeg(QStringList{QStringLiteral("-y"), QStringLiteral("-i"), tone.whole, QStringLiteral("-af"),
                               QStringLiteral("atrim=start_sample=%1:end_sample=%2,asetpts=N/SR/TB")
                                   .arg(from)
                                   .arg(kCuts[i])} +
                   codecArgs + QStringList{part});
        if (!cut.ok)
            qFatal("a part cannot be made: %s", qPrintable(cut.errors));
        tone.parts.append(part);
        from = kCuts[i];
    }
    return tone;
}

// A `jobs` of 0 leaves the number of encoders to ParallelEncoding::layout(), 1 keeps to a single
// encoder, and more asks for that many.
JoinOptions reencodeOptions(const QString& format, int jobs)
{
    JoinOptions options{true, outputFormat(format), true};
    options.jobs = jobs;
    return options;
}

// A file that cannot be opened gives the same empty array as an empty file. A caller comparing two
// results must first check that one of them has content, or two missing files would pass as equal.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The largest step between neighbouring samples of the first channel of `pcm` (16-bit, `channels`), within
// `window` samples of any of `lines` and elsewhere; the first and last windows of the file count for neither.
struct Steps
{
    int nearLines = 0;
    int elsewhere = 0;
};

// A click is a jump between two samples, so the largest step near the lines is measured against
// the largest the signal makes by itself. `pcm` is interleaved, and a recording of no more than
// two windows leaves both results at 0.
Steps stepsAround(const QByteArray& pcm, int channels, const QList<qint64>& lines, qint64 window)
{
    const qint64 count = pcm.size() / 2 / channels;
    // A frame takes 2 * channels bytes, so in stereo frame 100 starts at byte 400, and its first
    // two bytes are the first channel.
    const auto sample = [&](qint64 i) {
        return int(qFromLittleEndian<qint16>(pcm.constData() + 2 * channels * i));
    };
    Steps steps;
    for (qint64 i = window; i + 1 < count - window; ++i) {
        // Two 16-bit samples can lie 65,535 apart, which only the wider int holds. The step into a
        // line at frame L is the one with i = L - 1, well within the window.
        const int step = std::abs(sample(i + 1) - sample(i));
        const bool near = std::any_of(lines.begin(), lines.end(),
                                      [&](qint64 line) { return std::abs(i - line) <= window; });
        int& largest = near ? steps.nearLines : steps.elsewhere;
        largest = std::max(largest, step);
    }
    return steps;
}

} // namespace

// Qt Test calls each private slot as a test, and one ending in _data first, to fill the rows its
// namesake is run with. Q_OBJECT in a .cpp file needs the .moc included at the end.
class TestParallelJoin : public QObject
{
    Q_OBJECT

private slots:
    void flacIsBitExact_data();
    void flacIsBitExact();
    void spansJoinWithoutSeams_data();
    void spansJoinWithoutSeams();
    void layoutOfEachFormat_data();
    void layoutOfEachFormat();
    void encodersLeftToChoose();
    void renumberedFlacFrames();
    void longestOutputName();
    void cancelLeavesNothing();
    void failingSpanEncoderFailsTheJoin();
    void coverTooLargeForFlac();
    void assemblyTellsOfAFullDisk_data();
    void assemblyTellsOfAFullDisk();
};

// The rows vary sample rate, depth and channel count, since a FLAC frame depends on all three. The
// codec arguments go to the whole tone and to its parts alike.
void TestParallelJoin::flacIsBitExact_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QStringList>("codec");

    QTest::newRow("16-bit stereo") << 44100 << 2
                                   << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    QTest::newRow("24-bit mono at 96 kHz")
        << 96000 << 1 << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")};
    // Layouts FLAC holds only with a channel mask among its comments.
    QTest::newRow("5.1 at 48 kHz") << 48000 << 6
                                   << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    QTest::newRow("5.0") << 44100 << 5 << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
}

// Whatever the encoders, the joined FLAC is the file one encoder writes, byte for byte, and holds the tone
// as it was.
void TestParallelJoin::flacIsBitExact()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QStringList, codec);
    QTemporaryDir dir;
    const Tone tone = makeTone(QDir(dir.path()), rate, channels, codec);
    // Tags, a cover and chapters, which several encoders' stream gets in a pass of its own.
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    // A single frame of 64x64 is enough: the test asks whether the picture arrives, not what it
    // shows.
    QVERIFY(ffmpeg({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=red:s=64x64"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                    cover})
                .ok);

    QByteArray one;
    // One encoder has to come first, because its bytes are what the runs with 2 and 4 are compared
    // with.
    for (int jobs : {1, 2, 4}) {
        const QString output = dir.filePath(QStringLiteral("joined-%1.flac").arg(jobs));
        JoinOptions options = reencodeOptions(QStringLiteral("FLAC"), jobs);
        options.output.details.set(OutputDetails::Field::Title, QStringLiteral("The Tone"));
        options.output.cover = {CoverChoice::Kind::File, cover};
        const JoinOutcome outcome = join(tone.parts, output, options, dir.path());
        QCOMPARE(outcome.kind, JoinOutcome::Kind::Joined);
        // Without this check a join that quietly fell back to one encoder would match the
        // reference and prove nothing.
        QCOMPARE(outcome.encoders > 1, jobs > 1);
        if (jobs == 1) {
            one = fileBytes(output);
            // Equal files could equally lack the tag and the picture, so the reference itself is
            // checked for both.
            QVERIFY(one.contains("title=The Tone") && one.contains("\x89PNG"));
            // The map takes the audio alone. The cover counts as a video stream in the FLAC and is
            // absent from the WAV, so with it the hashes could not agree.
            const auto md5 = [](const QString& path) {
                return ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a"),
                               QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")})
                    .output;
            };
            QCOMPARE(md5(output), md5(tone.whole));
            continue;
        }
        // fileBytes() gives an empty array on failure, and two of those would compare equal.
        QVERIFY(!one.isEmpty());
        QVERIFY2(fileBytes(output) == one, qPrintable(QStringLiteral("--jobs %1 differs").arg(jobs)));
    }
}

// A bare AAC stream has no place for chapters, so its row turns that check off.
void TestParallelJoin::spansJoinWithoutSeams_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("chapters");

    QTest::newRow("M4A") << QStringLiteral("M4A") << QStringLiteral("m4a") << true;
    QTest::newRow("M4B") << QStringLiteral("M4B") << QStringLiteral("m4b") << true;
    QTest::newRow("AAC") << QStringLiteral("AAC") << QStringLiteral("aac") << false;
    QTest::newRow("FLAC") << QStringLiteral("FLAC") << QStringLiteral("flac") << true;
}

// Three encoders give what one gives: as many samples, no click where their spans meet, and the chapters
// where the sources start.
void TestParallelJoin::spansJoinWithoutSeams()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(bool, chapters);
    constexpr int kRate = 44100;
    QTemporaryDir dir;
    const Tone tone =
        makeTone(QDir(dir.path()), kRate, 2, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});

    const QString single = dir.filePath(QStringLiteral("one.") + extension);
    const QString spans = dir.filePath(QStringLiteral("three.") + extension);
    QCOMPARE(join(tone.parts, single, reencodeOptions(format, 1), dir.path()).kind,
             JoinOutcome::Kind::Joined);
    const JoinOutcome outcome = join(tone.parts, spans, reencodeOptions(format, 3), dir.path());
    QCOMPARE(outcome.kind, JoinOutcome::Kind::Joined);
    // Three encoders must really have run, or the two outputs would be the same kind of file and
    // no seam would be tested.
    QVERIFY2(outcome.encoders > 2, qPrintable(QString::number(outcome.encoders)));

    const QByteArray one = decode(single, kRate, 2);
    const QByteArray three = decode(spans, kRate, 2);
    QCOMPARE(three.size(), one.size());
    // A stereo 16-bit frame is 4 bytes. AAC codes blocks of 1024 samples, so the decoded length
    // may be rounded up: 508 blocks hold 520,192 samples, 191 more than the tone. The limit allows
    // for less than two blocks.
    QVERIFY(qAbs(three.size() / 4 - tone.frames) < 2048);

    // Where the spans meet, as the engine cuts them.
    const SpanLayout layout = ParallelEncoding::layout(outputFormat(format), QString(), 3, {});
    // The span length is asked of the engine's own function, so the lines follow if its rule
    // changes. The layout must be given the same format and number of jobs as the join above.
    const qint64 span = PcmRelay::spanFrames(layout, PcmFormat{kRate, 2, SampleKind::S16}, tone.frames);
    QList<qint64> lines;
    // The start and the end of the tone are no seams, so the lines begin at one span and stop
    // short of the last frame. A span of 200,000 frames, for instance, would give lines at 200,000
    // and 400,000.
    for (qint64 line = span; line < tone.frames; line += span)
        lines.append(line);
    // With fewer than two lines there would be fewer than three spans, and the third encoder would
    // have had nothing to do.
    QVERIFY(lines.size() >= 2);
    // The window is 441 frames, or 10 ms, on each side. The tone's period is 44.1 frames, so about
    // twenty periods fall around each line and its steepest step occurs there as well as
    // elsewhere. The factor 1.2 leaves room for coding noise.
    const Steps steps = stepsAround(three, 2, lines, kRate / 100);
    QVERIFY2(steps.nearLines <= steps.elsewhere * 1.2,
             qPrintable(QStringLiteral("%1 near the spans' edges, %2 elsewhere")
                            .arg(steps.nearLines)
                            .arg(steps.elsewhere)));

    if (!chapters)
        return;
    const QList<ChapterRead> read = chaptersOf(probe(spans));
    QCOMPARE(read.size(), kParts);
    // Chapter i + 1 must start where part i ended: the second at 61,291 / 44,100, about 1.390 s.
    // The tolerance of 1 ms is some 44 samples. The first chapter has no cut before it and is not
    // compared.
    for (int i = 1; i < kParts; ++i)
        QVERIFY2(qAbs(read[i].start - double(kCuts[i - 1]) / kRate) < 0.001,
                 qPrintable(QStringLiteral("chapter %1 at %2 s").arg(i + 1).arg(read[i].start)));
}

// `jobs` of 0 means left to choose, and `processors` stands in for the machine's count, so the
// rows give the same answer everywhere.
void TestParallelJoin::layoutOfEachFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("muxer");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("lanes"); // 0: one encoder

    // Left to choose, AAC takes one encoder per processor, FLAC only on four or more (on fewer, it
    // encodes as fast as the sources decode); --jobs splits both anywhere.
    const auto row = [](const char* name, const char* format, const char* muxer, int jobs, int processors,
                        int lanes) {
        QTest::newRow(name) << QString::fromLatin1(format) << QString::fromLatin1(muxer) << jobs << processors
                            << lanes;
    };
    row("M4A left to choose, 2 processors", "M4A", "ipod", 0, 2, 2);
    row("M4A left to choose, 1 processor", "M4A", "ipod", 0, 1, 0);
    row("AAC --jobs 3", "AAC", "adts", 3, 2, 3);
    // One job asked for is one encoder, however many processors there are.
    row("M4B --jobs 1", "M4B", "ipod", 1, 8, 0);
    row("FLAC left to choose, 2 processors", "FLAC", "flac", 0, 2, 0);
    row("FLAC left to choose, 3 processors", "FLAC", "flac", 0, 3, 0);
    row("FLAC left to choose, 4 processors", "FLAC", "flac", 0, 4, 4);
    row("FLAC left to choose, 16 processors", "FLAC", "flac", 0, 16, 16);
    // An explicit number passes over the threshold of four processors that holds when FLAC is left
    // to choose.
    row("FLAC --jobs 2, 2 processors", "FLAC", "flac", 2, 2, 2);
    // The muxer decides as well as the format: the same FLAC put into Ogg is not split, even with
    // four jobs asked for.
    row("FLAC into Ogg", "FLAC", "ogg", 4, 4, 0);
    // MP3 and Opus stay with one encoder, whether jobs are asked for or left to choose.
    row("MP3 --jobs 4", "MP3", "mp3", 4, 4, 0);
    row("OPUS left to choose", "OPUS", "opus", 0, 8, 0);
}

void TestParallelJoin::layoutOfEachFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, muxer);
    QFETCH(int, jobs);
    QFETCH(int, processors);
    QFETCH(int, lanes);
    const SpanLayout layout = ParallelEncoding::layout(outputFormat(format), muxer, jobs, {}, processors);
    // The job count of a layout that is not parallel is not looked at; it is folded into the 0 of
    // the table.
    QCOMPARE(layout.isParallel() ? layout.jobs : 0, lanes);
}

// Left to choose on this machine, as the layout says (above).
void TestParallelJoin::encodersLeftToChoose()
{
    QTemporaryDir dir;
    const Tone tone =
        makeTone(QDir(dir.path()), 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    const JoinOutcome flac = join(tone.parts, dir.filePath(QStringLiteral("auto.flac")),
                                  reencodeOptions(QStringLiteral("FLAC"), 0), dir.path());
    QCOMPARE(flac.kind, JoinOutcome::Kind::Joined);
    // The expected value follows the machine. With two processors FLAC must use one encoder while
    // the M4A below uses several; with four or more both must split.
    QCOMPARE(flac.encoders > 1, QThread::idealThreadCount() >= ParallelEncoding::kFlacProcessors);
    const JoinOutcome m4a = join(tone.parts, dir.filePath(QStringLiteral("auto.m4a")),
                                 reencodeOptions(QStringLiteral("M4A"), 0), dir.path());
    QCOMPARE(m4a.kind, JoinOutcome::Kind::Joined);
    QCOMPARE(m4a.encoders > 1, QThread::idealThreadCount() > 1);
}

// A frame keeps its samples under any number, with both of its CRCs right.
void TestParallelJoin::renumberedFlacFrames()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.flac"));
    // Exactly one block: the file's frame is what follows its metadata.
    const Run made =
        ffmpeg({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("anoisesrc=sample_rate=44100:duration=1,atrim=end_sample=4608"),
                QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-frame_size"),
                QStringLiteral("4608"), path});
    QVERIFY2(made.ok, qPrintable(made.errors));
    QByteArray file = fileBytes(path);
    // The file opens with the four bytes "fLaC", then come metadata blocks. Each has a 4-byte
    // header: the top bit of the first byte marks the last block, the other three bytes are the
    // length, highest first. A STREAMINFO of 34 bytes moves `at` from 4 to 42. The casts to quint8
    // keep bytes from 0x80 up from turning negative where char is signed.
    qsizetype at = 4;
    for (bool last = false; !last && at + 4 <= file.size();) {
        last = quint8(file[at]) & 0x80;
        at += 4 + ((quint8(file[at + 1]) << 16) | (quint8(file[at + 2]) << 8) | quint8(file[at + 3]));
    }
    const QByteArray frame = file.mid(at);
    QCOMPARE(FlacFrames::frameNumber(frame), 0);
    // FFmpeg's own frame, and every shorter run of it, against the CRC-16 worked out a bit at a time.
    QCOMPARE(FlacFrames::crc16(frame.constData(), frame.size()), quint16(0));
    // No bytes must leave the CRC at its starting value of 0. The lengths 7, 8 and 9 lie around a
    // multiple of eight and 63 just below one, where code that takes several bytes at a time would
    // get its remainder wrong.
    for (qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(8), qsizetype(9),
                             qsizetype(63), frame.size() - 3}) {
        quint16 bitwise = 0;
        for (qsizetype i = 0; i < length; ++i) {
            // The byte enters at the top of the register and leaves bit by bit, each set bit
            // folding in the polynomial. A first byte of 0x01 gives 0x0100, is 0x8000 after seven
            // shifts, and the eighth turns it into 0x8005.
            bitwise = quint16(bitwise ^ (quint8(frame[i]) << 8));
            for (int bit = 0; bit < 8; ++bit)
                bitwise = quint16((bitwise & 0x8000) ? (bitwise << 1) ^ 0x8005 : bitwise << 1);
        }
        QCOMPARE(FlacFrames::crc16(frame.constData(), length), bitwise);
    }
    // Decoded before the loop, which overwrites this very file.
    const QByteArray samples = decode(path, 44100, 1);

    // FLAC writes the frame number in one to six bytes, in the manner of UTF-8, and these values
    // sit where the length changes: 127 takes one byte and 128 two, 2047 two and 2048 three, 65535
    // three and 65536 four, 1 << 21 is the first of five and 1 << 26 the first of six. The last is
    // the largest 31-bit number. The frame grows accordingly, so everything after the number
    // moves.
    for (quint32 number : {127u, 128u, 2047u, 2048u, 65535u, 65536u, 1u << 21, 1u << 26, 0x7FFFFFFFu}) {
        const QByteArray renumbered = FlacFrames::renumbered(frame, number);
        QCOMPARE(FlacFrames::frameNumber(renumbered), qint64(number));
        // A CRC-16 taken over the frame with its own CRC gives 0.
        QCOMPARE(FlacFrames::crc16(renumbered.constData(), renumbered.size()), quint16(0));
        QFile rewritten(path);
        QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rewritten.write(file.left(at) + renumbered);
        // Closing writes out what QFile still buffers; FFmpeg would otherwise read a short file.
        rewritten.close();
        QCOMPARE(decode(path, 44100, 1), samples);
    }
    QByteArray damaged = frame;
    // Byte 4 is the frame number, so the flipped bit turns 0 into 1, a well-formed number that the
    // header's CRC no longer matches. Such a frame must be refused, since new CRCs would pass the
    // damage off as sound.
    damaged[4] = char(damaged[4] ^ 0x01);
    QVERIFY(FlacFrames::renumbered(damaged, 1).isEmpty());
}

// The lanes' files beside an output whose name takes all a name may hold.
void TestParallelJoin::longestOutputName()
{
    QTemporaryDir dir;
    const Tone tone =
        makeTone(QDir(dir.path()), 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    // A folder apart from the sources, so that its listing shows just what the join left there.
    QDir out(dir.filePath(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    // 250 letters and ".flac" make 255 bytes, the usual limit for a file name. A temporary file
    // named by lengthening the output's name could not be created.
    const QString output = out.filePath(QString(250, QLatin1Char('n')) + QStringLiteral(".flac"));
    const JoinOutcome outcome =
        join(tone.parts, output, reencodeOptions(QStringLiteral("FLAC"), 2), dir.path());
    QVERIFY2(outcome.kind == JoinOutcome::Kind::Joined, qPrintable(outcome.message));
    QVERIFY(outcome.encoders == 2);
    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(output).fileName()});
}

// A cancel stops every encoder and leaves no span behind.
void TestParallelJoin::cancelLeavesNothing()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("long.wav"));
    // Used twice, this gives eight minutes of audio, so that the encoders are still busy when the
    // cancel comes.
    QVERIFY(ffmpeg({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("anoisesrc=sample_rate=48000:duration=240"), QStringLiteral("-ac"),
                    QStringLiteral("2"), source})
                .ok);
    QDir out(dir.filePath(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));

    JoinRequest request;
    request.sources = {source, source};
    request.output = out.filePath(QStringLiteral("joined.m4a"));
    request.options = reencodeOptions(QStringLiteral("M4A"), 3);
    request.listFolder = dir.path();
    JoinRun run(QCoreApplication::applicationDirPath());
    // The spy has to listen before the start, or an early end would go unseen.
    QSignalSpy finished(&run, &JoinRun::finished);
    run.start(request);
    // Until every encoder is at work.
    QTRY_VERIFY_WITH_TIMEOUT(childProcesses().size() >= 3, 60000);
    run.cancel();
    // The wait counts only signals that arrive after it begins, so finished() has to come through
    // the event loop and not from within cancel().
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.constFirst().constFirst().value<JoinOutcome>().kind, JoinOutcome::Kind::Cancelled);
    // By the time finished() is sent the encoders must be gone, not merely told to stop.
    QVERIFY(childProcesses().isEmpty());
    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden), QStringList());
}

// An encoder that fails fails the join in its own words, and its spans go.
void TestParallelJoin::failingSpanEncoderFailsTheJoin()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(makeSource(source, 8, 440, {}, 44100).ok);
    QDir out(dir.filePath(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));

    // The engine is driven directly here, as this allows encoder arguments of the test's own
    // choosing.
    PcmJoin::Encoder encoder;
    encoder.program = FfmpegCommand::locateFfmpeg(QString());
    encoder.outputPath = out.filePath(QStringLiteral("joined.flac"));
    // The raw input options must describe the PcmFormat passed to start(): 16-bit, 44.1 kHz,
    // stereo. -nostdin stops FFmpeg from reading key presses, while the audio itself comes through
    // pipe:0. The log level has to let errors through, since the message is searched for the
    // codec's name.
    encoder.spans = ParallelEncoding::layout(
        outputFormat(QStringLiteral("FLAC")), QStringLiteral("flac"), 2,
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("level+warning"),
         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
         QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-i"),
         QStringLiteral("pipe:0"), QStringLiteral("-c:a"), QStringLiteral("no_such_encoder")});
    PcmJoin engine;
    QSignalSpy finished(&engine, &PcmJoin::finished);
    // Each source is announced with its length in frames: 8 seconds at 44.1 kHz, or 352,800.
    QVERIFY(engine.start(
        encoder, PcmFormat{44100, 2, SampleKind::S16},
        {{source, QStringLiteral("tone.wav"), 8 * 44100}, {source, QStringLiteral("tone.wav"), 8 * 44100}}));
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.constFirst().at(0).value<PcmJoin::Outcome>(), PcmJoin::Outcome::Failed);
    const QString message = finished.constFirst().at(1).toString();
    QVERIFY2(message.contains(QLatin1String("no_such_encoder")), qPrintable(message));
    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(childProcesses().isEmpty());
}

// FLAC holds a picture of less than 16 MB. One encoder's FFmpeg fails on a larger one, and the pass that adds
// the cover to several encoders' stream would leave it out and end well: both fail the join in the same
// words, leaving nothing.
void TestParallelJoin::coverTooLargeForFlac()
{
    QTemporaryDir dir;
    const Tone tone =
        makeTone(QDir(dir.path()), 44100, 2, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    // Noise does not compress: about 17.3 MB of PNG.
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    // A frame of 2400 x 2400 pixels at 3 bytes each takes 17,280,000 bytes from the endless
    // device, and -frames:v 1 stops after it.
    const Run made = ffmpeg(
        {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
         QStringLiteral("rgb24"), QStringLiteral("-s"), QStringLiteral("2400x2400"), QStringLiteral("-i"),
         QStringLiteral("/dev/urandom"), QStringLiteral("-frames:v"), QStringLiteral("1"), cover});
    QVERIFY2(made.ok, qPrintable(made.errors));
    // The limit is 16,777,216 bytes. If the PNG came out smaller, the joins below would have no
    // reason to fail.
    QVERIFY2(QFileInfo(cover).size() > (qint64(16) << 20),
             qPrintable(QString::number(QFileInfo(cover).size())));
    QDir out(dir.filePath(QStringLiteral("out")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    // Both runs use the same output name, which works because the first must leave nothing behind.
    for (int jobs : {1, 3}) {
        JoinOptions options = reencodeOptions(QStringLiteral("FLAC"), jobs);
        options.output.cover = {CoverChoice::Kind::File, cover};
        const JoinOutcome outcome =
            join(tone.parts, out.filePath(QStringLiteral("joined.flac")), options, dir.path());
        QCOMPARE(outcome.kind, JoinOutcome::Kind::Failed);
        QVERIFY2(outcome.message.contains(QLatin1String("too large for a FLAC file")),
                 qPrintable(outcome.message));
        QCOMPARE(out.entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// Supplies a main() with a QCoreApplication, which the event loop and applicationDirPath() need,
// and no display. It relies on the class declaration alone, so tests may be defined below it.
QTEST_GUILESS_MAIN(TestParallelJoin)
void TestParallelJoin::assemblyTellsOfAFullDisk_data()
{
    // The codec travels as an int, a type Qt Test can store in a column without registration, and
    // is turned back into a SpanCodec when the job is filled.
    QTest::addColumn<int>("codec");
    QTest::addColumn<QStringList>("encoder");
    QTest::addColumn<QString>("muxer");

    QTest::newRow("FLAC") << int(SpanCodec::Flac)
                          << QStringList{QStringLiteral("-c:a"), QStringLiteral("flac"),
                                         QStringLiteral("-frame_size"), QStringLiteral("4608")}
                          << QString();
    QTest::newRow("M4A") << int(SpanCodec::Aac) << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")}
                         << QStringLiteral("mp4");
}

// A lane joined into a file on a disk with room for it, and into /dev/full, where every write fails as on a
// full disk: the second says so, in the words the join gives a full disk.
void TestParallelJoin::assemblyTellsOfAFullDisk()
{
    QFETCH(int, codec);
    QFETCH(QStringList, encoder);
    QFETCH(QString, muxer);
    QTemporaryDir dir;
    const QString lane = dir.filePath(QStringLiteral("lane.nut"));
    // Must agree with the 3 seconds FFmpeg generates below: 132,300 frames.
    constexpr qint64 kFrames = 3 * 44100;
    const Run made = ffmpeg(QStringList{QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=3")} +
                            encoder + QStringList{QStringLiteral("-f"), QStringLiteral("nut"), lane});
    QVERIFY2(made.ok, qPrintable(made.errors));
    const LibAv* av = LibAv::get();
    // assemble() takes a reference, so the pointer has to be checked before it is dereferenced.
    QVERIFY(av);

    SpanAssembler::Job job;
    job.codec = SpanCodec(codec);
    job.lanes = {lane};
    // One lane with one span over the whole tone leaves nothing to interleave, so the outcome
    // turns on the writing.
    job.spans = {{0, 0, 0, 0, kFrames}};
    job.totalFrames = kFrames;
    job.sampleRate = 44100;
    job.md5 = QByteArray(16, '\0');
    job.muxer = muxer;
    const std::atomic<bool> notCancelled{false};

    // The run with room comes first to show that the job itself is valid. After it only the output
    // path changes, so the second failure can be put down to the disk.
    job.output = dir.filePath(QStringLiteral("joined"));
    const SpanAssembler::Outcome written = SpanAssembler::assemble(*av, job, notCancelled);
    QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
    QVERIFY(!written.diskFull);

    job.output = QStringLiteral("/dev/full");
    const SpanAssembler::Outcome full = SpanAssembler::assemble(*av, job, notCancelled);
    QVERIFY(!full.error.isEmpty());
    // The error text alone would be set by other failures too; the flag is what sets a full disk
    // apart.
    QVERIFY2(full.diskFull, qPrintable(full.error));
}

#include "tst_paralleljoin.moc"
