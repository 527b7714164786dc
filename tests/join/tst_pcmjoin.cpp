/*
 * Checks that audio sources of mixed form are decoded, brought to one rate, channel count and
 * sample kind, and encoded as a single output. One table test checks the choice of that form from
 * facts alone; the others make sources with FFmpeg, run a join, and compare the output with what
 * FFmpeg decodes of the same sources. Later tests damage sources, break the encoder or stop a
 * running join, and then look at messages, processes and threads. Data flows from makeOnce() or
 * make() through join() to probe() and decode(). The fixture object holds one temporary folder and
 * several caches keyed by path or codec, so a file read through a cache must not change
 * afterwards.
 */
#include "ChildProcesses.h"
#include "LeasedFile.h"
#include "OutputFormatByName.h"
#include "OutputFormats.h"
#include "PcmFormat.h"
#include "PcmJoin.h"
#include "PcmJoinHarness.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <unistd.h>

using namespace PcmJoinHarness;

// Qt Test keeps table values in QVariant, so SampleKind must be a metatype before outputPcm_data()
// can declare a column of it and QFETCH can read it back.
Q_DECLARE_METATYPE(SampleKind)

namespace {

// "codec/rate/channels/bits/sampleformat", as reading a file would tell; bits 0 for a lossy codec.
AudioFacts facts(const QString& text)
{
    // QStringList::value() gives an empty string past the end, and toInt() makes 0 of that, so a
    // shortened text yields zeros rather than an index error. "mp3/8000/1/0/fltp" becomes codec
    // mp3, 8000 Hz, 1 channel, 0 bits, fltp.
    const QStringList parts = text.split(QLatin1Char('/'));
    AudioFacts result;
    // The facts have to describe a readable file with audio and a duration above zero; the texts
    // in the table say nothing about these three, so they are the same for each row.
    result.readable = true;
    result.hasAudio = true;
    result.durationSeconds = 1.0;
    result.codec = parts.value(0);
    result.sampleRate = parts.value(1).toInt();
    result.channels = parts.value(2).toInt();
    result.bitsPerSample = parts.value(3).toInt();
    // A text with only four parts counts as s16.
    result.sampleFormat = parts.value(4, QStringLiteral("s16"));
    return result;
}

// Linux lists one folder per thread of the process under /proc/self/task, the calling thread
// included. The dot entries have to be left out, or the count would be two too high.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A child that has ended but has not been waited for still has its folder in /proc, so this turns
// false only once the process has been reaped as well. The cancel test relies on that stricter
// meaning.
bool processExists(pid_t pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Gives 32 lower-case hex digits, the same form FFmpeg's md5 muxer prints after "MD5=", so the two
// can be compared as text.
QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The longest run of samples quieter than `threshold` within [from, to).
qsizetype longestQuiet(const QList<qint16>& samples, qsizetype from, qsizetype to, int threshold)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    // Both ends are clamped to the list, so a window around a join may reach past either end; an
    // empty range gives 0.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, samples.size()); ++i) {
        // One sample at or above the threshold ends the run. With threshold 200, the samples 50,
        // -199, 200, 10 give runs of 1, 2, 0, 1 and a result of 2. The sample is widened to int
        // before abs(), so -32768 does not overflow.
        run = std::abs(samples[i]) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Where a FLAC file's first frame starts: after "fLaC" and the metadata blocks, the last of which is marked.
qsizetype flacFramesStart(const QByteArray& bytes)
{
    // Skips the four marker bytes without checking them: the caller must pass the bytes of a FLAC
    // file.
    qsizetype at = 4;
    // Four more bytes are needed for a block header. Input that ends early stops the loop, and a
    // block length that runs past the end can make the result larger than the file.
    while (at + 4 <= bytes.size()) {
        const auto header = quint8(bytes[at]);
        // The length is 24 bits, high byte first, and does not count the header itself. The casts
        // to quint8 keep bytes of 0x80 and above from turning negative. Bytes 00 00 22 give 34, so
        // a first block of that length moves the position from 4 to 42.
        const qsizetype length = qsizetype(quint8(bytes[at + 1])) << 16 |
                                 qsizetype(quint8(bytes[at + 2])) << 8 | qsizetype(quint8(bytes[at + 3]));
        // The position moves on before the flag is tested, because the block marked as last still
        // has to be skipped: the frames begin after it.
        at += 4 + length;
        if (header & 0x80)
            break;
    }
    return at;
}

// `from` and `to` count frames, `step` is the number of interleaved channels and `offset` the
// channel looked at. With step 2 and offset 1, frame 1000 is read at index 2001. `to` is clamped
// to the list, `from` is not and must be zero or more; an empty range gives 0.
int peak(const QList<qint16>& samples, qsizetype from, qsizetype to, qsizetype step, qsizetype offset)
{
    int result = 0;
    for (qsizetype i = from * step + offset; i < std::min(to * step, samples.size()); i += step)
        result = std::max(result, std::abs(int(samples[i])));
    return result;
}

} // namespace

// Qt Test runs the private slots of a single object, one after another, and calls a slot named
// like a test with "_data" added to fill that test's table. Because the object lives through the
// whole run, files and cached results made for one row are there for later rows and tests, and a
// name used twice in the folder means the same file.
class TestPcmJoin final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void outputPcm_data();
    void outputPcm();

    void mixedSourcesTakeTheHighestRateAndChannels_data();
    void mixedSourcesTakeTheHighestRateAndChannels();
    void everyFormatIsWrittenWhateverTheName_data();
    void everyFormatIsWrittenWhateverTheName();
    // Shares the table of formats. The real recordings come out at 48 kHz in every format, so that
    // test leaves the table's rate column unread.
    void realRecordingsInEveryFormat_data() { everyFormatIsWrittenWhateverTheName_data(); }
    void realRecordingsInEveryFormat();
    void losslessJoinsAreBitExact_data();
    void losslessJoinsAreBitExact();
    void partsOfOneToneJoinWithoutGapsOrClicks_data();
    void partsOfOneToneJoinWithoutGapsOrClicks();
    void vbrMp3WithoutHeaderGivesTheRightDuration();
    void progressCountsTheRealSamples();
    void aFileWhoseFormChangesIsConvertedThroughout();

    void chainedOggIsDecodedLinkAfterLink_data();
    void chainedOggIsDecodedLinkAfterLink();
    void damagedSourceIsCarriedThrough_data();
    void damagedSourceIsCarriedThrough();
    void undecodableSourceStopsTheJoin_data();
    void undecodableSourceStopsTheJoin();
    void cutShortFilesJoinWithWhatTheyHold_data();
    void cutShortFilesJoinWithWhatTheyHold();
    void failingEncoderIsReported();
    void missingFfmpegIsReported();
    void cancelEndsEveryProcess_data();
    void cancelEndsEveryProcess();
    // Both stop tests run the same two rows, one ending by cancel() and one by destroying the
    // object.
    void aStopDoesNotWaitForTheLibraries_data() { cancelEndsEveryProcess_data(); }
    void aStopDoesNotWaitForTheLibraries();

private:
    // The quotes, spaces, dollar sign, backticks and percent sign end up in the path of each file
    // made here, so a path that went through a shell or a careless format string would break the
    // tests. QTemporaryDir replaces the X's and removes the folder when the object is destroyed.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/pcm join 'q' $x `y` %z &-XXXXXX")};
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Sources that several rows share are made once and read once: what FFmpeg says of each (its stream,
    // its decoded length, a decoding) is kept by path, and by how it was decoded. Only for files that no test
    // changes once made.
    QHash<QString, Stream> m_probes;
    // Samples per channel at the file's own rate, by path; framesAt() does the conversion to
    // another rate and is not cached.
    QHash<QString, qint64> m_frames;
    // Keyed by path, raw format and options together, since the same file decoded at another rate
    // or sample size gives other bytes.
    QHash<QString, QByteArray> m_decodings;
    // Keyed by codec and extension, not by path: these are bytes to be copied and damaged, while
    // the files that the damaged copies go to have names of their own.
    QHash<QString, QByteArray> m_pristine;

    QString makeOnce(const QString& name, const QString& lavfi, const QStringList& options);
    Stream probeOnce(const QString& file);
    // How many samples per channel a full decode of the file gives.
    qint64 framesOnce(const QString& file);
    // That many, carried to `rate` as a resampler would.
    qint64 framesAt(const QString& file, int rate);
    QByteArray decodeOnce(const QString& file, const QString& rawFormat, const QStringList& options = {});
    // The bytes of a 20 s noise file made with `codec` under the extension, before any damage.
    QByteArray pristine(const QString& codec, const QString& extension);
    // Three seconds of a tone in FLAC, made once, to surround a damaged source.
    QString goodTone()
    {
        return makeOnce(QStringLiteral("good.flac"), QStringLiteral("sine=frequency=440:duration=3"),
                        {QStringLiteral("-c:a"), QStringLiteral("flac")});
    }
};

// The file on disk is itself the mark that the work was done. A name must therefore stand for one
// recipe: a second call with the same name and other options gives back the first file unchanged.
QString TestPcmJoin::makeOnce(const QString& name, const QString& lavfi, const QStringList& options)
{
    const QString file = path(name);
    if (!QFileInfo::exists(file))
        make(file, lavfi, options);
    return file;
}

// The first answer is kept for the rest of the run. A file rewritten after this call would still
// be described as it was, which is why tests that rewrite their files call probe() directly.
Stream TestPcmJoin::probeOnce(const QString& file)
{
    if (!m_probes.contains(file))
        m_probes.insert(file, probe(file));
    return m_probes.value(file);
}

qint64 TestPcmJoin::framesOnce(const QString& file)
{
    if (!m_frames.contains(file)) {
        // Decoded samples come interleaved, so the channel count is needed to turn them into
        // frames; taking it from probeOnce() also fills that cache for framesAt().
        m_frames.insert(file, decodedFrames(file, probeOnce(file).channels));
    }
    return m_frames.value(file);
}

qint64 TestPcmJoin::framesAt(const QString& file, int rate)
{
    // Working in double keeps the division from dropping the fraction before llround() rounds.
    // 16000 frames at 8000 Hz become 88200 at 44100 Hz. Each source is rounded on its own, so sums
    // of these may be a sample or so off per source, which the tests allow for.
    return std::llround(double(framesOnce(file)) * rate / probeOnce(file).sampleRate);
}

QByteArray TestPcmJoin::decodeOnce(const QString& file, const QString& rawFormat, const QStringList& options)
{
    // The options are joined into the key in the order given, so the same options in another order
    // are decoded again.
    const QString key = QStringList{file, rawFormat, options.join(QLatin1Char(' '))}.join(QLatin1Char('|'));
    if (!m_decodings.contains(key))
        m_decodings.insert(key, decode(file, rawFormat, options));
    return m_decodings.value(key);
}

QByteArray TestPcmJoin::pristine(const QString& codec, const QString& extension)
{
    const QString key = codec + QLatin1Char('.') + extension;
    // The file is read back once and its bytes stay in memory. Callers get a QByteArray by value,
    // so scrambling or truncating theirs leaves the cached bytes as they were.
    if (!m_pristine.contains(key)) {
        const QString file = path(QStringLiteral("pristine ") + key);
        // A still picture needs its own recipe: one frame, and the image muxer named outright,
        // because the file may carry an audio extension such as mp3 that would otherwise choose
        // the muxer. The noise has a fixed seed, so its audio is the same from run to run.
        if (codec == QLatin1String("png"))
            make(file, QStringLiteral("testsrc=duration=1"),
                 {QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
                  QStringLiteral("png"), QStringLiteral("-f"), QStringLiteral("image2")});
        else
            make(file, QStringLiteral("anoisesrc=duration=20:seed=3"),
                 {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), codec});
        m_pristine.insert(key, TestFiles::readAll(file));
    }
    return m_pristine.value(key);
}

void TestPcmJoin::initTestCase()
{
    // Every path in the tests lies in this folder, and nearly every source is made by FFmpeg. Qt
    // Test runs none of the other tests when this function fails, so a missing program shows as
    // one clear failure instead of dozens.
    QVERIFY(m_dir.isValid());
    QVERIFY2(!ffmpeg().isEmpty(), "the tests need FFmpeg");
}

void TestPcmJoin::outputPcm_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<SampleKind>("kind");

    // The facts below are named once and combined in the rows. The lossy ones have 0 bits although
    // they decode to float (fltp), which is what lets the rows tell "lossy" from a source that
    // really holds float samples.
    const QString mp3Mono8k = QStringLiteral("mp3/8000/1/0/fltp");
    const QString mp3Stereo = QStringLiteral("mp3/44100/2/0/fltp");
    const QString flac16 = QStringLiteral("flac/44100/2/16/s16");
    const QString flac24 = QStringLiteral("flac/48000/2/24/s32");
    const QString float96k = QStringLiteral("pcm_f32le/96000/2/32/flt");
    const QString int32 = QStringLiteral("pcm_s32le/44100/2/32/s32");
    const QString six = QStringLiteral("ac3/48000/6/0/fltp");
    const QString eight = QStringLiteral("flac/48000/8/16/s16");
    const QString rate88k = QStringLiteral("flac/88200/2/24/s32");
    const QString rate22k = QStringLiteral("pcm_s16le/22050/1/16/s16");
    const QString rate7k = QStringLiteral("pcm_u8/7000/1/8/u8");

    // Rate and channel count both come from the second source here. The next row swaps the two and
    // expects the same, so nothing may depend on which source is first.
    QTest::newRow("mono 8 kHz then stereo 44.1 kHz to MP3")
        << QStringList{mp3Mono8k, mp3Stereo} << "MP3" << 44100 << 2 << SampleKind::F32;
    QTest::newRow("the order does not matter")
        << QStringList{mp3Stereo, mp3Mono8k} << "MP3" << 44100 << 2 << SampleKind::F32;
    // MP3 goes no higher than 48 kHz, so higher rates come down to that.
    QTest::newRow("96 kHz to MP3 is 48 kHz")
        << QStringList{float96k} << "MP3" << 48000 << 2 << SampleKind::F32;
    // 88.2 kHz is expected to become 48 kHz and not its exact half, 44.1 kHz: the nearest rate the
    // format has is taken, even though the ratio is less simple. The M4A row shows the same source
    // left alone where the format has the rate.
    QTest::newRow("88.2 kHz to MP3 is 48 kHz")
        << QStringList{rate88k} << "MP3" << 48000 << 2 << SampleKind::F32;
    QTest::newRow("88.2 kHz to M4A stays") << QStringList{rate88k} << "M4A" << 88200 << 2 << SampleKind::F32;
    QTest::newRow("88.2 kHz to AC3 is 48 kHz")
        << QStringList{rate88k} << "AC3" << 48000 << 2 << SampleKind::F32;
    // AC-3 starts at 32 kHz, so a low rate is raised to the lowest one on offer. The same source
    // stays at 22.05 kHz for MP2, which has that rate, while 8 kHz rises to 16 kHz there.
    QTest::newRow("22.05 kHz to AC3 rises to 32 kHz")
        << QStringList{rate22k} << "AC3" << 32000 << 1 << SampleKind::F32;
    QTest::newRow("22.05 kHz to EAC3 rises to 32 kHz")
        << QStringList{rate22k} << "EAC3" << 32000 << 1 << SampleKind::F32;
    QTest::newRow("8 kHz to MP2 rises to 16 kHz")
        << QStringList{mp3Mono8k} << "MP2" << 16000 << 1 << SampleKind::F32;
    QTest::newRow("22.05 kHz to MP2 stays") << QStringList{rate22k} << "MP2" << 22050 << 1 << SampleKind::F32;
    QTest::newRow("96 kHz to WMA is 48 kHz")
        << QStringList{float96k} << "WMA" << 48000 << 2 << SampleKind::F32;
    QTest::newRow("22.05 kHz to WMA stays") << QStringList{rate22k} << "WMA" << 22050 << 1 << SampleKind::F32;
    // Opus output is 48 kHz whether the source lies below or above that; the channel count still
    // follows the source, so the 8 kHz mono file stays mono in WebM.
    QTest::newRow("Opus is 48 kHz") << QStringList{mp3Stereo} << "OPUS" << 48000 << 2 << SampleKind::F32;
    QTest::newRow("WebM is 48 kHz") << QStringList{mp3Mono8k} << "WEBM" << 48000 << 1 << SampleKind::F32;
    // 7 kHz is not a usual rate, and Vorbis takes it as it is: a rate is to change only where the
    // format demands it.
    QTest::newRow("OGG keeps 7 kHz") << QStringList{rate7k} << "OGG" << 7000 << 1 << SampleKind::F32;
    // The rate comes from the float source. Float counts as the widest source here, but FLAC holds
    // integers only, so the result is 24-bit.
    QTest::newRow("FLAC keeps 96 kHz")
        << QStringList{float96k, flac16} << "FLAC" << 96000 << 2 << SampleKind::S24;

    QTest::newRow("16-bit FLAC to FLAC") << QStringList{flac16} << "FLAC" << 44100 << 2 << SampleKind::S16;
    // Rate and sample size are each the highest among the sources: 48000 Hz and 24 bits both come
    // from the second one, and 16-bit samples fit into 24 bits without loss.
    QTest::newRow("16-bit and 24-bit FLAC to FLAC")
        << QStringList{flac16, flac24} << "FLAC" << 48000 << 2 << SampleKind::S24;
    QTest::newRow("24-bit FLAC to WAV") << QStringList{flac24} << "WAV" << 48000 << 2 << SampleKind::S24;
    QTest::newRow("24-bit FLAC to AIFF")
        << QStringList{flac24, mp3Stereo} << "AIFF" << 48000 << 2 << SampleKind::S24;
    QTest::newRow("24-bit FLAC to WV") << QStringList{flac24} << "WV" << 48000 << 2 << SampleKind::S24;
    // Both sources decode to float, yet 16-bit is expected: their 0 bits mark them as lossy. If
    // the sample format alone decided, each MP3 joined to WAV would be written as 32-bit float.
    QTest::newRow("lossy sources count as 16-bit")
        << QStringList{mp3Stereo, mp3Mono8k} << "WAV" << 44100 << 2 << SampleKind::S16;
    // 8-bit samples are widened, since 16-bit is the smallest kind expected anywhere in this
    // table.
    QTest::newRow("8-bit PCM makes 16-bit") << QStringList{rate7k} << "WAV" << 7000 << 1 << SampleKind::S16;
    // One float source is enough to make the whole output float where the format can hold it, as
    // WAV, AIFF and WavPack can.
    QTest::newRow("float to WAV") << QStringList{flac16, float96k} << "WAV" << 96000 << 2 << SampleKind::F32;
    QTest::newRow("float to AIFF") << QStringList{float96k} << "AIFF" << 96000 << 2 << SampleKind::F32;
    QTest::newRow("float to WV") << QStringList{float96k, flac24} << "WV" << 96000 << 2 << SampleKind::F32;
    QTest::newRow("float to FLAC is 24-bit")
        << QStringList{float96k} << "FLAC" << 96000 << 2 << SampleKind::S24;
    // The two values come from different sources: 32 bits from the first, 48000 Hz from the
    // second.
    QTest::newRow("32-bit to WAV") << QStringList{int32, flac24} << "WAV" << 48000 << 2 << SampleKind::S32;
    QTest::newRow("32-bit to FLAC is 24-bit")
        << QStringList{int32} << "FLAC" << 44100 << 2 << SampleKind::S24;
    QTest::newRow("lossy to FLAC is 16-bit") << QStringList{six} << "FLAC" << 48000 << 6 << SampleKind::S16;

    // Both sources are mono, so the output is not widened to stereo; the rate is still the higher
    // of 22050 and 8000.
    QTest::newRow("mono only stays mono")
        << QStringList{rate22k, mp3Mono8k} << "WAV" << 22050 << 1 << SampleKind::S16;
    // Six channels are more than MP3 holds, so they are mixed down to two. AC-3 keeps all six, and
    // for E-AC-3 eight become six.
    QTest::newRow("5.1 to MP3 is stereo")
        << QStringList{six, mp3Mono8k} << "MP3" << 48000 << 2 << SampleKind::F32;
    QTest::newRow("5.1 to WMA is stereo") << QStringList{six} << "WMA" << 48000 << 2 << SampleKind::F32;
    QTest::newRow("5.1 to AC3 stays")
        << QStringList{mp3Stereo, six} << "AC3" << 48000 << 6 << SampleKind::F32;
    QTest::newRow("7.1 to EAC3 is 5.1") << QStringList{eight} << "EAC3" << 48000 << 6 << SampleKind::F32;
    // Channels come from the first source and sample size from the second: 8 channels at 24 bits,
    // though neither source has both.
    QTest::newRow("7.1 to FLAC stays")
        << QStringList{eight, flac24} << "FLAC" << 48000 << 8 << SampleKind::S24;
    QTest::newRow("7.1 to OPUS stays") << QStringList{eight} << "OPUS" << 48000 << 8 << SampleKind::F32;
}

void TestPcmJoin::outputPcm()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(SampleKind, kind);
    QList<AudioFacts> list;
    // The order of the sources is kept, since some rows differ in nothing else.
    for (const QString& source : sources)
        list.append(facts(source));
    const PcmFormat pcm = chooseOutputPcm(list, outputFormat(format));
    QCOMPARE(pcm.sampleRate, rate);
    QCOMPARE(pcm.channels, channels);
    QCOMPARE(pcm.kind, kind);
    // Whatever was chosen, the format's encoder takes it.
    const OutputFormat* encoder = OutputFormats::find(format);
    // The encoder is looked up a second time by name and must exist before it is asked. holds()
    // then ties the table to the encoder: a row edited to a sample kind the format cannot take
    // fails here even if chooseOutputPcm() agrees with the row.
    QVERIFY(encoder);
    QVERIFY(encoder->holds(pcm.kind));
}

// 0 stands for a lossless output, where no frame padding may change the length and just the
// rounding of resampled sources is allowed for.
void TestPcmJoin::mixedSourcesTakeTheHighestRateAndChannels_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("frameSamples"); // the codec's frame: how far a lossy output's length may be off

    QTest::newRow("MP3") << "MP3"
                         << "mp3" << 1152;
    QTest::newRow("M4A") << "M4A"
                         << "aac" << 1024;
    QTest::newRow("FLAC") << "FLAC"
                          << "flac" << 0;
}

void TestPcmJoin::mixedSourcesTakeTheHighestRateAndChannels()
{
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(int, frameSamples);

    // A name no shell and no FFmpeg option parser would leave alone.
    const QStringList sources{makeOnce(QStringLiteral("-a 'b' \"c\" $d `e` %f &g.mp3"),
                                       QStringLiteral("sine=frequency=440:sample_rate=8000:duration=2"),
                                       {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}),
                              makeOnce(QStringLiteral("two.ogg"),
                                       QStringLiteral("sine=frequency=660:sample_rate=44100:duration=1.5"),
                                       {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                        QStringLiteral("libvorbis")}),
                              makeOnce(QStringLiteral("three.wav"),
                                       QStringLiteral("anoisesrc=sample_rate=44100:duration=1:amplitude=0.3"),
                                       {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                        QStringLiteral("pcm_s16le")}),
                              makeOnce(QStringLiteral("four.flac"),
                                       QStringLiteral("sine=frequency=880:sample_rate=44100:duration=1.2"),
                                       {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                        QStringLiteral("flac")})};
    // The sources so far differ in codec, rate and channels: the first is mono at 8 kHz, the other
    // three are stereo at 44.1 kHz. The output is therefore expected at 44100 Hz in stereo, with
    // the first source converted in both respects.
    const QString output = path(QStringLiteral("mixed output.") + format.toLower());
    const JoinRun run = join(sources, format, output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));

    const Stream stream = probe(output);
    QCOMPARE(stream.codec, codec);
    QCOMPARE(stream.sampleRate, 44100);
    QCOMPARE(stream.channels, 2);

    // Each source gives its own decoded length, carried to the output's rate.
    QList<qint64> expectedStarts;
    qint64 expected = 0;
    for (const QString& source : sources) {
        // The start is noted before the source's own length is added, so the first is 0 and each
        // later one is the sum of those before it.
        expectedStarts.append(expected);
        expected += framesAt(source, 44100);
    }
    const QList<qint16> joined = samples16(decode(output, QStringLiteral("s16le")));
    // Two interleaved channels, so half the number of samples is the number of frames.
    const qint64 decoded = joined.size() / 2;
    // For four sources this is 1152 + 8 = 1160 samples with MP3, 1032 with AAC and 8 with FLAC. A
    // source lost or joined twice would be off by tens of thousands.
    const qint64 slack = frameSamples + 2 * sources.size(); // and a sample of rounding per resampled source
    QVERIFY2(std::abs(decoded - expected) <= slack,
             qPrintable(QStringLiteral("%1 vs %2").arg(decoded).arg(expected)));
    // Compares the duration the container states with the samples that are really in it, so a
    // header written from an estimate would show here although the decoded length is right.
    QVERIFY2(std::abs(stream.duration - double(decoded) / 44100) < 0.1,
             qPrintable(
                 QStringLiteral("container %1 s, decoded %2 s").arg(stream.duration).arg(decoded / 44100.0)));
    // The size is checked first because the loop indexes both lists. The tolerance of 2 * i lets
    // rounding add up: the first source must start at exactly 0, the fourth may be 6 samples off.
    QCOMPARE(run.starts.size(), sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i)
        QVERIFY2(std::abs(run.starts[i] - expectedStarts[i]) <= 2 * i, qPrintable(QString::number(i)));

    // The mono source fills both channels at its own level, not 3 dB lower.
    const QList<qint16> source = samples16(
        decodeOnce(sources[0], QStringLiteral("s16le"), {QStringLiteral("-ar"), QStringLiteral("44100")}));
    // The decoding is mono, so the step is 1. It was carried to 44.1 kHz by FFmpeg, which keeps
    // the comparison with the joined output at one rate.
    const int sourcePeak = peak(source, 0, source.size(), 1, 0);
    const qint64 firstEnd =
        run.starts[1] - frameSamples; // clear of the next source, wherever the codec smears
    for (int channel = 0; channel < 2; ++channel) {
        // The first frameSamples frames are left out because a lossy codec may still be starting
        // up there. A mix at 3 dB lower would leave about 71 % of the peak, far outside the 10 %
        // allowed.
        const int joinedPeak = peak(joined, frameSamples, firstEnd, 2, channel);
        QVERIFY2(
            std::abs(joinedPeak - sourcePeak) <= sourcePeak / 10,
            qPrintable(QStringLiteral("channel %1: %2 vs %3").arg(channel).arg(joinedPeak).arg(sourcePeak)));
    }
}

// The rate column is 48000 for the two Opus rows and 44100, the higher of the sources' rates, for
// the others. The last column is how far the decoded length may be off: 0 for the lossless
// formats, a codec frame or two for the lossy ones. AAC is given twice what M4A gets, since a raw
// stream has no edit list to hide the encoder's priming.
void TestPcmJoin::everyFormatIsWrittenWhateverTheName_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("frameSamples");

    QTest::newRow("MP3") << "MP3"
                         << "mp3" << 44100 << 1152;
    QTest::newRow("WAV") << "WAV"
                         << "pcm_s16le" << 44100 << 0;
    QTest::newRow("M4A") << "M4A"
                         << "aac" << 44100 << 1024;
    QTest::newRow("WMA") << "WMA"
                         << "wmav2" << 44100 << 2048;
    QTest::newRow("FLAC") << "FLAC"
                          << "flac" << 44100 << 0;
    QTest::newRow("WEBM") << "WEBM"
                          << "opus" << 48000 << 960;
    QTest::newRow("AIFF") << "AIFF"
                          << "pcm_s16be" << 44100 << 0;
    QTest::newRow("AAC") << "AAC"
                         << "aac" << 44100 << 2048;
    QTest::newRow("OGG") << "OGG"
                         << "vorbis" << 44100 << 2048;
    QTest::newRow("OPUS") << "OPUS"
                          << "opus" << 48000 << 960;
    QTest::newRow("AC3") << "AC3"
                         << "ac3" << 44100 << 1536;
    QTest::newRow("EAC3") << "EAC3"
                          << "eac3" << 44100 << 1536;
    QTest::newRow("MP2") << "MP2"
                         << "mp2" << 44100 << 1152;
    QTest::newRow("WV") << "WV"
                        << "wavpack" << 44100 << 0;
}

void TestPcmJoin::everyFormatIsWrittenWhateverTheName()
{
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(int, rate);
    QFETCH(int, frameSamples);

    const QStringList sources{makeOnce(QStringLiteral("every a.wav"),
                                       QStringLiteral("sine=frequency=440:sample_rate=22050:duration=1.3"),
                                       {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}),
                              makeOnce(QStringLiteral("every b.ogg"),
                                       QStringLiteral("sine=frequency=550:sample_rate=44100:duration=0.9"),
                                       {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                        QStringLiteral("libvorbis")})};
    // A hidden temporary name with another extension: the format alone decides what is written.
    const QString output = path(QStringLiteral(".every-") + format + QStringLiteral(".part.mp3"));
    const JoinRun run = join(sources, format, output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    const Stream stream = probe(output);
    QCOMPARE(stream.codec, codec);
    QCOMPARE(stream.sampleRate, rate);
    QCOMPARE(stream.channels, 2);
    // Each source is carried to the row's rate before adding. With 1.3 s and 0.9 s of tone that is
    // about 97020 frames at 44.1 kHz and 105600 at 48 kHz.
    qint64 expected = 0;
    for (const QString& source : sources)
        expected += framesAt(source, rate);
    const double expectedSeconds = double(expected) / rate;
    const qint64 decoded = decodedFrames(output, stream.channels);
    // The extra 4 is two samples of rounding for each of the two sources; for FLAC, WAV, AIFF and
    // WavPack it is the whole allowance.
    QVERIFY2(std::abs(decoded - expected) <= frameSamples + 4,
             qPrintable(QStringLiteral("%1 samples, expected %2").arg(decoded).arg(expected)));
    // A negative duration is passed over. For the four formats named in the condition any duration
    // is accepted, so their length is checked by the decoded count above and not by the stream's
    // own figure.
    if (stream.duration >= 0) // raw AAC, AC-3 and MP2 streams have only an estimate
        QVERIFY2(std::abs(stream.duration - expectedSeconds) < 0.1 || format == QLatin1String("AAC") ||
                     format == QLatin1String("AC3") || format == QLatin1String("EAC3") ||
                     format == QLatin1String("MP2"),
                 qPrintable(QString::number(stream.duration)));
}

void TestPcmJoin::realRecordingsInEveryFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(int, frameSamples);

    // The system's own recordings: mono 48 kHz WAV and stereo 44.1 kHz Ogg Vorbis.
    const QStringList sources{QStringLiteral("/usr/share/sounds/alsa/Front_Center.wav"),
                              QStringLiteral("/usr/share/sounds/freedesktop/stereo/bell.oga"),
                              QStringLiteral("/usr/share/sounds/alsa/Noise.wav"),
                              QStringLiteral("/usr/share/sounds/freedesktop/stereo/dialog-warning.oga")};
    // All four files must be there, since the expected length is their sum. Without them each row
    // is reported as skipped, not as failed.
    for (const QString& source : sources) {
        if (!QFileInfo::exists(source))
            QSKIP("the system's sound files are not installed");
    }
    const QString output = path(QStringLiteral("recordings.") + format.toLower());
    const JoinRun run = join(sources, format, output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    const Stream stream = probe(output);
    QCOMPARE(stream.codec, codec);
    // The WAV recordings at 48 kHz are the highest of the sources, so that is the rate for every
    // format, unlike the 44.1 kHz most rows of the shared table name.
    QCOMPARE(stream.sampleRate, 48000);
    QCOMPARE(stream.channels, 2);
    qint64 expected = 0;
    for (const QString& source : sources)
        expected += framesAt(source, 48000);
    const qint64 decoded = decodedFrames(output, stream.channels);
    // Four sources at two samples of rounding each make the 8.
    QVERIFY2(std::abs(decoded - expected) <= frameSamples + 8,
             qPrintable(QStringLiteral("%1 samples, expected %2").arg(decoded).arg(expected)));
    const bool rawStream = QStringList{QStringLiteral("AAC"), QStringLiteral("AC3"), QStringLiteral("EAC3"),
                                       QStringLiteral("MP2")}
                               .contains(format);
    // The container is held against the decoded length of the output itself, so the codec's
    // padding, already allowed for above, does not count a second time.
    if (!rawStream)
        QVERIFY2(std::abs(stream.duration - double(decoded) / 48000) < 0.1,
                 qPrintable(QString::number(stream.duration)));
}

void TestPcmJoin::losslessJoinsAreBitExact_data()
{
    // The test splits each entry at "|" into file name, lavfi source and options, and splits the
    // options at single spaces. A file name may hold spaces, as "edit list.m4a" does, but an
    // option may not.
    QTest::addColumn<QStringList>("sources"); // name=lavfi source=codec options
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("rawFormat"); // how both sides are decoded for comparison
    QTest::addColumn<QString>("sampleFormat");
    QTest::addColumn<int>("bits");

    // Each noise source gets a seed of its own, so a join that swapped two sources or used one
    // twice would change the hash even where the lengths are equal.
    const QString noise = QStringLiteral("anoisesrc=sample_rate=44100:duration=1.1:amplitude=0.5:seed=%1");
    // Both sides are decoded to 32-bit integers, which hold 16-bit and 24-bit samples exactly.
    // FFmpeg keeps 24-bit FLAC in s32 as well, so the bits column, 24, is what shows the real
    // depth.
    QTest::newRow("16-bit and 24-bit FLAC to 24-bit FLAC")
        << QStringList{QStringLiteral("a16.flac|") + noise.arg(1) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s16"),
                       QStringLiteral("b24.flac|") + noise.arg(2) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s32"),
                       QStringLiteral("c16.flac|") + noise.arg(3) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s16")}
        << "FLAC"
        << "s32le"
        << "s32" << 24;
    // The wider samples are in the mono source and the two channels in the other, so the mono one
    // must be copied to both channels without touching a bit.
    QTest::newRow("mono 24-bit and stereo 16-bit FLAC to FLAC")
        << QStringList{QStringLiteral("m24.flac|") + noise.arg(4) +
                           QStringLiteral("|-c:a flac -ac 1 -sample_fmt s32"),
                       QStringLiteral("s16.flac|") + noise.arg(5) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s16")}
        << "FLAC"
        << "s32le"
        << "s32" << 24;
    QTest::newRow("16-bit WAV and FLAC to WAV")
        << QStringList{QStringLiteral("w16.wav|") + noise.arg(6) + QStringLiteral("|-c:a pcm_s16le -ac 2"),
                       QStringLiteral("f16.flac|") + noise.arg(7) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s16")}
        << "WAV"
        << "s16le"
        << "s16" << 0;
    QTest::newRow("24-bit WAV and 16-bit FLAC to AIFF")
        << QStringList{QStringLiteral("w24.wav|") + noise.arg(8) + QStringLiteral("|-c:a pcm_s24le -ac 2"),
                       QStringLiteral("g16.flac|") + noise.arg(9) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s16")}
        << "AIFF"
        << "s32le"
        << "s32" << 24;
    // A 32-bit float has 24 bits of precision, so each 24-bit sample has an exact float value and
    // even this mixed join can be compared bit for bit.
    QTest::newRow("float WAV and 24-bit FLAC to float WAV")
        << QStringList{QStringLiteral("wf.wav|") + noise.arg(10) + QStringLiteral("|-c:a pcm_f32le -ac 2"),
                       QStringLiteral("h24.flac|") + noise.arg(11) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s32")}
        << "WAV"
        << "f32le"
        << "flt" << 0;
    QTest::newRow("24-bit FLAC and float WAV to WavPack")
        << QStringList{QStringLiteral("i24.flac|") + noise.arg(12) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s32"),
                       QStringLiteral("wf2.wav|") + noise.arg(13) + QStringLiteral("|-c:a pcm_f32le -ac 2")}
        << "WV"
        << "f32le"
        << "fltp" << 32;
    // What FFmpeg's decoders drop (an MP3's encoder delay and padding, an MP4's edit list, Vorbis's
    // pre-roll) is dropped the same way.
    const QString tone = QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=1.3");
    QTest::newRow("MP3, AAC and Vorbis to WAV")
        << QStringList{QStringLiteral("lame.mp3|") + tone.arg(500) + QStringLiteral("|-c:a libmp3lame -ac 2"),
                       QStringLiteral("edit list.m4a|") + tone.arg(600) + QStringLiteral("|-c:a aac -ac 2"),
                       QStringLiteral("vorbis.ogg|") + tone.arg(700) +
                           QStringLiteral("|-c:a libvorbis -ac 2")}
        << "WAV"
        << "s16le"
        << "s16" << 0;
    // Resampled where the rate differs, as FFmpeg's own resampler does it.
    QTest::newRow("22.05 kHz and 44.1 kHz FLAC to FLAC")
        << QStringList{QStringLiteral("low.flac|") +
                           QStringLiteral("anoisesrc=sample_rate=22050:duration=1.1:"
                                          "amplitude=0.5:seed=16") +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s16"),
                       QStringLiteral("high.flac|") + noise.arg(17) +
                           QStringLiteral("|-c:a flac -ac 2 -sample_fmt s16")}
        << "FLAC"
        << "s16le"
        << "s16" << 16;
    QTest::newRow("24-bit WAV to 24-bit WavPack")
        << QStringList{QStringLiteral("w24b.wav|") + noise.arg(14) + QStringLiteral("|-c:a pcm_s24le -ac 2"),
                       QStringLiteral("j16.wav|") + noise.arg(15) + QStringLiteral("|-c:a pcm_s16le -ac 2")}
        << "WV"
        << "s32le"
        << "s32p" << 24;
}

void TestPcmJoin::losslessJoinsAreBitExact()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, format);
    QFETCH(QString, rawFormat);
    QFETCH(QString, sampleFormat);
    QFETCH(int, bits);

    QStringList files;
    QList<Stream> streams;
    int rate = 0;
    for (const QString& source : sources) {
        const QStringList parts = source.split(QLatin1Char('|'));
        const QString file = path(parts[0]);
        // Made anew for the row instead of through makeOnce(): the names differ from row to row,
        // so nothing could be reused.
        make(file, parts[1], parts[2].split(QLatin1Char(' ')));
        files.append(file);
        streams.append(probe(file));
        // The output's rate is the highest of all sources, so it is known only after this loop.
        // The decodings that need it are therefore done in a second one.
        rate = std::max(rate, streams.constLast().sampleRate);
    }
    QByteArray expected;
    QList<qint64> expectedStarts;
    qint64 frames = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        // A mono source is expected in both channels, unchanged; one of a lower rate as FFmpeg resamples it.
        const Stream& stream = streams[i];
        QStringList options;
        // The pan filter copies the one channel into both at full level. A plain conversion from
        // mono to stereo may scale the samples, and then the bytes could not match.
        if (stream.channels == 1)
            options << QStringLiteral("-af") << QStringLiteral("pan=stereo|c0=c0|c1=c0");
        if (stream.sampleRate != rate)
            options << QStringLiteral("-ar") << QString::number(rate);
        const QByteArray samples = decode(file, rawFormat, options);
        expectedStarts.append(frames);
        // Every decoding is stereo by now, so a frame takes 4 bytes in s16le and 8 in the 32-bit
        // formats s32le and f32le. 1.1 s at 44100 Hz is 48510 frames, or 388080 bytes in s32le.
        frames += samples.size() / (rawFormat == QLatin1String("s16le") ? 4 : 8);
        expected += samples;
    }
    const QString output = path(QStringLiteral("exact.") + format.toLower());
    const JoinRun run = join(files, format, output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    const Stream stream = probe(output);
    QCOMPARE(stream.sampleFormat, sampleFormat);
    QCOMPARE(stream.bitsPerRawSample, bits);
    const QByteArray joined = decode(output, rawFormat);
    // The size goes first: a failure here means samples lost or added, while a failure of the hash
    // alone means that samples changed. Hashes also keep the failure message short.
    QCOMPARE(joined.size(), expected.size());
    QCOMPARE(md5(joined), md5(expected));
    // FFmpeg's own hash of the decoded output says the same.
    const QByteArray ffmpegMd5 = runFfmpeg({QStringLiteral("-i"), QStringLiteral("file:") + output,
                                            QStringLiteral("-c:a"), QStringLiteral("pcm_") + rawFormat,
                                            QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")})
                                     .trimmed();
    // FFmpeg decodes the output and hashes it in its own process, so this does not depend on how
    // decode() reads the raw samples. trimmed() takes off the line end after the digits.
    QCOMPARE(ffmpegMd5, QByteArray("MD5=" + md5(expected)));
    // No tolerance: in a lossless join each source must begin at the very frame where the
    // decodings before it end.
    QCOMPARE(run.starts, expectedStarts);
    QVERIFY(std::abs(stream.duration - double(frames) / stream.sampleRate) < 0.1);
}

void TestPcmJoin::partsOfOneToneJoinWithoutGapsOrClicks_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("codec");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("gapless"); // the parts say where their own audio ends
    // Only the encoder's name differs between the rows; the cutting filter is added in front of
    // these options by the test.
    const auto codec = [](const char* name) {
        return QStringList{QStringLiteral("-c:a"), QLatin1String(name)};
    };
    QTest::newRow("MP3") << "mp3" << codec("libmp3lame") << 44100 << true;
    // FFmpeg's MP4 files hide the encoder's priming, not its padding at the end: the parts keep it.
    QTest::newRow("AAC in MP4") << "m4a" << codec("aac") << 44100 << false;
    QTest::newRow("Vorbis") << "ogg" << codec("libvorbis") << 44100 << true;
    QTest::newRow("Opus") << "opus" << codec("libopus") << 48000 << true;
}

// Parts cut from one continuous tone join back into it: every part gives what FFmpeg decodes of it, with no
// silence, no jump and no peak at the joins (a stream copy of Opus parts peaks at seven times the tone
// there).
void TestPcmJoin::partsOfOneToneJoinWithoutGapsOrClicks()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, codec);
    QFETCH(int, rate);
    QFETCH(bool, gapless);
    // The tone below lasts 12 s and five parts use about 10 s of it. A sixth part would need
    // slightly more than 12 s, so the tone has to grow with this number.
    constexpr int kParts = 5;
    // At 44.1 kHz a part has 88531 samples, at 48 kHz 96331. The odd length makes each encoder pad
    // its last frame, which is what could be heard at a join if the padding were kept.
    const qint64 partSamples = 2 * rate + 331; // not a whole number of frames of any of the codecs
    QStringList parts;
    QList<qint16> decodedParts;
    for (int i = 0; i < kParts; ++i) {
        const QString part = path(QStringLiteral("tone part %1.%2").arg(i).arg(extension));
        // Each part is cut from the same tone made from its beginning, by sample number. The end
        // is exclusive and equals the next part's start, so the parts fit in phase: at 44.1 kHz
        // part 1 runs from 88531 up to but not including 177062.
        make(part, QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=12").arg(rate),
             QStringList{QStringLiteral("-af"), QStringLiteral("atrim=start_sample=%1:end_sample=%2")
                                                    .arg(i * partSamples)
                                                    .arg((i + 1) * partSamples)} +
                 codec);
        parts.append(part);
        decodedParts += samples16(decode(part, QStringLiteral("s16le")));
    }
    const QString output = path(QStringLiteral("tone %1.wav").arg(extension));
    const JoinRun run = join(parts, QStringLiteral("WAV"), output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.message));
    // Ordinary padding at the end of a part must not be taken for damage.
    QVERIFY(run.damage.isEmpty());

    // The parts as FFmpeg decodes each of them, one after another, to within a step of the last bit.
    const QList<qint16> samples = samples16(decode(output, QStringLiteral("s16le")));
    // Equal sizes make the index valid for both lists in the loop below. A difference of 1 is
    // allowed per sample because the join and FFmpeg may round to 16 bits differently.
    QCOMPARE(samples.size(), decodedParts.size());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i]) - int(decodedParts[i])) > 1)
            QFAIL(qPrintable(
                QStringLiteral("sample %1 is %2, not %3").arg(i).arg(samples[i]).arg(decodedParts[i])));
    }
    QCOMPARE(run.starts.size(), kParts);

    // The largest sample and the largest step from one sample to the next, near the joins and elsewhere.
    const qsizetype window = 20 * rate / 1000;
    // Counts from 1, because starts[0] is the beginning of the output and not a join. The starts
    // the join itself reported are used, so wrong ones would also move these windows.
    const auto nearJoin = [&](qsizetype at) {
        for (int i = 1; i < kParts; ++i) {
            if (std::abs(at - run.starts[i]) <= window)
                return true;
        }
        return false;
    };
    int peakNear = 0, peakElsewhere = 0, stepNear = 0, stepElsewhere = 0;
    // The first and last few milliseconds are the codecs' own fade in and out.
    for (qsizetype at = window; at < samples.size() - window; ++at) {
        const int peak = std::abs(int(samples[at]));
        const int step = std::abs(int(samples[at]) - int(samples[at - 1]));
        // The references pick which pair of maxima this sample counts towards, so the two regions
        // are measured by the same code.
        int& peakSeen = nearJoin(at) ? peakNear : peakElsewhere;
        int& stepSeen = nearJoin(at) ? stepNear : stepElsewhere;
        peakSeen = std::max(peakSeen, peak);
        stepSeen = std::max(stepSeen, step);
    }
    const QString seen = QStringLiteral("peak %1 near the joins, %2 elsewhere; step %3 near, %4 elsewhere")
                             .arg(peakNear)
                             .arg(peakElsewhere)
                             .arg(stepNear)
                             .arg(stepElsewhere);
    // Each part's lossy edges are its own; a click is many times the tone's largest step.
    QVERIFY2(peakNear <= peakElsewhere * 11 / 10, qPrintable(seen));
    // A 1000 Hz tone with a peak of 4096 moves by at most about 580 from one sample to the next at
    // 44.1 kHz, so the limit is near 1170. A jump from one crest to the opposite one would be
    // about 8200.
    QVERIFY2(stepNear <= stepElsewhere * 2, qPrintable(seen));
    // Parts that keep padding at their end are longer than the tone and do hold a short silence at
    // each join, so the checks that follow would not apply to them.
    if (!gapless)
        return;
    // At 44.1 kHz the tone had 442655 samples, and the joined length may differ by 220, which is 1
    // ms for each part.
    const qint64 original = kParts * partSamples;
    QVERIFY2(std::abs(samples.size() - original) <= kParts * rate / 1000,
             qPrintable(QStringLiteral("%1 samples, the tone had %2").arg(samples.size()).arg(original)));
    // 88 samples at 44.1 kHz and 96 at 48 kHz. A single MP3 frame of padding left in would be up
    // to 1152 quiet samples, far above this.
    const qsizetype twoMs = 2 * rate / 1000;
    for (int i = 1; i < kParts; ++i) {
        const qint64 joint = run.starts[i];
        // The allowance grows by 1 ms with each part before the join, 44 samples at 44.1 kHz,
        // since small differences of length add up.
        QVERIFY(std::abs(joint - i * partSamples) <= i * rate / 1000);
        // The tone's peaks are about 4096; near its zero crossings it is quiet for a sample or two only.
        const qsizetype quiet = longestQuiet(samples, joint - window, joint + window, 200);
        QVERIFY2(quiet <= twoMs,
                 qPrintable(QStringLiteral("%1 quiet samples at joint %2").arg(quiet).arg(i)));
    }
}

// Without a Xing header an MP3 does not say how long it is, so its duration can only be estimated
// before it is decoded. The test shows that such an estimate does not reach the duration written
// into the output.
void TestPcmJoin::vbrMp3WithoutHeaderGivesTheRightDuration()
{
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        const QString source = path(QStringLiteral("vbr %1.mp3").arg(i));
        // Quiet tone, then loud noise: the bit rate of the first frames says nothing about the rest.
        make(source,
             QStringLiteral(
                 "sine=frequency=300:duration=3,volume=0.1[a];anoisesrc=duration=%1:seed=%2[b];[a][b]"
                 "concat=v=0:a=1")
                 .arg(4 + i)
                 .arg(i + 1),
             {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
              QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("4"),
              QStringLiteral("-write_xing"), QStringLiteral("0")});
        sources.append(source);
    }
    // The estimate from the bit rate is far off; that is the point of the test.
    const double estimated = MediaProbe::probe(sources[0]).durationSeconds;
    // The first source holds 3 s of tone and 4 s of noise, 7 s in all. This guards the test
    // itself: if the estimate came out right, the checks below would pass without proving
    // anything.
    QVERIFY2(std::abs(estimated - 7.0) > 0.5, qPrintable(QString::number(estimated)));

    const QString output = path(QStringLiteral("vbr.m4a"));
    const JoinRun run = join(sources, QStringLiteral("M4A"), output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.message));
    const Stream stream = probe(output);
    const double decoded = double(decodedFrames(output, stream.channels)) / stream.sampleRate;
    QVERIFY2(std::abs(stream.duration - decoded) < 0.1,
             qPrintable(QStringLiteral("container %1 s, decoded %2 s").arg(stream.duration).arg(decoded)));
    // The three sources last about 7, 8 and 9 s. Their real length is taken from full decodings,
    // never from the probed duration.
    double sourcesSeconds = 0;
    for (const QString& source : sources)
        sourcesSeconds += double(framesOnce(source)) / probeOnce(source).sampleRate;
    QVERIFY2(std::abs(decoded - sourcesSeconds) < 0.05,
             qPrintable(QStringLiteral("%1 s, sources %2 s").arg(decoded).arg(sourcesSeconds)));
}

// FLAC and WAV both state their exact length, so the total is known before the first sample is
// decoded. The sources share one rate, so no rounding from resampling enters the count.
void TestPcmJoin::progressCountsTheRealSamples()
{
    const QStringList sources{path(QStringLiteral("long a.flac")), path(QStringLiteral("long b.wav"))};
    make(sources[0], QStringLiteral("anoisesrc=sample_rate=48000:duration=40"),
         {QStringLiteral("-c:a"), QStringLiteral("flac")});
    make(sources[1], QStringLiteral("anoisesrc=sample_rate=48000:duration=30"),
         {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    const JoinRun run = join(sources, QStringLiteral("OGG"), path(QStringLiteral("progress.ogg")));
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.message));
    // Fewer than three reports would make the check for growth empty.
    QVERIFY(run.progress.size() >= 3);
    // 40 s and 30 s at 48 kHz make 3360000 frames; progress is counted in frames, not in bytes or
    // per cent.
    const qint64 real = 70 * 48000;
    // From the first report on, the total is the real one (the durations were right) and the share grows.
    QCOMPARE(run.progress.constFirst().second, real);
    // -1 lets a first report of 0 pass. Equal neighbours are accepted too: the count may pause but
    // not go back.
    qint64 previous = -1;
    for (const auto& [done, total] : run.progress) {
        QVERIFY(done >= previous);
        QVERIFY(done <= total);
        previous = done;
    }
    // The last report must reach the total exactly, so that whoever shows the share ends at the
    // full amount.
    QCOMPARE(run.progress.constLast().first, real);
    QCOMPARE(run.progress.constLast().second, real);
}

void TestPcmJoin::aFileWhoseFormChangesIsConvertedThroughout()
{
    // A chained Ogg file: 2 s of mono at 22.05 kHz, then 3 s of stereo at 44.1 kHz.
    const QString first = path(QStringLiteral("chain 1.ogg"));
    const QString second = path(QStringLiteral("chain 2.ogg"));
    make(first, QStringLiteral("sine=frequency=440:sample_rate=22050:duration=2"),
         {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
    make(second, QStringLiteral("sine=frequency=660:sample_rate=44100:duration=3"),
         {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
    const QString chained = path(QStringLiteral("chained.ogg"));
    // Ogg allows whole streams to follow one another in a file, so joining the bytes of two
    // complete files makes a valid chain.
    TestFiles::writeAll(chained, TestFiles::readAll(first) + TestFiles::readAll(second));

    const QString output = path(QStringLiteral("chained.wav"));
    // `second` is joined again after the chain as a source of its own. Its start in the output
    // then tells how many frames the chain gave, and its samples show whether the change of form
    // left anything behind.
    const JoinRun run = join({chained, second}, QStringLiteral("WAV"), output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    QCOMPARE(run.format.sampleRate, 44100);
    QCOMPARE(run.format.channels, 2);
    // FFmpeg's program decodes as much, less what its resampler held when the form changed: it sets up
    // anew without flushing; the join keeps those few samples.
    const qint64 chainedFrames =
        decode(chained, QStringLiteral("s16le"),
               {QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2")})
            .size() /
        4;
    // starts[1] is the length of the chain in frames of the output, about 5 s or 220500. The
    // result must not be shorter than FFmpeg's own and may be at most 64 frames longer.
    QCOMPARE(run.starts.size(), 2);
    QVERIFY2(run.starts[1] >= chainedFrames && run.starts[1] <= chainedFrames + 64,
             qPrintable(QStringLiteral("%1 vs %2").arg(run.starts[1]).arg(chainedFrames)));
    // The mono part is in both channels at its own level, and the stereo part follows unchanged.
    const QByteArray output16 = decode(output, QStringLiteral("s16le"));
    const QList<qint16> joined = samples16(output16);
    const QList<qint16> tone = samples16(decode(first, QStringLiteral("s16le")));
    const qint64 firstFrames = tone.size() * 2; // mono, at twice the rate
    const int tonePeak = peak(tone, 0, tone.size(), 1, 0);
    for (int channel = 0; channel < 2; ++channel) {
        // 1000 frames are left out at both ends so that the codec's start and the change to the
        // next link do not enter the peak. The range is in output frames, twice the number of
        // samples in the mono tone.
        const int joinedPeak = peak(joined, 1000, firstFrames - 1000, 2, channel);
        QVERIFY2(std::abs(joinedPeak - tonePeak) <= tonePeak / 20,
                 qPrintable(QStringLiteral("%1 vs %2").arg(joinedPeak).arg(tonePeak)));
    }
    const QByteArray secondSamples = decode(second, QStringLiteral("s16le"));
    // A stereo frame of 16-bit samples takes 4 bytes, which turns the frame number into a byte
    // position. Everything from there to the end of the output must equal the plain decoding, bit
    // for bit.
    QCOMPARE(output16.mid(run.starts[1] * 4), secondSamples);
}

void TestPcmJoin::chainedOggIsDecodedLinkAfterLink_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("first");  // how the first link is encoded
    QTest::addColumn<QStringList>("second"); // and the second
    // Rate and channels stay the same here and the quality changes, so the decoder must take up
    // the second link's set-up headers although the form of the audio looks unchanged. The Opus
    // row changes the channel count instead.
    QTest::newRow("Vorbis, a new set-up") << "ogg"
                                          << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                                                         QStringLiteral("-q:a"), QStringLiteral("2")}
                                          << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                                                         QStringLiteral("-q:a"), QStringLiteral("8")};
    QTest::newRow("Opus, stereo then mono") << "opus"
                                            << QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus"),
                                                           QStringLiteral("-ac"), QStringLiteral("2")}
                                            << QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus"),
                                                           QStringLiteral("-ac"), QStringLiteral("1")};
}

// A chained Ogg file gives all its links, as FFmpeg's own program decodes them.
void TestPcmJoin::chainedOggIsDecodedLinkAfterLink()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    const QString one = path(QStringLiteral("link one.") + extension);
    const QString two = path(QStringLiteral("link two.") + extension);
    make(one, QStringLiteral("sine=frequency=440:sample_rate=48000:duration=2"), first);
    make(two, QStringLiteral("sine=frequency=660:sample_rate=48000:duration=3"), second);
    const QString chain = path(QStringLiteral("chain.") + extension);
    TestFiles::writeAll(chain, TestFiles::readAll(one) + TestFiles::readAll(two));
    const JoinRun run = join({chain}, QStringLiteral("WAV"), path(QStringLiteral("chain.wav")));
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    // The headers in the middle of the file belong to the second link and must not be told as
    // damage.
    QVERIFY(run.damage.isEmpty());
    QCOMPARE(run.format.sampleRate, 48000);
    // The chain is the only source and already has the output's rate, so the frame counts must
    // agree exactly.
    QCOMPARE(run.frames, decodedFrames(chain));
}

void TestPcmJoin::damagedSourceIsCarriedThrough_data()
{
    // The suffix of this name also goes to pristine() as the container's extension, so it must
    // suit the codec in the next column.
    QTest::addColumn<QString>("broken");    // the damaged source, second of three
    QTest::addColumn<QString>("codec");     // what it is made with
    QTest::addColumn<QString>("damage");    // what is done to it then
    QTest::addColumn<double>("nearSecond"); // where the damage lies in its 20 s

    // Damage in the middle of a file is left out, as FFmpeg's own program does, and told.
    QTest::newRow("damaged FLAC frames") << "broken part.flac"
                                         << "flac"
                                         << "scramble" << 10.0;
    QTest::newRow("damaged MP3 frames") << "broken part.mp3"
                                        << "libmp3lame"
                                        << "scramble" << 10.0;
    QTest::newRow("garbage inside an MP3") << "garbage-mid.mp3"
                                           << "libmp3lame"
                                           << "insert" << 10.0;
    QTest::newRow("damaged Ogg pages") << "broken part.ogg"
                                       << "libvorbis"
                                       << "scramble" << 10.0;
    // Files cut inside a frame or a sample: FFmpeg's decoders report the cut one as damaged.
    QTest::newRow("cut inside a FLAC frame") << "cut.flac"
                                             << "flac"
                                             << "cut" << 12.0;
}

void TestPcmJoin::damagedSourceIsCarriedThrough()
{
    QFETCH(QString, broken);
    QFETCH(QString, codec);
    QFETCH(QString, damage);
    QFETCH(double, nearSecond);

    const QString good = goodTone();
    const QString bad = path(broken);
    // Every row that damages a file of one kind damages its own copy of the same one.
    QByteArray bytes = pristine(codec, QFileInfo(broken).suffix());
    // The fixed seed makes the same garbage on each run. Random bytes that happened to form a
    // valid frame in one run only would make failures impossible to repeat.
    QRandomGenerator random(7);
    if (damage == QLatin1String("scramble")) {
        // 3000 bytes are overwritten from the middle on. The length stays the same and the second
        // half is intact, so the decoder has to find its way back.
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
            bytes[i] = char(random.bounded(256));
    } else if (damage == QLatin1String("insert")) {
        // The buffer starts out uninitialized because the next loop fills each byte. Inserting
        // pushes the rest of the file back without destroying any of it.
        QByteArray garbage(20000, Qt::Uninitialized);
        for (char& c : garbage)
            c = char(random.bounded(256));
        bytes.insert(bytes.size() / 2, garbage);
    } else if (damage == QLatin1String("cut")) {
        // Keeps 60 % and 333 bytes more, so a file of 1000000 bytes is cut at 600333. With noise
        // of even density that is close to 12 s of the 20, the figure in the table.
        bytes.truncate(bytes.size() * 6 / 10 + 333);
    }
    TestFiles::writeAll(bad, bytes);

    const JoinRun run = join({good, bad, good}, QStringLiteral("WAV"), path(QStringLiteral("carried.wav")));
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    // However many frames were lost, a source has one entry, and it names the source by its place
    // counted from 0.
    QCOMPARE(run.damage.size(), 1);
    QCOMPARE(run.damage.first().source, 1);
    const SourceDecoder::Damage& told = run.damage.first().damage;
    QVERIFY2(told.frames >= 1, qPrintable(QString::number(told.frames)));
    QVERIFY2(qAbs(told.firstSeconds - nearSecond) < 1.5, qPrintable(QString::number(told.firstSeconds)));
    QVERIFY(!told.firstError.isEmpty());
    // No more of the damaged file is lost than FFmpeg's own decoding loses (the pristine noise has the
    // output's rate), and the file after it follows in full.
    QCOMPARE(run.format.sampleRate, 48000);
    const qint64 kept = run.starts[2] - run.starts[1];
    const qint64 byFfmpeg = decodedFrames(bad, 2);
    const QString counts = QStringLiteral("%1 frames kept, FFmpeg keeps %2").arg(kept).arg(byFfmpeg);
    QVERIFY2(kept >= byFfmpeg && kept <= 20 * 48000, qPrintable(counts));
    // The first and the last source are the same file. Since the first starts at 0, starts[1] is
    // its length, and the last must have that very length, so the damage before it took nothing
    // from it.
    QCOMPARE(run.frames - run.starts[2], run.starts[1]);
    QVERIFY(childProcesses().isEmpty());
}

void TestPcmJoin::undecodableSourceStopsTheJoin_data()
{
    // An empty `damage` leaves the bytes as made: the picture is intact and fails just because it
    // has no audio. `reason` is a piece of the message, so the row holds the cause and not merely
    // that the join failed.
    QTest::addColumn<QString>("broken"); // the source that fails, second of three
    QTest::addColumn<QString>("codec");  // what it is made with
    QTest::addColumn<QString>("damage"); // what is done to it then
    QTest::addColumn<QString>("reason"); // part of the message after the name

    QTest::newRow("not audio at all") << "x.ogg"
                                      << "libvorbis"
                                      << "garbage"
                                      << "it is not a media file FFmpeg can read";
    QTest::newRow("a picture, no audio") << "cover.mp3"
                                         << "png"
                                         << ""
                                         << "it holds no audio";
    // The header promises 20 s; the frames are not there.
    QTest::newRow("header only") << "silent.flac"
                                 << "flac"
                                 << "header only"
                                 << "no audio could be decoded";
}

void TestPcmJoin::undecodableSourceStopsTheJoin()
{
    QFETCH(QString, broken);
    QFETCH(QString, codec);
    QFETCH(QString, damage);
    QFETCH(QString, reason);

    const QString good = goodTone();
    const QString bad = path(broken);
    // The garbage row uses 4000 equal bytes and leaves its codec unread; the others start from a
    // copy of the shared pristine bytes.
    QByteArray bytes = damage == QLatin1String("garbage") ? QByteArray(4000, 'x')
                                                          : pristine(codec, QFileInfo(broken).suffix());
    // Cutting where the first frame would begin leaves all metadata blocks whole, so the file
    // still opens as FLAC and states its length.
    if (damage == QLatin1String("header only"))
        bytes.truncate(flacFramesStart(bytes));
    TestFiles::writeAll(bad, bytes);

    const QList<AudioFacts> facts = factsOf({good, bad, good});
    // Makes sure the probe believed the header. The failure then has to come from decoding and
    // cannot be a mere refusal of a file known to be empty.
    if (damage == QLatin1String("header only"))
        QVERIFY2(facts[1].durationSeconds > 19, qPrintable(QString::number(facts[1].durationSeconds)));
    const QString output = path(QStringLiteral("broken.mp3"));
    const JoinRun run = join({good, bad, good}, QStringLiteral("MP3"), output, {}, ffmpeg(), facts);
    QCOMPARE(run.outcome, PcmJoin::Outcome::Failed);
    QVERIFY2(run.message.startsWith(broken + QLatin1String(" cannot be decoded: ")), qPrintable(run.message));
    // The fixed words after the name take 20 characters, so this asks for at least two characters
    // of an actual reason behind them.
    QVERIFY2(run.message.size() > broken.size() + 21, qPrintable(run.message));
    QVERIFY2(run.message.contains(reason), qPrintable(run.message));
    QVERIFY(!run.message.contains(m_dir.path())); // the name once, not FFmpeg's full address again
    // The first source is good and comes before the broken one, yet a failed join must not report
    // any starts.
    QVERIFY(run.starts.isEmpty());
    QVERIFY(childProcesses().isEmpty());
}

void TestPcmJoin::cutShortFilesJoinWithWhatTheyHold_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("extension");

    // FFmpeg reads these to where they end without an error: the join takes the same samples.
    QTest::newRow("MP3") << "libmp3lame"
                         << "mp3";
    QTest::newRow("Ogg Vorbis") << "libvorbis"
                                << "ogg";
    QTest::newRow("WAV cut after a whole sample") << "pcm_s16le"
                                                  << "wav";
}

void TestPcmJoin::cutShortFilesJoinWithWhatTheyHold()
{
    QFETCH(QString, codec);
    QFETCH(QString, extension);

    const QString before = makeOnce(
        QStringLiteral("before.wav"), QStringLiteral("sine=frequency=440:duration=1.5"),
        {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    const QString cut = path(QStringLiteral("cut short.") + extension);
    make(cut, QStringLiteral("anoisesrc=sample_rate=44100:duration=8:amplitude=0.3:seed=5"),
         {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), codec});
    QByteArray bytes = TestFiles::readAll(cut);
    // Within a frame or a page; a WAV file after a whole sample of both channels.
    const qsizetype keep = bytes.size() * 6 / 10 + 333;
    // The sample data begin 8 bytes after the word "data", and a stereo 16-bit frame takes 4
    // bytes, so the remainder is what lies past the last whole frame. With "data" at 36 and 1003
    // bytes to keep, (1003 - 44) % 4 is 3, and 1000 bytes remain.
    bytes.truncate(extension == QLatin1String("wav") ? keep - (keep - bytes.indexOf("data") - 8) % 4 : keep);
    TestFiles::writeAll(cut, bytes);

    // Taken after the file was cut, so the expectation is what FFmpeg gets from the shortened
    // file. The cut file is decoded directly and not through the cache, which is for files that
    // stay as made.
    const QByteArray expected =
        decodeOnce(before, QStringLiteral("s16le")) + decode(cut, QStringLiteral("s16le"));
    const QString output = path(QStringLiteral("cut.wav"));
    const JoinRun run = join({before, cut}, QStringLiteral("WAV"), output);
    QVERIFY2(run.outcome == PcmJoin::Outcome::Ok, qPrintable(run.describe()));
    const QByteArray joined = decode(output, QStringLiteral("s16le"));
    QCOMPARE(joined.size(), expected.size());
    QCOMPARE(md5(joined), md5(expected));
}

void TestPcmJoin::failingEncoderIsReported()
{
    const QString source = makeOnce(QStringLiteral("enc.wav"), QStringLiteral("sine=duration=2"),
                                    {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    // A folder that does not exist: the encoder cannot open its output.
    const JoinRun run = join({source}, QStringLiteral("MP3"), path(QStringLiteral("no such folder/out.mp3")));
    QCOMPARE(run.outcome, PcmJoin::Outcome::Failed);
    QVERIFY2(run.message.contains(QLatin1String("No such file or directory")), qPrintable(run.message));
    // The reason has to be both in the message for the user and in the log kept of the encoder's
    // output.
    QVERIFY(run.encoderLog.contains("No such file or directory"));

    // An option the encoder refuses.
    const JoinRun refused = join({source}, QStringLiteral("MP3"), path(QStringLiteral("refused.mp3")),
                                 {QStringLiteral("-no_such_option"), QStringLiteral("1")});
    QCOMPARE(refused.outcome, PcmJoin::Outcome::Failed);
    // The option's name in the message shows that FFmpeg's own complaint was passed on and not
    // just the fact that it ended.
    QVERIFY2(refused.message.contains(QLatin1String("no_such_option")), qPrintable(refused.message));
    // Checked after both failures, so neither encoder may be left running or unreaped.
    QVERIFY(childProcesses().isEmpty());
}

void TestPcmJoin::missingFfmpegIsReported()
{
    const QString source = makeOnce(QStringLiteral("enc.wav"), QStringLiteral("sine=duration=2"),
                                    {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    // An empty name stands for no program found, the path for one that is not there when it is
    // started. Both must end as a failed join whose message names FFmpeg.
    for (const QString& program : {QString(), path(QStringLiteral("nowhere/ffmpeg"))}) {
        const JoinRun run =
            join({source}, QStringLiteral("MP3"), path(QStringLiteral("none.mp3")), {}, program);
        QCOMPARE(run.outcome, PcmJoin::Outcome::Failed);
        QVERIFY2(run.message.contains(QLatin1String("FFmpeg")), qPrintable(run.message));
    }
}

void TestPcmJoin::cancelEndsEveryProcess_data()
{
    QTest::addColumn<bool>("destroy"); // end by destroying the object rather than cancel()
    QTest::newRow("cancel") << false;
    QTest::newRow("destroy") << true;
}

void TestPcmJoin::cancelEndsEveryProcess()
{
    QFETCH(bool, destroy);
    // Six minutes of noise: one file under three names.
    const QString first = makeOnce(
        QStringLiteral("cancel 0.wav"), QStringLiteral("anoisesrc=duration=120:seed=1"),
        {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    QStringList sources{first};
    for (int i = 1; i < 3; ++i) {
        const QString source = path(QStringLiteral("cancel %1.wav").arg(i));
        // Hard links give three names for the same 120 s without writing the data again. The
        // folder outlives the row, so on the second row the links are there already, and link()
        // would fail on an existing name.
        if (!QFileInfo::exists(source))
            QCOMPARE(::link(QFile::encodeName(first).constData(), QFile::encodeName(source).constData()), 0);
        sources.append(source);
    }
    // The facts are gathered first and the threads counted right after, before the engine exists,
    // so a later difference in the count belongs to the engine.
    const QList<AudioFacts> facts = factsOf(sources);
    const int threadsBefore = threadCount();
    auto engine = std::make_unique<PcmJoin>();
    QList<std::pair<qint64, qint64>> reports;
    connect(engine.get(), &PcmJoin::progress, [&reports](qint64 done, qint64 total) {
        reports.append({done, total});
    });
    QSignalSpy finished(engine.get(), &PcmJoin::finished);
    const QString output = path(QStringLiteral("cancel.mp3"));
    const ReencodeSetup setup =
        reencodeSetup(ffmpeg(), sources, facts, outputFormat("MP3"), output, {}, QStringLiteral("mp3"));
    QVERIFY(engine->start(setup.encoder, setup.pcm, setup.sources));
    // Waits until samples have been counted, not just until the start, so the stop below meets a
    // decoder and an encoder that are both at work.
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.constLast().first > 0, 30000);
    // One process: the encoder. The sources are decoded on a thread of this one.
    const QList<pid_t> children = childProcesses();
    QCOMPARE(children.size(), 1);
    QVERIFY2(threadCount() >= threadsBefore + 2, qPrintable(QString::number(threadCount())));
    // A destroyed object must not emit finished() on its way out, whereas cancel() must emit it
    // once, before it returns: the size is read with no event loop run in between.
    if (destroy) {
        engine.reset();
        QVERIFY(finished.isEmpty());
    } else {
        engine->cancel();
        QCOMPARE(finished.size(), 1); // at once, with every process gone
        QCOMPARE(finished.constFirst().at(0).value<PcmJoin::Outcome>(), PcmJoin::Outcome::Cancelled);
        QVERIFY(!engine->isRunning());
    }
    // These process numbers were taken while the join ran. Looking them up again tells that those
    // very processes are gone, beyond there being no children now.
    for (pid_t child : children)
        QVERIFY2(!processExists(child), qPrintable(QString::number(child)));
    QVERIFY(childProcesses().isEmpty());
    QCOMPARE(threadCount(), threadsBefore); // the join's and the decoding's threads have ended
    // Runs the event loop for a moment so that a signal still queued from one of the threads would
    // arrive and show up as one ending too many in the next line.
    QTest::qWait(200);
    QCOMPARE(finished.size(), destroy ? 0 : 1);
}

// FFmpeg's libraries may be in a call that nothing interrupts: here the decoding's open() of a source whose
// opening the test holds back. A stop reports at once, kills the encoder and leaves that thread to end on its
// own, after which it touches nothing of the join.
void TestPcmJoin::aStopDoesNotWaitForTheLibraries()
{
    QFETCH(bool, destroy);
    // Each row has its own file, so a lease and the opening it held back in one row cannot touch
    // the next.
    const QString held =
        path(destroy ? QStringLiteral("held destroy.wav") : QStringLiteral("held cancel.wav"));
    if (!QFileInfo::exists(held))
        make(held, QStringLiteral("sine=frequency=440:duration=2"),
             {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    // Has to come before the lease is taken: reading the facts opens the file too, and would then
    // itself be held back.
    const QList<AudioFacts> facts = factsOf({held});
    const int threadsBefore = threadCount();
    auto engine = std::make_unique<PcmJoin>();
    QSignalSpy finished(engine.get(), &PcmJoin::finished);
    const ReencodeSetup setup = reencodeSetup(ffmpeg(), {held}, facts, outputFormat("MP3"),
                                              path(QStringLiteral("held.mp3")), {}, QStringLiteral("mp3"));
    // Taken after all preparation and before start(), so the decoding's open() is the first to run
    // into it.
    LeasedFile lease(held);
    QVERIFY(lease.isHeld());
    QVERIFY(engine->start(setup.encoder, setup.pcm, setup.sources));
    // The stop is tried only once the decoding is known to be stuck in open(); stopping earlier
    // would test an ordinary cancel.
    QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 30000);
    QCOMPARE(childProcesses().size(), 1); // the encoder
    if (destroy) {
        engine.reset();
    } else {
        engine->cancel();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.constFirst().at(0).value<PcmJoin::Outcome>(), PcmJoin::Outcome::Cancelled);
        QVERIFY(!engine->isRunning());
    }
    // Over while the decoding still waits in open().
    QVERIFY(lease.isWaitedFor());
    // The encoder is given time to disappear here, unlike in the cancel test, which demands it at
    // once.
    QTRY_VERIFY(childProcesses().isEmpty());
    if (!destroy) {
        // The next join runs meanwhile, and only its own ending is reported.
        const QString other = goodTone();
        const ReencodeSetup next = reencodeSetup(ffmpeg(), {other}, factsOf({other}), outputFormat("MP3"),
                                                 path(QStringLiteral("next.mp3")), {}, QStringLiteral("mp3"));
        // The same engine is used again while the thread of its cancelled join is still blocked,
        // so what that thread holds must be apart from the state of the new join.
        QVERIFY(engine->start(next.encoder, next.pcm, next.sources));
        // One ending from the cancel and one from this join make 2. A late report from the thread
        // left behind would make the count or the outcome wrong.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
        QCOMPARE(finished.at(1).at(0).value<PcmJoin::Outcome>(), PcmJoin::Outcome::Ok);
        QVERIFY(lease.isWaitedFor());
    }
    // Let go, the thread left behind sees the stop, closes the file and ends.
    QVERIFY(lease.letOneOpeningThrough(30000));
    QTRY_COMPARE(threadCount(), threadsBefore);
    // Delivers anything the ending thread may have posted before the endings are counted one last
    // time; the number must be what it was before the file was let go.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), destroy ? 0 : 2);
    QVERIFY(childProcesses().isEmpty());
}

// Supplies main() with a QCoreApplication, enough for the event loop, processes and signals used
// here and with no need of a display. The moc file is included below it because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPcmJoin)
#include "tst_pcmjoin.moc"
