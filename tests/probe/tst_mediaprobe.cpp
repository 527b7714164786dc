/*
 * Makes audio files with FFmpeg and checks what MediaProbe reports about them: format, streams,
 * tags, covers, chapters, damage and the sample counts needed for joining by stream copy. The
 * files lie in one temporary folder shared by all tests; initTestCase() makes the common ones and
 * the cover picture, and the tests add their own under other names. Expected values come from the
 * arguments given to the encoder or, for the timing of MP3 files, from packetTiming(), which asks
 * ffprobe. The last test drives a ProbeScheduler and uses bytesRead() to measure how much an
 * abandoned reading still reads. The ffmpeg and ffprobe programs must be found on the path.
 */
#include "AudioFixtures.h"
#include "LeasedFile.h"
#include "MediaProbe.h"
#include "ProbeScheduler.h"
#include "TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// What ffprobe finds reading a file's first audio stream packet by packet.
struct PacketTiming
{
    // A result with everything at zero means that ffprobe gave nothing usable. Callers test
    // packets for that before they compare the rest.
    int sampleRate = 0;
    qint64 packets = 0;
    qint64 samplesPerPacket = 0; // of the first packet
    qint64 leadSamples = 0;      // from the first packet to the stream's start
    qint64 lastPadding = 0;      // what the last packet says to drop
};

// Reads the first audio stream's header and its complete packet list as JSON, then converts times
// from ticks of the stream's time base into samples.
PacketTiming packetTiming(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_streams"), QStringLiteral("-show_packets"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    // Also false when ffprobe could not be started. After a timeout, destroying the QProcess kills
    // the process.
    if (!ffprobe.waitForFinished(60000))
        return {};
    // Output that is not JSON turns into empty objects and arrays here without an error; the test
    // for an empty packet list below catches it.
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = root.value(QLatin1String("streams")).toArray().first().toObject();
    const QJsonArray packets = root.value(QLatin1String("packets")).toArray();
    if (packets.isEmpty())
        return {};
    PacketTiming timing;
    // ffprobe writes the sample rate as a JSON string, so it has to be taken as text first. Asking
    // the value directly for a number would give 0.
    timing.sampleRate = stream.value(QLatin1String("sample_rate")).toString().toInt();
    const QStringList timeBase = stream.value(QLatin1String("time_base")).toString().split(QLatin1Char('/'));
    // Multiplies before dividing, because whole-number division of the time base would give 0.
    // With a time base of 1/14112000 and 44100 Hz, 368640 ticks become 368640 * 44100 / 14112000 =
    // 1152 samples. toInteger() makes the whole product 64 bits wide.
    const auto samples = [&](const QJsonValue& ticks) {
        return ticks.toInteger() * timing.sampleRate * timeBase.value(0).toLongLong() /
               timeBase.value(1).toLongLong();
    };
    timing.packets = packets.size();
    const QJsonObject first = packets.first().toObject();
    // Callers multiply this by the number of packets, which is right only when all packets are
    // equally long, as the frames of an MP3 stream with one sample rate are.
    timing.samplesPerPacket = samples(first.value(QLatin1String("duration")));
    // The stream's start lies behind the first packet by the samples a player has to skip. A first
    // packet at 0 and a start at tick 353600 of the time base above give 1105 samples.
    timing.leadSamples =
        samples(stream.value(QLatin1String("start_pts"))) - samples(first.value(QLatin1String("pts")));
    // Not converted, since discard_padding already counts samples. A last packet without such side
    // data leaves the sum at 0.
    for (const QJsonValue& data : packets.last().toObject().value(QLatin1String("side_data_list")).toArray())
        timing.lastPadding += data.toObject().value(QLatin1String("discard_padding")).toInteger();
    return timing;
}

// What this process has read so far, from files, pipes and sockets, in bytes.
qint64 bytesRead()
{
    // Exists on Linux only. Where it cannot be opened the function returns -1, which is no byte
    // count.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // This counter covers the whole process, the reading threads included, and also counts
        // data served from the page cache. A count of disk reads would miss a file written just
        // before. Cutting six characters removes the name and its colon.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Reading files in-process, on files FFmpeg makes for the test.
class TestMediaProbe final : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with its contents when the test object is destroyed. Two
    // tests that use the same file name would overwrite each other's file.
    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }

    // FFmpeg's arguments for its sine source, with the test's picture as an attached cover if asked.
    QStringList sineInput(const QString& sine, bool withCover) const
    {
        // The -y lets a later data row overwrite the file of an earlier one; without it FFmpeg
        // would not replace the file. The caller appends the codec arguments, and the output's
        // name last.
        QStringList args{QStringLiteral("-v"),
                         QStringLiteral("error"),
                         QStringLiteral("-y"),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         sine};
        // The sine is input 0 and the picture input 1. Once -map is used FFmpeg picks no streams
        // by itself, so both have to be named, and their order puts the audio before the cover;
        // tagsAndPicture() relies on that. The picture is made by initTestCase().
        if (withCover) {
            args << QStringLiteral("-i") << file(QStringLiteral("cover.png")) << QStringLiteral("-map")
                 << QStringLiteral("0") << QStringLiteral("-map") << QStringLiteral("1")
                 << QStringLiteral("-c:v") << QStringLiteral("copy") << QStringLiteral("-disposition:v")
                 << QStringLiteral("attached_pic");
        }
        return args;
    }

    // Runs FFmpeg with `args`; false, with what it said, when it fails.
    static bool ffmpegMakes(const QStringList& args)
    {
        QProcess ffmpeg;
        // FFmpeg reports errors on its standard error channel. Merging the channels lets readAll()
        // below return them for the warning.
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        // The exit code says something only after a normal exit, so a crash is ruled out before it
        // is looked at.
        if (ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
            ffmpeg.exitCode() == 0)
            return true;
        qWarning("ffmpeg failed: %s", ffmpeg.readAll().constData());
        return false;
    }

private slots:
    // Makes the files that several tests read. The lengths, rates and channel counts given here
    // are the ones formats_data() expects, so both have to be changed together.
    void initTestCase()
    {
        AudioFixtures::makeTone(file(QStringLiteral("tone.mp3")), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 44100, 2);
        AudioFixtures::makeTone(file(QStringLiteral("tone.wav")), 1.5, {}, 22050, 1);
        AudioFixtures::makeTone(file(QStringLiteral("tone24.wav")), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}, 48000, 2);
        AudioFixtures::makeTone(file(QStringLiteral("tone.flac")), 3.0, {}, 48000, 2);
        AudioFixtures::makeTone(file(QStringLiteral("tone.m4a")), 2.5,
                                {QStringLiteral("-c:a"), QStringLiteral("aac")}, 44100, 1);
        // The colon makes the start of the name look like a protocol to FFmpeg if it is passed on
        // as it stands, and the quotes and the blank need care as well. Rate and channels are left
        // to the defaults of makeTone(), which formats_data() expects to be 44100 Hz and one
        // channel.
        AudioFixtures::makeTone(file(QStringLiteral("a:b 'c'.ogg")), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
        QProcess ffmpeg;
        // One red picture of 32 by 32 pixels. Tests that attach a cover need it, so a failure here
        // has to stop them all.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=32x32"),
                      QStringLiteral("-frames:v"), QStringLiteral("1"), file(QStringLiteral("cover.png"))});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    }

    void formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        // The format the decoder delivers, not the one stored. FFmpeg has no sample format of 24
        // bits, so the 24-bit WAV is expected as s32, while MP3, AAC and Vorbis come as planar
        // floats.
        QTest::addColumn<QString>("sampleFormat");
        QTest::newRow("MP3") << "tone.mp3" << 2.0 << "mp3" << 44100 << 2 << "fltp";
        QTest::newRow("WAV") << "tone.wav" << 1.5 << "pcm_s16le" << 22050 << 1 << "s16";
        QTest::newRow("WAV 24-bit") << "tone24.wav" << 1.0 << "pcm_s24le" << 48000 << 2 << "s32";
        QTest::newRow("FLAC") << "tone.flac" << 3.0 << "flac" << 48000 << 2 << "s16";
        QTest::newRow("M4A") << "tone.m4a" << 2.5 << "aac" << 44100 << 1 << "fltp";
        QTest::newRow("name with a colon") << "a:b 'c'.ogg" << 1.0 << "vorbis" << 44100 << 1 << "fltp";
    }

    void formats()
    {
        QFETCH(QString, name);
        QFETCH(double, duration);
        QFETCH(QString, codec);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QString, sampleFormat);
        const AudioFacts facts = MediaProbe::probe(file(name));
        // Checked first, because a file that could not be read would fail the later comparisons
        // too and hide the reason given in error.
        QVERIFY2(facts.readable, qPrintable(facts.error));
        QVERIFY(facts.hasAudio);
        // Lossy formats store whole frames, so their length is not exact: an MP3 frame of 1152
        // samples at 44100 Hz alone lasts 26 ms.
        QVERIFY2(qAbs(facts.durationSeconds - duration) < 0.1,
                 qPrintable(QString::number(facts.durationSeconds)));
        QCOMPARE(facts.codec, codec);
        QCOMPARE(facts.sampleRate, rate);
        QCOMPARE(facts.channels, channels);
        QCOMPARE(facts.sampleFormat, sampleFormat);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("name");
        // Written into the file as it is, with two special values: "-" makes no file at all and
        // "fifo" makes a named pipe.
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("text") << "notes.mp3" << QByteArray("these are not sounds\n");
        QTest::newRow("empty") << "empty.wav" << QByteArray();
        QTest::newRow("missing") << "missing.flac" << QByteArray("-");
        // Nobody writes into it: reading it must not wait.
        QTest::newRow("a pipe") << "pipe.mp3" << QByteArray("fifo");
    }

    void unreadableFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        if (contents == "fifo") {
            // Opening a pipe for reading normally blocks until somebody opens it for writing. A
            // probe that opened it in the plain way would hang this test instead of failing it.
            QVERIFY(::mkfifo(QFile::encodeName(file(name)).constData(), 0600) == 0);
        } else if (contents != "-") {
            // The file object ends with this block, which closes the file and writes out its
            // buffer before the probe looks at it. Empty contents still make a file, of zero
            // bytes.
            QFile f(file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        const AudioFacts facts = MediaProbe::probe(file(name));
        QVERIFY(!facts.readable);
        // An unreadable file must come with a reason, whichever way it failed.
        QVERIFY(!facts.error.isEmpty());
        QVERIFY(!facts.hasAudio);
    }

    // Asked to, reading tries the audio: files that decode say nothing, noise that FFmpeg takes for an MP3
    // says why it does not decode, in the words of FFmpeg's own decoding. The stream's bit rate is that of
    // its header.
    void decodingIsTried()
    {
        // Decoding is off unless it is asked for; the last check of this test, made through
        // probe(), depends on that default.
        MediaProbe::ReadingDepth depth;
        depth.tryDecoding = true;
        for (const QString& name : {QStringLiteral("tone.mp3"), QStringLiteral("tone.flac"),
                                    QStringLiteral("tone.m4a"), QStringLiteral("a:b 'c'.ogg")}) {
            const AudioFacts facts = MediaProbe::read(file(name), depth);
            QVERIFY2(facts.decodeError.isEmpty(), qPrintable(name + QLatin1String(": ") + facts.decodeError));
        }
        // Compared with the rate the fixture helper finds for the same stream, so that no number
        // that depends on the encoder is fixed here.
        QCOMPARE(MediaProbe::read(file(QStringLiteral("tone.mp3")), depth).bitRate,
                 AudioFixtures::probe(file(QStringLiteral("tone.mp3"))).streamBitRate);

        // An empty name means that no suitable noise was written. The test then stops here instead
        // of reading a file that does not exist.
        const QString noise = AudioFixtures::writeNoiseTakenForMp3(file(QStringLiteral("noise.mp3")));
        QVERIFY(!noise.isEmpty());
        const AudioFacts facts = MediaProbe::read(noise, depth);
        // A file that opens but does not decode still counts as readable and as having audio; only
        // decodeError tells the difference.
        QVERIFY(facts.readable && facts.hasAudio);
        QVERIFY(!facts.decodeError.isEmpty());
        // When FFmpeg reports no error, value(0) is an empty text. That cannot end with the
        // decodeError just found to be non-empty, so the comparison fails as it should. Only the
        // end is compared because FFmpeg puts the name of the reporting part in front of its
        // messages.
        const QString ffmpegSays = AudioFixtures::decodingErrors(noise).value(0);
        QVERIFY2(ffmpegSays.endsWith(facts.decodeError),
                 qPrintable(ffmpegSays + QLatin1String(" / ") + facts.decodeError));
        // Not asked, nothing is decoded.
        QVERIFY(MediaProbe::probe(noise).decodeError.isEmpty());
    }

    void fileWithoutAudio()
    {
        // A picture stream and nothing else. The file itself is in order, so it must count as
        // readable without audio, not as an error.
        const QString video = file(QStringLiteral("picture only.mkv"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=duration=1:size=64x48"), video});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const AudioFacts facts = MediaProbe::probe(video);
        QVERIFY(facts.readable);
        QVERIFY(!facts.hasAudio);
        QVERIFY(facts.codec.isEmpty());
    }

    // What a copy would carry along besides the first audio stream: a video, more audio streams. A cover is
    // a picture, not a video.
    void streamsBesideTheAudio_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("make"); // after the sine input
        QTest::addColumn<int>("audioStream");
        QTest::addColumn<int>("audioStreams");
        QTest::addColumn<bool>("video");
        // A second input of FFmpeg, in addition to the sine, which is input 0.
        const QStringList testCard{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=duration=1:size=64x48")};
        // Mapping input 1 first makes the video stream 0 and the audio stream 1, so a reader that
        // took the first stream would be wrong. The file is Matroska under an .mp3 name, so its
        // type has to be found from the contents.
        QTest::newRow("video first") << "film.mp3"
                                     << testCard +
                                            QStringList{QStringLiteral("-map"), QStringLiteral("1"),
                                                        QStringLiteral("-map"), QStringLiteral("0"),
                                                        QStringLiteral("-f"),   QStringLiteral("matroska")}
                                     << 1 << 1 << true;
        // The first of the two audio streams is the one reported, and the count tells that there
        // is another.
        QTest::newRow("two audio streams")
            << "two.mka" << QStringList{QStringLiteral("-f"),   QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),   QStringLiteral("sine=f=880:d=2"),
                                        QStringLiteral("-map"), QStringLiteral("0"),
                                        QStringLiteral("-map"), QStringLiteral("1")}
            << 0 << 2 << false;
        // A cover is stored as a video stream too. Only its attached_pic mark keeps it from
        // counting as a video.
        QTest::newRow("a cover") << "covered.mp3"
                                 << QStringList{QStringLiteral("-i"),
                                                file(QStringLiteral("cover.png")),
                                                QStringLiteral("-map"),
                                                QStringLiteral("0"),
                                                QStringLiteral("-map"),
                                                QStringLiteral("1"),
                                                QStringLiteral("-disposition:v"),
                                                QStringLiteral("attached_pic")}
                                 << 0 << 1 << false;
    }

    void streamsBesideTheAudio()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, make);
        QFETCH(int, audioStream);
        QFETCH(int, audioStreams);
        QFETCH(bool, video);
        QProcess ffmpeg;
        // No cover is asked of sineInput(), because each row brings its own second input and its
        // own mapping. The output's name has to stand last.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     sineInput(QStringLiteral("sine=d=1"), false) + make + QStringList{file(name)});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const AudioFacts facts = MediaProbe::probe(file(name));
        QVERIFY(facts.hasAudio);
        QCOMPARE(facts.audioStream, audioStream);
        QCOMPARE(facts.audioStreams, audioStreams);
        QCOMPARE(facts.hasVideo, video);
    }

    // Damage a copy would carry into the joined file, seen while the packets are read: garbage the demuxer
    // passes on as frames, a frame cut short.
    void damageSeenInTheCopyTiming_data()
    {
        QTest::addColumn<QString>("damage");
        // Found from the share of the bytes, which is the share of the time when the bit rate is
        // constant. Half of the 20 seconds is 10, and a cut at six tenths leaves 12.
        QTest::addColumn<double>("near"); // seconds into the 20 s file; below zero for none
        QTest::newRow("none") << "none" << -1.0;
        QTest::newRow("garbage inside") << "garbage" << 10.0;
        QTest::newRow("cut inside a frame") << "cut" << 12.0;
    }

    void damageSeenInTheCopyTiming()
    {
        QFETCH(QString, damage);
        QFETCH(double, near);
        const QString pristine = file(QStringLiteral("twenty.mp3"));
        // Made by the first row and used again by the others. Each row changes only a copy in
        // memory and saves it under the name of its damage, so this file stays whole.
        if (!QFileInfo::exists(pristine))
            AudioFixtures::makeTone(pristine, 20.0, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                                    44100, 2);
        QByteArray bytes = TestFiles::readAll(pristine);
        if (damage == QLatin1String("garbage")) {
            // The fixed seed gives the same garbage in every run. Random bytes can look like frame
            // headers, so a changing seed could change the result.
            QRandomGenerator random(5);
            QByteArray garbage(20000, Qt::Uninitialized);
            for (char& c : garbage)
                c = char(random.bounded(256));
            bytes.insert(bytes.size() / 2, garbage);
        } else if (damage == QLatin1String("cut")) {
            // Multiplied by six before the division by ten, so that little is lost to rounding.
            bytes.truncate(bytes.size() * 6 / 10 + 100);
        }
        const QString damaged = file(damage + QLatin1String(".mp3"));
        TestFiles::writeAll(damaged, bytes);
        const CopyTiming timing = MediaProbe::readCopyTiming(damaged);
        // The undamaged file must show no damage at all; without this row, a reader that reported
        // damage everywhere would pass. There is no position to compare for it.
        if (near < 0) {
            QCOMPARE(timing.damagedPackets, 0);
            return;
        }
        QVERIFY(timing.damagedPackets > 0);
        // One second of tolerance, since the position is worked out from a share of the bytes and
        // the damage is noticed only at a packet near it.
        QVERIFY2(qAbs(timing.firstDamageSeconds - near) < 1.0,
                 qPrintable(QString::number(timing.firstDamageSeconds)));
    }

    // Ogg files chained byte by byte: the second link's timestamps start over, with a set-up of its own.
    void chainedOggStartsOver()
    {
        AudioFixtures::makeTone(file(QStringLiteral("link1.opus")), 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libopus")}, 48000, 2);
        // One channel where the first link has two, so the links differ in their set-up as well as
        // in their timestamps.
        AudioFixtures::makeTone(file(QStringLiteral("link2.opus")), 2.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libopus")}, 48000, 1);
        TestFiles::writeAll(file(QStringLiteral("chain.opus")),
                            TestFiles::readAll(file(QStringLiteral("link1.opus"))) +
                                TestFiles::readAll(file(QStringLiteral("link2.opus"))));
        QVERIFY(MediaProbe::readCopyTiming(file(QStringLiteral("chain.opus"))).startsOver);
        // The second link alone must not be reported. This shows that the chaining caused the
        // result above and not something in the file itself.
        QVERIFY(!MediaProbe::readCopyTiming(file(QStringLiteral("link2.opus"))).startsOver);
    }

    // Common tags and the cover, from the places each format keeps them: ID3v2, MP4 atoms, Vorbis comments in
    // FLAC (container) and in Ogg/Opus (stream), ASF, APE, RIFF INFO and an AIFF's ID3 chunk.
    void tagsAndPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codecArgs");
        QTest::addColumn<bool>("withCover");
        QTest::addColumn<QStringList>("written");  // key=value as given to FFmpeg
        QTest::addColumn<QStringList>("expected"); // key=value as read, sorted by key
        const QStringList all{QStringLiteral("title=Song é"),    QStringLiteral("album=Record"),
                              QStringLiteral("artist=Band"),     QStringLiteral("album_artist=Various"),
                              QStringLiteral("composer=Writer"), QStringLiteral("genre=Jazz"),
                              QStringLiteral("date=1999"),       QStringLiteral("comment=a = b; #c"),
                              QStringLiteral("track=7")};
        // The first eight of the nine tags: the track number is written but not expected among
        // those read. Sorting the complete entries gives the order of the keys, because "=" comes
        // before "_" and so album stays ahead of album_artist.
        QStringList sorted = all.mid(0, 8);
        sorted.sort();
        const QStringList mp3{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
        QTest::newRow("MP3 with a cover") << "t.mp3" << mp3 << true << all << sorted;
        QTest::newRow("M4A with a cover")
            << "t.m4a" << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")} << true << all << sorted;
        // Without codec arguments FFmpeg chooses the encoder from the file's extension.
        QTest::newRow("FLAC with a cover") << "t.flac" << QStringList() << true << all << sorted;
        QTest::newRow("OGG") << "t.ogg" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")}
                             << false << all << sorted;
        QTest::newRow("OPUS") << "t.opus" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus")}
                              << false << all << sorted;
        QTest::newRow("WMA") << "t.wma" << QStringList{QStringLiteral("-c:a"), QStringLiteral("wmav2")}
                             << false << all << sorted;
        QTest::newRow("WV") << "t.wv" << QStringList() << false << all << sorted;
        // FFmpeg writes an ID3 chunk into an AIFF only when it is asked to, and the cover has no
        // other place there.
        QTest::newRow("AIFF with ID3 and a cover")
            << "t.aiff" << QStringList{QStringLiteral("-write_id3v2"), QStringLiteral("1")} << true << all
            << sorted;
        // RIFF INFO has no fields for a composer or an album artist.
        QTest::newRow("WAV") << "t.wav" << QStringList() << false << all
                             << QStringList{
                                    QStringLiteral("album=Record"),      QStringLiteral("artist=Band"),
                                    QStringLiteral("comment=a = b; #c"), QStringLiteral("date=1999"),
                                    QStringLiteral("genre=Jazz"),        QStringLiteral("title=Song é")};
        // Names in capitals, and the names other taggers give an album artist and a comment.
        QTest::newRow("other names") << "names.ogg"
                                     << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")}
                                     << false
                                     << QStringList{QStringLiteral("TITLE=Loud"),
                                                    QStringLiteral("ALBUMARTIST=Them"),
                                                    QStringLiteral("DESCRIPTION=Said")}
                                     << QStringList{QStringLiteral("album_artist=Them"),
                                                    QStringLiteral("comment=Said"),
                                                    QStringLiteral("title=Loud")};
        // FFmpeg still puts the name of its own software into such a file, so an empty result
        // shows that tags outside the common ones are left out.
        QTest::newRow("no tags") << "bare.mp3" << mp3 << false << QStringList() << QStringList();
    }

    void tagsAndPicture()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codecArgs);
        QFETCH(bool, withCover);
        QFETCH(QStringList, written);
        QFETCH(QStringList, expected);
        QStringList args = sineInput(QStringLiteral("sine=duration=1"), withCover);
        args += codecArgs;
        // Each tag is an argument of its own and no shell is involved, so blanks, semicolons and
        // the hash need no quoting. FFmpeg splits at the first equals sign only, which lets the
        // comment keep the one in its text.
        for (const QString& tag : written)
            args << QStringLiteral("-metadata") << tag;
        args << file(name);
        QVERIFY(ffmpegMakes(args));

        const AudioFacts facts = MediaProbe::probe(file(name), MediaProbe::TagReading::Read);
        QVERIFY2(facts.readable, qPrintable(facts.error));
        QStringList read;
        // Put together in the order in which the container hands out its keys and then compared as
        // a list, so a missing, additional or doubled tag fails as well as a wrong value.
        for (auto it = facts.tags.cbegin(); it != facts.tags.cend(); ++it)
            read << it.key() + QLatin1Char('=') + it.value();
        QCOMPARE(read, expected);
        QCOMPARE(facts.hasPicture(), withCover);
        if (withCover) {
            QCOMPARE(facts.pictureCodec, QStringLiteral("png"));
            QVERIFY(facts.pictureStream != 0); // the audio comes first in every file made here
        }
        // A list does not hold the tags of every file.
        const AudioFacts plain = MediaProbe::probe(file(name));
        QVERIFY(plain.tags.isEmpty());
        // Without tag reading the tags stay empty, but the cover is still found, and in the same
        // stream.
        QCOMPARE(plain.pictureStream, facts.pictureStream);
    }

    // A file's own chapters, with their titles and starts, from each place they are kept: an M4B's chapter
    // track, Matroska chapters, ID3v2 CHAP frames, and CHAPTERnnn comments in Ogg and FLAC. Read with the
    // tags only.
    void ownChapters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codecArgs");
        // True for formats that keep chapters as ordinary comments, which the test can write as
        // metadata. The others get theirs from a separate metadata file.
        QTest::addColumn<bool>("asComments");
        QTest::addColumn<QString>("untitled"); // what an untitled chapter is read as
        const QString none;
        const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac")};
        QTest::newRow("M4B") << "ch.m4b" << aac << false << none;
        QTest::newRow("MKA") << "ch.mka" << aac << false << none;
        // FFmpeg names an ID3v2 chapter without a title by its element's id.
        QTest::newRow("MP3") << "ch.mp3" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}
                             << false << "ch2";
        QTest::newRow("OGG") << "ch.ogg" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")}
                             << true << none;
        QTest::newRow("FLAC") << "ch.flac" << QStringList() << true << none;
    }

    void ownChapters()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codecArgs);
        QFETCH(bool, asComments);
        QFETCH(QString, untitled);
        // The first title holds an equals sign, the second a letter outside ASCII, and the third
        // chapter has no title.
        const QStringList titles{QStringLiteral("First = one"), QStringLiteral("Second é"), QString()};
        const QList<double> starts{0.0, 1.25, 2.5};
        QStringList args = sineInput(QStringLiteral("sine=duration=3.5"), false);
        if (asComments) {
            for (int i = 0; i < titles.size(); ++i) {
                // Three digits padded with zeros: the first chapter gives CHAPTER001.
                const QString key = QStringLiteral("CHAPTER%1").arg(i + 1, 3, 10, QLatin1Char('0'));
                // The seconds are padded to six characters with three decimals, so 1.25 becomes
                // 00:00:01.250.
                args << QStringLiteral("-metadata")
                     << key + QStringLiteral("=00:00:%1").arg(starts[i], 6, 'f', 3, QLatin1Char('0'));
                // An untitled chapter gets no NAME comment at all, not an empty one.
                if (!titles[i].isEmpty())
                    args << QStringLiteral("-metadata") << key + QStringLiteral("NAME=") + titles[i];
            }
        } else {
            QByteArray metadata = ";FFMETADATA1\n";
            for (int i = 0; i < titles.size(); ++i) {
                // The time base makes each unit a millisecond, so 1.25 seconds is written as 1250.
                // A chapter ends where the next one starts, and the last at 3500, the end of the
                // 3.5 second sine.
                metadata +=
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(qRound(starts[i] * 1000)) +
                    "\nEND=" +
                    QByteArray::number(i + 1 < starts.size() ? qRound(starts[i + 1] * 1000) : 3500) + "\n";
                // The equals sign separates key and value in this file format, so the one inside a
                // title has to be escaped with a backslash.
                if (!titles[i].isEmpty())
                    metadata += "title=" + titles[i].toUtf8().replace("=", "\\=") + "\n";
            }
            // Needs this-> because the new variable has the same name as the method and hides it
            // from here on.
            QFile file(this->file(name + QStringLiteral(".txt")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(metadata) == metadata.size());
            // Writes out the buffer; FFmpeg would otherwise find the file empty or incomplete.
            file.close();
            // The metadata file becomes input 1 after the sine. Only the audio of input 0 is
            // copied over, and the chapters are taken from input 1.
            args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i")
                 << file.fileName() << QStringLiteral("-map") << QStringLiteral("0:a")
                 << QStringLiteral("-map_chapters") << QStringLiteral("1");
        }
        args += codecArgs;
        args << file(name);
        QVERIFY(ffmpegMakes(args));

        // Checked on the same file as below, so the empty list comes from not asking for tags and
        // not from a file without chapters.
        QVERIFY(MediaProbe::probe(file(name)).chapters.isEmpty());
        const AudioFacts facts = MediaProbe::probe(file(name), MediaProbe::TagReading::Read);
        QCOMPARE(facts.chapters.size(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            // In the MP3 the third chapter, counted from 0, reads as ch2; in the other formats an
            // untitled chapter stays empty.
            QCOMPARE(facts.chapters[i].title, titles[i].isEmpty() ? untitled : titles[i]);
            // Two milliseconds allow for the rounding between the time units of the formats.
            QVERIFY2(qAbs(facts.chapters[i].start - starts[i]) < 0.002,
                     qPrintable(QString::number(facts.chapters[i].start)));
            // Only the order is checked, because chapters kept as comments state a start but no
            // end.
            QVERIFY(facts.chapters[i].end >= facts.chapters[i].start);
        }
    }

    // The priming each encoder puts before a file's own start, as a join by stream copy keeps it.
    void copyTiming_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codecArgs");
        QTest::addColumn<int>("rate");
        // In samples at the row's own rate, as the encoder puts them before the first real sample.
        QTest::addColumn<qint64>("lead");
        // One AAC frame of 1024 samples.
        QTest::newRow("AAC in MP4") << "c.m4a" << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")}
                                    << 44100 << qint64(1024);
        // LAME's own delay of 576 samples and the 529 of an MP3 decoder together give 1105, the
        // number of samples to skip.
        QTest::newRow("MP3 from LAME")
            << "c.mp3" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")} << 44100
            << qint64(576 + 529);
        QTest::newRow("Opus") << "c.opus" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus")}
                              << 48000 << qint64(312);
        // Formats without loss put nothing in front, so the lead is 0 here and for WAV.
        QTest::newRow("FLAC") << "c.flac" << QStringList() << 44100 << qint64(0);
        QTest::newRow("WAV") << "c.wav" << QStringList() << 22050 << qint64(0);
    }

    void copyTiming()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codecArgs);
        QFETCH(int, rate);
        QFETCH(qint64, lead);
        constexpr double kSeconds = 1.3;
        AudioFixtures::makeTone(file(name), kSeconds, codecArgs, rate, 2);
        const CopyTiming timing = MediaProbe::readCopyTiming(file(name));
        QVERIFY2(timing.known, qPrintable(timing.error));
        QCOMPARE(timing.sampleRate, rate);
        QCOMPARE(timing.leadSamples, lead);
        // Everything coded, priming and padding included: at least the tone, at most a few frames more.
        const qint64 tone = qRound64(kSeconds * rate);
        // For 1.3 seconds at 44100 Hz the tone has 57330 samples. Without the lead, the coded
        // samples must cover it and may exceed it by less than 3000, which leaves room for two MP3
        // frames of 1152 samples.
        QVERIFY2(timing.codedSamples - lead >= tone && timing.codedSamples - lead < tone + 3000,
                 qPrintable(QString::number(timing.codedSamples)));
        // A file that does not exist must be reported as not known, so that zeros are not taken
        // for a real timing.
        QCOMPARE(MediaProbe::readCopyTiming(file(QStringLiteral("missing.m4a"))).known, false);
    }

    // MP3 files are timed from their frame headers where that is safe; every layout must give what reading
    // the file packet by packet gives (ffprobe here).
    void mp3CopyTiming_data()
    {
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<QString>("change"); // what is done to the file afterwards
        const QString lame = QStringLiteral("libmp3lame");
        QTest::newRow("VBR, 44.1 kHz")
            << QStringList{QStringLiteral("-q:a"), QStringLiteral("2")} << QString();
        QTest::newRow("CBR, 48 kHz") << QStringList{QStringLiteral("-b:a"), QStringLiteral("192k"),
                                                    QStringLiteral("-ar"), QStringLiteral("48000")}
                                     << QString();
        // Layer III frames hold 576 samples at the low rates of MPEG-2 and 2.5, not 1152. A reader
        // with the larger number built in would count twice the samples in this row and the next.
        QTest::newRow("MPEG-2, 22.05 kHz mono")
            << QStringList{QStringLiteral("-ar"), QStringLiteral("22050"), QStringLiteral("-ac"),
                           QStringLiteral("1"),   QStringLiteral("-b:a"),  QStringLiteral("32k")}
            << QString();
        QTest::newRow("MPEG-2.5, 8 kHz mono")
            << QStringList{QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"),
                           QStringLiteral("1"),   QStringLiteral("-b:a"), QStringLiteral("16k")}
            << QString();
        QTest::newRow("tags and a cover before, ID3v1 after")
            << QStringList{QStringLiteral("-q:a"),         QStringLiteral("4"),
                           QStringLiteral("-write_id3v1"), QStringLiteral("1"),
                           QStringLiteral("-metadata"),    QStringLiteral("title=Tagged")}
            << QStringLiteral("cover");
        // The info frame is where the encoder's delay and padding are written. Without it nothing
        // is left to read them from, and the timing must still agree with ffprobe.
        QTest::newRow("no info frame")
            << QStringList{QStringLiteral("-write_xing"), QStringLiteral("0")} << QString();
        QTest::newRow("junk after the last frame") << QStringList() << QStringLiteral("junk");
        // The second half brings an info frame of its own in the middle of the stream, so what the
        // first one says no longer describes the whole file.
        QTest::newRow("two files end to end") << QStringList() << QStringLiteral("twice");
        QTest::newRow("last frame cut short") << QStringList() << QStringLiteral("cut");
        QTest::newRow("a frame damaged") << QStringList() << QStringLiteral("damage");
    }

    void mp3CopyTiming()
    {
        QFETCH(QStringList, encoding);
        QFETCH(QString, change);
        // All rows write the same file; the -y from sineInput() lets FFmpeg replace it.
        const QString path = file(QStringLiteral("timed.mp3"));
        QStringList args = sineInput(QStringLiteral("sine=frequency=440:duration=6.3:sample_rate=44100"),
                                     change == QLatin1String("cover"));
        // The row's arguments come after the general ones, and FFmpeg takes the last value of a
        // repeated option. That is how "-ac 1" of the mono rows wins over the two channels set
        // here.
        args << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:a")
             << QStringLiteral("libmp3lame") << encoding << path;
        QVERIFY(ffmpegMakes(args));

        QFile mp3(path);
        QVERIFY(mp3.open(QIODevice::ReadWrite));
        // Reading everything leaves the position at the end of the file, so the junk and the
        // second copy written below are appended.
        const QByteArray whole = mp3.readAll();
        if (change == QLatin1String("junk")) {
            // Contains no 0xFF byte, with which every MPEG frame header begins, so no frame can be
            // found in it.
            mp3.write(QByteArray(700, '\x55'));
        } else if (change == QLatin1String("twice")) {
            mp3.write(whole);
        } else if (change == QLatin1String("cut")) {
            QVERIFY(mp3.resize(whole.size() - 100));
        } else if (change == QLatin1String("damage")) {
            // Overwrites bytes in the middle without changing the file's size. At FFmpeg's usual
            // 128 kbit/s a frame has about 144 * 128000 / 44100 = 417 bytes, so 1000 zeros wipe
            // out at least one frame header.
            QVERIFY(mp3.seek(whole.size() / 2));
            mp3.write(QByteArray(1000, '\0'));
        }
        // Has to happen before ffprobe and MediaProbe open the file, or changes still in the
        // buffer would be missing.
        mp3.close();

        const PacketTiming expected = packetTiming(path);
        // packetTiming() returns only zeros when it fails. They must not be used as expected
        // values.
        QVERIFY(expected.packets > 0);
        // The timing can be had by itself or together with the other facts, by setting the second
        // field of the reading depth. Both ways must give the same numbers.
        for (const CopyTiming& timing :
             {MediaProbe::readCopyTiming(path), MediaProbe::read(path, {{}, true}).copyTiming}) {
            QVERIFY2(timing.known, qPrintable(timing.error));
            QCOMPARE(timing.sampleRate, expected.sampleRate);
            // Every coded sample counts, lead and padding included: 243 packets of 1152 samples
            // make 279936.
            QCOMPARE(timing.codedSamples, expected.packets * expected.samplesPerPacket);
            QCOMPARE(timing.leadSamples, expected.leadSamples);
            QCOMPARE(timing.paddingSamples, expected.lastPadding);
        }
    }

    void containers_data()
    {
        // Only the name counts, since muxerFor() picks the muxer from it. No file is made under
        // these paths.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("holds");
        QTest::newRow("mp3 into .mp3") << "/o/x.mp3"
                                       << "mp3" << true;
        QTest::newRow("mp3 into .flac") << "/o/x.flac"
                                        << "mp3" << false;
        QTest::newRow("flac into .flac") << "/o/x.flac"
                                         << "flac" << true;
        QTest::newRow("mp3 into .wav") << "/o/x.wav"
                                       << "mp3" << true;
        QTest::newRow("pcm into .wav") << "/o/x.wav"
                                       << "pcm_s16le" << true;
        QTest::newRow("aac into .m4a") << "/o/x.m4a"
                                       << "aac" << true;
        QTest::newRow("vorbis into .m4a") << "/o/x.m4a"
                                          << "vorbis" << false;
        QTest::newRow("mp3 into .mka") << "/o/x.mka"
                                       << "mp3" << true;
        QTest::newRow("pcm into .ogg") << "/o/x.ogg"
                                       << "pcm_s16le" << false;
    }

    void containers()
    {
        QFETCH(QString, output);
        QFETCH(QString, codec);
        QFETCH(bool, holds);
        // An empty optional is a third answer, neither yes nor no. Every pair in the table must
        // get a definite one, and that is checked before the value is taken out.
        const std::optional<bool> answer =
            MediaProbe::containerCanHold(MediaProbe::muxerFor(output), codec, 44100, 2);
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, holds);
    }

    // A reading nobody waits for any more (cancelled, or its scheduler gone) stops at FFmpeg's next look
    // rather than reading the file to its end. The test holds it in open(), abandons it, then lets it go: it
    // then reads a few kilobytes of a 26 MB file whose copy timing would read every packet, and delivers
    // nothing.
    void anAbandonedReadingStops_data()
    {
        QTest::addColumn<int>("ending"); // 0: kept, 1: cancelled, 2: the scheduler destroyed
        QTest::newRow("kept") << 0;
        QTest::newRow("cancelled") << 1;
        QTest::newRow("scheduler gone") << 2;
    }

    void anAbandonedReadingStops()
    {
        QFETCH(int, ending);
        // Each row has a file of its own, so no reading or lease of an earlier row can touch it.
        const QString big = file(QStringLiteral("big %1.wav").arg(ending));
        // 300 seconds at 44100 Hz with one channel of two bytes make 26460000 bytes, enough to
        // tell a complete reading from one that stopped.
        AudioFixtures::makeTone(big, 300.0);
        // Held by pointer so that one row can destroy it in the middle of a reading.
        auto scheduler = std::make_unique<ProbeScheduler>();
        scheduler->setDepth({MediaProbe::TagReading::Read, true});
        QSignalSpy probed(scheduler.get(), &ProbeScheduler::probed);
        // Has to be in place before the request, or the reading could open the file without being
        // stopped.
        LeasedFile lease(big);
        QVERIFY(lease.isHeld());
        scheduler->request(7, big);
        // From here on the reading is known to be waiting in open() and has read nothing of the
        // file. Cancelling earlier might hit a request that had not started.
        QTRY_VERIFY_WITH_TIMEOUT(lease.isWaitedFor(), 30000);
        if (ending == 1)
            scheduler->cancelAll();
        else if (ending == 2)
            scheduler.reset();
        // Taken after the reading is abandoned and before it may go on, so the difference holds
        // what it reads from now on, and apart from that little more than the test's own reading
        // of the counter.
        const qint64 before = bytesRead();
        QVERIFY(lease.letOneOpeningThrough(60000)); // once the reading has closed the file
        const qint64 read = bytesRead() - before;
        const qint64 size = QFileInfo(big).size();
        if (ending == 0) {
            // The row that keeps its reading proves the measurement: it must show at least the
            // whole file, or the small numbers of the other rows would mean nothing.
            QVERIFY2(read >= size, qPrintable(QString::number(read)));
            // The result comes from another thread and needs the event loop to run before the spy
            // sees it.
            QTRY_COMPARE(probed.size(), 1);
            QVERIFY(probed.constFirst().at(1).value<AudioFacts>().copyTiming.known);
        } else {
            // A tenth of the file is about 2.6 MB, far above the few kilobytes needed to recognise
            // it and far below a complete reading.
            QVERIFY2(read < size / 10, qPrintable(QString::number(read)));
            // Gives a signal sent by mistake the time to arrive. Without this wait the count would
            // be 0 in any case. The spy keeps its list even when the scheduler is gone.
            QTest::qWait(50);
            QCOMPARE(probed.size(), 0);
        }
    }
};

// Needs no display, as it runs under QCoreApplication; its event loop is what delivers the
// scheduler's signals in the last test.
QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
