#include "JoinedFileHarness.h"
#include "OutputFormatByName.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace JoinedFileHarness;

namespace {

constexpr int kRate = 44100; // at which parts are made and outputs decoded
// Each recording of a part follows this much silence, so that where its sound begins can be found.
constexpr int kGapSamples = kRate / 4;

const QString kRecordings = QStringLiteral("/usr/share/sounds/alsa/");

// Three parts of an audiobook, of 3, 4 and 2 chapters: one recording each.
const QList<QStringList> kParts{
    {QStringLiteral("Front_Center"), QStringLiteral("Front_Left"), QStringLiteral("Rear_Right")},
    {QStringLiteral("Front_Right"), QStringLiteral("Rear_Center"), QStringLiteral("Side_Left"),
     QStringLiteral("Side_Right")},
    {QStringLiteral("Rear_Left"), QStringLiteral("Noise")},
};

QString chapterTitle(int part, int chapter)
{
    return QStringLiteral("Part %1 = chapter %2; é").arg(part + 1).arg(chapter + 1);
}

QString escaped(QString value)
{
    return value.replace(QLatin1Char('='), QLatin1String("\\="))
        .replace(QLatin1Char(';'), QLatin1String("\\;"));
}

// The streams other than audio and MP4's chapter track: each must be an attached picture.
QList<QJsonObject> pictureStreams(const QJsonObject& probed)
{
    QList<QJsonObject> result;
    for (const QJsonValue& value : probed.value(QStringLiteral("streams")).toArray()) {
        const QString type = value.toObject().value(QStringLiteral("codec_type")).toString();
        if (type != QLatin1String("audio") && type != QLatin1String("data"))
            result.append(value.toObject());
    }
    return result;
}

bool isAttachedPicture(const QJsonObject& stream)
{
    return stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video") &&
           stream.value(QStringLiteral("disposition"))
                   .toObject()
                   .value(QStringLiteral("attached_pic"))
                   .toInt() == 1;
}

// The picture's bytes as the file holds them.
QByteArray pictureBytes(const QString& path)
{
    return ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                   QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                   QStringLiteral("image2pipe"), QStringLiteral("-")})
        .output;
}

// The whole file decoded to mono 16-bit at kRate; fails the test on a decoding error.
QByteArray decodedMono(const QString& path)
{
    const Run decoded =
        ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QString::number(kRate),
                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-")});
    if (!decoded.ok || !decoded.errors.isEmpty())
        qWarning("%s does not decode: %s", qPrintable(path), qPrintable(decoded.errors));
    return decoded.ok && decoded.errors.isEmpty() ? decoded.output : QByteArray();
}

} // namespace

// Audiobooks and albums made whole: M4B parts whose own chapters are kept where they land, the details and
// chapter names chosen, a folder's picture as the cover, and a re-encode's bit rate and mono. Each output is
// read back with ffprobe and a full decode.
class TestAudiobook final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_parts;
    // Per part and chapter: where its recording's sound begins after the chapter's start (seconds).
    QList<QList<double>> m_soundAfterStart;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // One M4B part: its recordings after a gap each, a chapter at each gap's start, named.
    void makePart(int part)
    {
        const QStringList& recordings = kParts[part];
        QStringList args{QStringLiteral("-y")};
        QString filter;
        QByteArray metadata = ";FFMETADATA1\ntitle=Part " + QByteArray::number(part + 1) + '\n';
        qint64 at = 0;
        QList<double> sounds;
        for (int i = 0; i < recordings.size(); ++i) {
            const QString wav = kRecordings + recordings[i] + QLatin1String(".wav");
            args << QStringLiteral("-i") << wav;
            filter += QStringLiteral("[%1:a]aresample=%2,adelay=%3S:all=1[a%1];")
                          .arg(i)
                          .arg(kRate)
                          .arg(kGapSamples);
            const QByteArray mono = decode(wav, kRate, 1);
            const qint64 length = kGapSamples + mono.size() / 2;
            metadata += "[CHAPTER]\nTIMEBASE=1/" + QByteArray::number(kRate) +
                        "\nSTART=" + QByteArray::number(at) + "\nEND=" + QByteArray::number(at + length) +
                        "\ntitle=" + escaped(chapterTitle(part, i)).toUtf8() + '\n';
            sounds << double(kGapSamples + firstSound(mono, 0)) / kRate;
            at += length;
        }
        for (int i = 0; i < recordings.size(); ++i)
            filter += QStringLiteral("[a%1]").arg(i);
        filter += QStringLiteral("concat=n=%1:v=0:a=1[a]").arg(recordings.size());
        const QString metadataFile = path(QStringLiteral("part%1.txt").arg(part + 1));
        TestFiles::writeAll(metadataFile, metadata);
        args << QStringLiteral("-i") << metadataFile << QStringLiteral("-filter_complex") << filter
             << QStringLiteral("-map") << QStringLiteral("[a]") << QStringLiteral("-map_metadata")
             << QString::number(recordings.size()) << QStringLiteral("-map_chapters")
             << QString::number(recordings.size()) << QStringLiteral("-c:a") << QStringLiteral("aac")
             << QStringLiteral("-b:a") << QStringLiteral("96k");
        const QString made = path(QStringLiteral("parts/part %1.m4b").arg(part + 1));
        args << made;
        const Run run = ffmpeg(args);
        QVERIFY2(run.ok, qPrintable(run.errors));
        m_parts << made;
        m_soundAfterStart << sounds;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("parts"))));
        for (int part = 0; part < kParts.size(); ++part)
            makePart(part);
        QCOMPARE(m_parts.size(), 3);
    }

    // Three M4B parts of 3, 4 and 2 chapters give an M4B of 9 chapters, named as they were, each starting
    // where its recording does, whether the parts are copied or re-encoded; with the parts' own chapters
    // turned off, one chapter a part.
    void partsKeepTheirChapters_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("keep");
        QTest::newRow("by stream copy") << true << true;
        QTest::newRow("re-encoded") << false << true;
        QTest::newRow("one chapter a part") << true << false;
    }

    void partsKeepTheirChapters()
    {
        QFETCH(bool, copy);
        QFETCH(bool, keep);
        const QString output =
            path(QStringLiteral("book %1.m4b").arg(QString::fromLatin1(QTest::currentDataTag())));
        JoinOptions options{!copy, outputFormat("M4B"), true};
        options.output.keepSourceChapters = keep;
        const JoinOutcome joined = join(m_parts, output, options, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined, qPrintable(joined.message + joined.log));
        const QJsonObject probed = probe(output);
        QCOMPARE(
            probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString(),
            QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));
        const QByteArray mono = decodedMono(output);
        QVERIFY(!mono.isEmpty());
        const QList<ChapterRead> chapters = chaptersOf(probed);

        if (!keep) {
            QCOMPARE(chapters.size(), 3);
            for (int part = 0; part < 3; ++part)
                QCOMPARE(chapters[part].title, QStringLiteral("Part %1").arg(part + 1)); // its title tag
            return;
        }
        QCOMPARE(chapters.size(), 9);
        int index = 0;
        for (int part = 0; part < kParts.size(); ++part) {
            for (int chapter = 0; chapter < kParts[part].size(); ++chapter, ++index) {
                const ChapterRead& read = chapters[index];
                QCOMPARE(read.title, chapterTitle(part, chapter));
                const double expected = read.start + m_soundAfterStart[part][chapter];
                const qint64 sound = firstSound(mono, qRound64(read.start * kRate));
                QVERIFY(sound >= 0);
                const double heard = double(sound) / kRate;
                QVERIFY2(qAbs(heard - expected) < 0.02,
                         qPrintable(QStringLiteral("%1 starts at %2: its sound is at %3, expected at %4")
                                        .arg(read.title)
                                        .arg(read.start)
                                        .arg(heard)
                                        .arg(expected)));
            }
        }
    }

    // A picture beside the first source becomes the cover byte for byte, as an attached picture; a chosen
    // picture takes its place, and none can be chosen.
    void cover_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("choice"); // "default", "file" or "none"
        for (const char* format : {"M4B", "MP3", "FLAC"})
            QTest::addRow("%s with the folder's picture", format) << QString::fromLatin1(format) << "default";
        QTest::newRow("M4B with a chosen picture") << "M4B"
                                                   << "file";
        QTest::newRow("MP3 without a cover") << "MP3"
                                             << "none";
    }

    void cover()
    {
        QFETCH(QString, format);
        QFETCH(QString, choice);
        const QString folder = path(QStringLiteral("album"));
        const QString folderPicture = folder + QLatin1String("/Cover.JPG");
        const QString chosenPicture = path(QStringLiteral("chosen.png"));
        if (!QFile::exists(folderPicture)) {
            QVERIFY(QDir().mkpath(folder));
            // FLAC sources without a picture, and pictures that are not the first found by name.
            for (const char* name : {"01 one.flac", "02 two.flac"}) {
                const Run made = makeSource(folder + QLatin1Char('/') + QLatin1String(name), 1.0, 440,
                                            {QStringLiteral("-c:a"), QStringLiteral("flac")}, kRate);
                QVERIFY2(made.ok, qPrintable(made.errors));
            }
            for (const auto& [picture, size] :
                 {std::pair{folderPicture, "64x48"},
                  std::pair{QString(folder + QLatin1String("/front.png")), "16x16"},
                  std::pair{chosenPicture, "24x24"}}) {
                const Run made = ffmpeg({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                         QStringLiteral("-i"),
                                         QStringLiteral("testsrc=size=%1:rate=1").arg(QLatin1String(size)),
                                         QStringLiteral("-frames:v"), QStringLiteral("1"),
                                         QStringLiteral("-f"), QStringLiteral("image2"), picture});
                QVERIFY2(made.ok, qPrintable(made.errors));
            }
        }
        JoinOptions options{true, outputFormat(format), true};
        if (choice == QLatin1String("file"))
            options.output.cover = {CoverChoice::Kind::File, chosenPicture};
        else if (choice == QLatin1String("none"))
            options.output.cover = {CoverChoice::Kind::None, {}};
        const QString output = path(QStringLiteral("covered %1.%2")
                                        .arg(QString::fromLatin1(QTest::currentDataTag()), format.toLower()));
        const JoinOutcome joined =
            join({folder + QLatin1String("/01 one.flac"), folder + QLatin1String("/02 two.flac")}, output,
                 options, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined, qPrintable(joined.message + joined.log));
        QVERIFY(!decodedMono(output).isEmpty());
        const QList<QJsonObject> pictures = pictureStreams(probe(output));
        if (choice == QLatin1String("none")) {
            QVERIFY(pictures.isEmpty());
            return;
        }
        QCOMPARE(pictures.size(), 1);
        QVERIFY(isAttachedPicture(pictures.first()));
        const QString expected = choice == QLatin1String("file") ? chosenPicture : folderPicture;
        QCOMPARE(pictureBytes(output), TestFiles::readAll(expected));
    }

    // The chosen details and chapter names, where each container keeps them: MP4 atoms, ID3v2 frames (the
    // narrator as TCOM), Vorbis comments (COMPOSER) and their chapters.
    void detailsAndChapterNames_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format : {"M4B", "MP3", "OGG", "FLAC", "OPUS"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }

    void detailsAndChapterNames()
    {
        QFETCH(QString, format);
        const QString folder = path(QStringLiteral("tagged"));
        QStringList sources;
        for (int i = 0; i < 2; ++i) {
            sources << folder + QStringLiteral("/%1.mp3").arg(i + 1);
            if (!QFile::exists(sources.last())) {
                QVERIFY(QDir().mkpath(folder));
                const Run made = makeSource(
                    sources.last(), 1.0, 440 + 220 * i,
                    {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, kRate,
                    {QStringLiteral("title=Track %1").arg(i + 1), QStringLiteral("artist=Source Artist"),
                     QStringLiteral("album=Source Album"), QStringLiteral("genre=Rock")});
                QVERIFY2(made.ok, qPrintable(made.errors));
            }
        }
        JoinOptions options{true, outputFormat(format), true};
        const QMap<OutputDetails::Field, QString> chosen{
            {OutputDetails::Field::Title, QStringLiteral("The Book = 1")},
            {OutputDetails::Field::Author, QStringLiteral("A. Writer")},
            {OutputDetails::Field::Narrator, QStringLiteral("N. Reader")},
            {OutputDetails::Field::Album, QStringLiteral("Collected; Works")},
            {OutputDetails::Field::Year, QStringLiteral("2024")},
            {OutputDetails::Field::Genre, QStringLiteral("Audiobook")},
            {OutputDetails::Field::Description, QStringLiteral("Read aloud.\nTwice.")}};
        for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
            options.output.details.set(it.key(), it.value());
        options.output.chapterNames = {QStringLiteral("Opening #1"), QStringLiteral("Closing \\ é")};
        const QString output = path(QStringLiteral("details.") + format.toLower());
        const JoinOutcome joined = join(sources, output, options, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined, qPrintable(joined.message + joined.log));
        QVERIFY(!decodedMono(output).isEmpty());
        const QJsonObject probed = probe(output);
        const QMap<QString, QString> read = tagsRead(probed);
        const QMap<QString, QString> expected{
            {QStringLiteral("title"), QStringLiteral("The Book = 1")},
            {QStringLiteral("artist"), QStringLiteral("A. Writer")},
            {QStringLiteral("composer"), QStringLiteral("N. Reader")},
            {QStringLiteral("album"), QStringLiteral("Collected; Works")},
            {QStringLiteral("date"), QStringLiteral("2024")},
            {QStringLiteral("genre"), QStringLiteral("Audiobook")},
            {QStringLiteral("comment"), QStringLiteral("Read aloud.\nTwice.")}};
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(read.value(it.key()), it.value());
        const QList<ChapterRead> chapters = chaptersOf(probed);
        QCOMPARE(chapters.size(), 2);
        QCOMPARE(chapters[0].title, options.output.chapterNames[0]);
        QCOMPARE(chapters[1].title, options.output.chapterNames[1]);
    }

    // A stereo MP3 book re-encoded into a 64 kbps mono M4B is mono and near 64 kbps; a stream copy ignores
    // the quality.
    void quality_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("re-encoded") << false;
        QTest::newRow("by stream copy") << true;
    }

    void quality()
    {
        QFETCH(bool, copy);
        const QString stereo =
            path(copy ? QStringLiteral("stereo book.m4a") : QStringLiteral("stereo book.mp3"));
        if (!QFile::exists(stereo)) {
            // Speech on each side, a different recording on each.
            QStringList args{QStringLiteral("-y")};
            const QStringList left{QStringLiteral("Front_Left"), QStringLiteral("Rear_Left"),
                                   QStringLiteral("Side_Left"), QStringLiteral("Front_Center")};
            const QStringList right{QStringLiteral("Front_Right"), QStringLiteral("Rear_Right"),
                                    QStringLiteral("Side_Right"), QStringLiteral("Rear_Center")};
            for (const QString& name : left + right)
                args << QStringLiteral("-i") << kRecordings + name + QLatin1String(".wav");
            args << QStringLiteral("-filter_complex")
                 << QStringLiteral(
                        "[0:a][1:a][2:a][3:a]concat=n=4:v=0:a=1[l];[4:a][5:a][6:a][7:a]concat=n=4:v=0:a=1[r];"
                        "[l][r]join=inputs=2:channel_layout=stereo,aloop=loop=2:size=300000[a]")
                 << QStringLiteral("-map") << QStringLiteral("[a]");
            args += copy ? QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                       QStringLiteral("128k")}
                         : QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                       QStringLiteral("-b:a"), QStringLiteral("128k")};
            args << stereo;
            const Run made = ffmpeg(args);
            QVERIFY2(made.ok, qPrintable(made.errors));
        }
        JoinOptions options{!copy, outputFormat("M4B"), true};
        options.quality = {64, true};
        const QString output =
            path(QStringLiteral("quality %1.m4b").arg(QString::fromLatin1(QTest::currentDataTag())));
        const JoinOutcome joined = join({stereo}, output, options, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined, qPrintable(joined.message + joined.log));
        QVERIFY(!decodedMono(output).isEmpty());
        QJsonObject audio;
        for (const QJsonValue& stream : probe(output).value(QStringLiteral("streams")).toArray()) {
            if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
                audio = stream.toObject();
        }
        QCOMPARE(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        const double bitrate = audio.value(QStringLiteral("bit_rate")).toString().toDouble();
        if (copy) {
            QCOMPARE(audio.value(QStringLiteral("channels")).toInt(), 2);
            QVERIFY2(bitrate > 100000, qPrintable(QString::number(bitrate)));
            return;
        }
        QCOMPARE(audio.value(QStringLiteral("channels")).toInt(), 1);
        QVERIFY2(qAbs(bitrate - 64000) < 6400, qPrintable(QString::number(bitrate)));
    }
};

QTEST_GUILESS_MAIN(TestAudiobook)
#include "tst_audiobook.moc"
