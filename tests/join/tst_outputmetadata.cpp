#include "CopyTimeline.h"
#include "JoinedFileHarness.h"
#include "MediaProbe.h"
#include "OutputFormatByName.h"
#include "OutputMetadata.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace JoinedFileHarness;

namespace {

// Five sources: a title that needs escaping, one without a title (its chapter is named after the file), the
// album and the first artist on the second, the cover on the third, track numbers on all.
const QString kFirstTitle = QStringLiteral("Opening = Act; #1 \\ part\nTwo é");
const QStringList kNames{QStringLiteral("01 opening"), QStringLiteral("02 Second Song"),
                         QStringLiteral("03 third"), QStringLiteral("04 fourth"),
                         QStringLiteral("05 last.take")};
const QList<QStringList> kTags{
    {QStringLiteral("title=") + kFirstTitle, QStringLiteral("track=1")},
    {QStringLiteral("album=Record"), QStringLiteral("artist=Band"), QStringLiteral("track=2")},
    {QStringLiteral("title=Third"), QStringLiteral("artist=Other"), QStringLiteral("composer=Writer"),
     QStringLiteral("track=3")},
    {QStringLiteral("title=Fourth"), QStringLiteral("date=1999"), QStringLiteral("comment=Note"),
     QStringLiteral("album_artist=Various"), QStringLiteral("track=4")},
    {QStringLiteral("genre=Jazz"), QStringLiteral("track=5")},
};
const QList<double> kSeconds{1.3, 0.8, 2.1, 1.5, 0.95};
constexpr int kCoverSource = 2;

// The joined file's tags by the rules: each from the first source that has it, the title from the first
// source's (missing) album, so its title.
const QMap<QString, QString> kJoinedTags{{QStringLiteral("title"), kFirstTitle},
                                         {QStringLiteral("album"), QStringLiteral("Record")},
                                         {QStringLiteral("artist"), QStringLiteral("Band")},
                                         {QStringLiteral("album_artist"), QStringLiteral("Various")},
                                         {QStringLiteral("composer"), QStringLiteral("Writer")},
                                         {QStringLiteral("genre"), QStringLiteral("Jazz")},
                                         {QStringLiteral("date"), QStringLiteral("1999")},
                                         {QStringLiteral("comment"), QStringLiteral("Note")}};

// Tags a muxer adds of its own; anything else in an output came from somewhere it should not.
const QStringList kTechnicalTags{QStringLiteral("encoder"),       QStringLiteral("major_brand"),
                                 QStringLiteral("minor_version"), QStringLiteral("compatible_brands"),
                                 QStringLiteral("handler_name"),  QStringLiteral("vendor_id"),
                                 QStringLiteral("language"),      QStringLiteral("duration")};

struct Family
{
    QStringList codecArgs;
    QString extension;
    int rate = 44100;
    bool cover = false;
    QStringList storedTags; // what the sources' format holds of the common tags; empty: all
};

const QHash<QString, Family> kFamilies{
    {QStringLiteral("mp3"),
     {{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("2")},
      QStringLiteral("mp3"),
      44100,
      true,
      {}}},
    {QStringLiteral("m4a"),
     {{QStringLiteral("-c:a"), QStringLiteral("aac")}, QStringLiteral("m4a"), 44100, true, {}}},
    {QStringLiteral("flac"),
     {{QStringLiteral("-c:a"), QStringLiteral("flac")}, QStringLiteral("flac"), 44100, true, {}}},
    {QStringLiteral("ogg"),
     {{QStringLiteral("-c:a"), QStringLiteral("libvorbis")}, QStringLiteral("ogg"), 44100, false, {}}},
    {QStringLiteral("opus"),
     {{QStringLiteral("-c:a"), QStringLiteral("libopus")}, QStringLiteral("opus"), 48000, false, {}}},
    {QStringLiteral("wma"),
     {{QStringLiteral("-c:a"), QStringLiteral("wmav2")}, QStringLiteral("wma"), 44100, false, {}}},
    {QStringLiteral("aiff"),
     {{QStringLiteral("-c:a"), QStringLiteral("pcm_s16be"), QStringLiteral("-write_id3v2"),
       QStringLiteral("1")},
      QStringLiteral("aiff"),
      44100,
      true,
      {}}},
    {QStringLiteral("wav"),
     {{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
      QStringLiteral("wav"),
      44100,
      false,
      {QStringLiteral("title"), QStringLiteral("album"), QStringLiteral("artist"), QStringLiteral("genre"),
       QStringLiteral("date"), QStringLiteral("comment")}}},
};

enum class Chapters
{
    None,
    Native,        // the container's own: ID3v2 CHAP frames, MP4 chapter text, Matroska chapters, ASF markers
    VorbisComment, // CHAPTER001=00:00:01.300 and CHAPTER001NAME=... comments, read back as chapters
};

struct Holds
{
    QStringList tags; // the common tags it keeps
    Chapters chapters = Chapters::None;
    bool cover = false; // an attached picture
};

const QStringList kAllTags = kJoinedTags.keys();
// A WAV file's RIFF INFO list has no place for the composer and the album artist.
const QStringList kRiffInfoTags{QStringLiteral("title"), QStringLiteral("album"), QStringLiteral("artist"),
                                QStringLiteral("genre"), QStringLiteral("date"),  QStringLiteral("comment")};

// What a file of each output format holds once FFmpeg 5.1 has written it, as ffprobe reads it back: found by
// writing each format from a tone with all the common tags, chapters from an FFMETADATA1 file, a PNG picture
// as an attached picture, and (AIFF and AAC) "-write_id3v2 1". FLAC, Ogg and Opus keep no chapters of
// FFmpeg's own (Opus rounds their starts), but CHAPTERnnn comments come back as chapters. A picture is
// refused by WAV, WebM, Ogg, Opus, AC-3, E-AC-3, MP2 and WavPack, dropped by ADTS, and becomes a plain video
// track in ASF.
const QHash<QString, Holds> kHolds{
    {QStringLiteral("MP3"), {kAllTags, Chapters::Native, true}},
    {QStringLiteral("WAV"), {kRiffInfoTags, Chapters::None, false}},
    {QStringLiteral("M4A"), {kAllTags, Chapters::Native, true}},
    {QStringLiteral("M4B"), {kAllTags, Chapters::Native, true}},
    // FFmpeg could write chapters into WMA (ASF markers) and AAC (ID3v2 CHAP frames); the program does not.
    {QStringLiteral("WMA"), {kAllTags, Chapters::None, false}},
    {QStringLiteral("FLAC"), {kAllTags, Chapters::VorbisComment, true}},
    {QStringLiteral("WEBM"), {kAllTags, Chapters::Native, false}},
    {QStringLiteral("AIFF"), {kAllTags, Chapters::Native, true}},
    {QStringLiteral("AAC"), {kAllTags, Chapters::None, false}},
    {QStringLiteral("OGG"), {kAllTags, Chapters::VorbisComment, false}},
    {QStringLiteral("OPUS"), {kAllTags, Chapters::VorbisComment, false}},
    {QStringLiteral("AC3"), {{}, Chapters::None, false}},
    {QStringLiteral("EAC3"), {{}, Chapters::None, false}},
    {QStringLiteral("MP2"), {{}, Chapters::None, false}},
    {QStringLiteral("WV"), {kAllTags, Chapters::None, false}},
};

QMap<QString, QString> expectedTags(const QString& format, const QString& family)
{
    QMap<QString, QString> result;
    const QStringList stored = kHolds.value(format).tags;
    const QStringList sourceStored = kFamilies.value(family).storedTags;
    for (auto it = kJoinedTags.cbegin(); it != kJoinedTags.cend(); ++it) {
        if (stored.contains(it.key()) && (sourceStored.isEmpty() || sourceStored.contains(it.key())))
            result.insert(it.key(), it.value());
    }
    return result;
}

QByteArray pictureDigest(const QString& path)
{
    return ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                   QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"),
                   QStringLiteral("-")})
        .output.trimmed();
}

} // namespace

// The joined file's tags, chapters and cover, written by the real FFmpeg and read back as a user's player
// would: every format, by stream copy and by re-encoding.
class TestOutputMetadata final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_sources; // a folder whose name needs quoting in a concat list
    QHash<QString, QStringList> m_made;
    // Per family: where each source begins in a re-encoded join (seconds), and its cover's digest.
    QHash<QString, QList<double>> m_decodedStarts;
    QHash<QString, QByteArray> m_coverDigests;
    static constexpr int kRate = 44100; // at which the sources are decoded to find where each begins

    QString cover() const { return m_dir.filePath(QStringLiteral("cover.png")); }

    // The family's five sources, made on first use.
    QStringList sources(const QString& family)
    {
        if (m_made.contains(family))
            return m_made.value(family);
        const Family kind = kFamilies.value(family);
        QStringList paths;
        for (int i = 0; i < kNames.size(); ++i) {
            const QString path = m_sources + QLatin1Char('/') + kNames[i] + QLatin1Char('.') + kind.extension;
            QStringList tags;
            for (const QString& tag : kTags[i]) {
                const QString key = tag.section(QLatin1Char('='), 0, 0);
                if (kind.storedTags.isEmpty() || kind.storedTags.contains(key))
                    tags << tag;
            }
            const Run made = makeSource(path, kSeconds[i], 440 + 110 * i, kind.codecArgs, kind.rate, tags,
                                        kind.cover && i == kCoverSource ? cover() : QString());
            if (!made.ok)
                qFatal("cannot make %s: %s", qPrintable(path), qPrintable(made.errors));
            paths << path;
        }
        m_made.insert(family, paths);
        return paths;
    }

    // Where each of the family's sources begins once they are decoded one after another, at kRate.
    QList<double> decodedStarts(const QString& family)
    {
        if (!m_decodedStarts.contains(family)) {
            QList<double> starts;
            qint64 decoded = 0;
            for (const QString& path : sources(family)) {
                starts << double(decoded) / kRate;
                decoded += decode(path, kRate, 2).size() / 4;
            }
            m_decodedStarts.insert(family, starts);
        }
        return m_decodedStarts.value(family);
    }

    QByteArray coverDigest(const QString& family)
    {
        if (!m_coverDigests.contains(family))
            m_coverDigests.insert(family, pictureDigest(sources(family).at(kCoverSource)));
        return m_coverDigests.value(family);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sources = m_dir.filePath(QStringLiteral("join 'it' é $x"));
        QVERIFY(QDir().mkpath(m_sources));
        const Run made = ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=48x32"), QStringLiteral("-frames:v"),
                                 QStringLiteral("1"), cover()});
        QVERIFY2(made.ok, qPrintable(made.errors));
        // Every format the program writes has its line in the table above.
        for (const OutputFormat& format : OutputFormats::all())
            QVERIFY2(kHolds.contains(format.displayName()), format.name);
    }

    void join_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("withChapters");
        // Re-encoding sources that carry covers into every format.
        for (const QString& format : OutputFormats::names()) {
            QTest::addRow("%s re-encoded", qPrintable(format))
                << format << format.toLower() << QStringLiteral("mp3") << false << true;
        }
        // Stream copy, each format from sources of its codec. (Lossless outputs are always re-encoded: FLAC
        // frames copied keep their own files' frame numbers. Opus and Vorbis files are never copied together:
        // each one's first packets decode against its own start.)
        const QList<std::array<const char*, 4>> copies{{
            {"MP3", "MP3", "mp3", "mp3"},
            {"M4A", "M4A", "m4a", "m4a"},
            {"M4B", "M4B", "m4b", "m4a"},
            {"AAC", "AAC", "aac", "m4a"},
            {"WMA", "WMA", "wma", "wma"},
        }};
        for (const auto& row : copies) {
            QTest::addRow("%s by stream copy", row[0])
                << QString::fromLatin1(row[1]) << QString::fromLatin1(row[2]) << QString::fromLatin1(row[3])
                << true << true;
        }
        // Chapters turned off: none at all, neither native nor as tags.
        for (const char* format : {"MP3", "FLAC", "OGG", "OPUS", "WEBM"}) {
            QTest::addRow("%s re-encoded without chapters", format)
                << QString::fromLatin1(format) << QString::fromLatin1(format).toLower()
                << QStringLiteral("mp3") << false << false;
        }
        QTest::newRow("M4B by stream copy without chapters") << "M4B"
                                                             << "m4b"
                                                             << "m4a" << true << false;
    }

    void join()
    {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QFETCH(QString, family);
        QFETCH(bool, copy);
        QFETCH(bool, withChapters);
        const Holds holds = kHolds.value(format);
        const QStringList paths = sources(family);
        const QString output = m_dir.filePath(
            QStringLiteral("%1.%2").arg(QString::fromLatin1(QTest::currentDataTag()), extension));
        // Where each source's audio should begin (seconds): after the packets of the ones before it for a
        // copy, after their decoded samples for a re-encode.
        QList<double> expectedStarts;
        if (copy) {
            QList<CopyTiming> timings;
            for (const QString& path : paths)
                timings << MediaProbe::readCopyTiming(path);
            const std::optional<CopyTimeline> timeline =
                CopyTimeline::fromTimings(timings, MediaProbe::muxerFor(output));
            QVERIFY(timeline.has_value());
            for (const qint64 start : timeline->starts())
                expectedStarts << double(start) / timeline->sampleRate();
        } else {
            expectedStarts = decodedStarts(family);
        }
        const JoinOutcome joined =
            JoinedFileHarness::join(paths, output, {!copy, outputFormat(format), withChapters}, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined, qPrintable(joined.message + joined.log));
        QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("*-*.txt")}, QDir::Files).isEmpty());
        // The whole file decodes without an error (its cover too); its audio, in mono, is where the chapters
        // are heard.
        const Run decoded = ffmpeg(
            {QStringLiteral("-i"), output, QStringLiteral("-map"), QStringLiteral("0:a:0"),
             QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QString::number(kRate),
             QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("-map"),
             QStringLiteral("0:v?"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        QVERIFY2(decoded.ok && decoded.errors.isEmpty(), qPrintable(decoded.errors));
        const QByteArray& mono = decoded.output;
        const QJsonObject probed = probe(output);

        // Chapters: one per source, named by its title tag or its file name, starting where its audio does,
        // in the form the format keeps them.
        const QList<ChapterRead> chapters = chaptersOf(probed);
        const bool chaptersExpected = withChapters && holds.chapters != Chapters::None;
        QCOMPARE(chapters.size(), chaptersExpected ? paths.size() : 0);
        const bool asComments = TestFiles::readAll(output).toLower().contains("chapter001=");
        if (chaptersExpected)
            QCOMPARE(asComments, holds.chapters == Chapters::VorbisComment);
        for (int i = 0; i < chapters.size(); ++i) {
            const QString title =
                kTags[i].first().startsWith(QLatin1String("title=")) ? kTags[i].first().mid(6) : kNames[i];
            QCOMPARE(chapters[i].title, title);
            const double start = chapters[i].start;
            QVERIFY2(qAbs(start - expectedStarts[i]) < 0.02,
                     qPrintable(QStringLiteral("chapter %1 starts at %2, expected %3")
                                    .arg(i)
                                    .arg(start)
                                    .arg(expectedStarts[i])));
            if (i == 0)
                continue;
            // The previous source ends in silence; the tone of this one is where its chapter says.
            const qint64 sound = firstSound(mono, qint64((start - 0.25) * kRate));
            QVERIFY(sound >= 0);
            const double heard = double(sound) / kRate;
            QVERIFY2(
                qAbs(heard - start) < 0.02,
                qPrintable(
                    QStringLiteral("chapter %1 starts at %2, its audio at %3").arg(i).arg(start).arg(heard)));
        }

        // Tags: the rules' values where the format holds them, nothing else (no track number, no stray
        // chapter tags) beyond what the muxer adds of its own.
        const QMap<QString, QString> read = tagsRead(probed);
        const QMap<QString, QString> expected = expectedTags(format, family);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(read.value(it.key()), it.value());
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            QVERIFY2(expected.contains(it.key()) || kTechnicalTags.contains(it.key()),
                     qPrintable(QStringLiteral("unexpected tag %1=%2").arg(it.key(), it.value())));
        }

        // The cover: the source's picture as it was, as an attached picture; never a video track.
        int pictures = 0;
        for (const QJsonValue& value : probed.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject stream = value.toObject();
            if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
                continue;
            if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("data"))
                continue; // MP4's chapter track
            QCOMPARE(stream.value(QStringLiteral("codec_type")).toString(), QStringLiteral("video"));
            QCOMPARE(stream.value(QStringLiteral("disposition"))
                         .toObject()
                         .value(QStringLiteral("attached_pic"))
                         .toInt(),
                     1);
            ++pictures;
        }
        const bool coverExpected = holds.cover && kFamilies.value(family).cover;
        QCOMPARE(pictures, coverExpected ? 1 : 0);
        if (coverExpected)
            QCOMPARE(pictureDigest(output), coverDigest(family));
    }

    // Tags and chapter titles that hold every character an FFMETADATA1 file escapes ('=', ';', '#', '\\' and
    // line breaks), at the start and at the end of a value, come out as they went in, in every format that
    // holds tags, by re-encoding and by stream copy: a value that ends in a backslash swallows nothing.
    void everyCharacterSurvives_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("family"); // of the sources
        QTest::addColumn<bool>("copy");
        for (const QString& format : OutputFormats::names()) {
            if (!kHolds.value(format).tags.isEmpty())
                QTest::addRow("%s re-encoded", qPrintable(format))
                    << format << QStringLiteral("mp3") << false;
        }
        QTest::newRow("MP3 by stream copy") << "MP3"
                                            << "mp3" << true;
        QTest::newRow("M4A by stream copy") << "M4A"
                                            << "m4a" << true;
    }

    void everyCharacterSurvives()
    {
        QFETCH(QString, format);
        QFETCH(QString, family);
        QFETCH(bool, copy);
        const QString endsInBackslash = QStringLiteral("Ripped to D:\\Music\\");
        const QString everyEscape = QStringLiteral("one=1;two#2\\three\nfour\r\nfive\rsix");
        const QString titles[] = {QStringLiteral("Part one \\"), QStringLiteral("#hash; \\\n")};
        // The third source has no title: its chapter is named after its file.
        const QString thirdName = QStringLiteral("03 x=y;z#w\\");
        const Family kind = kFamilies.value(family);
        const QString folder = m_dir.filePath(QStringLiteral("special ") + family);
        QVERIFY(QDir().mkpath(folder));
        const QList<QStringList> tags{
            {QStringLiteral("title=") + titles[0], QStringLiteral("album=") + everyEscape,
             QStringLiteral("comment=") + endsInBackslash, QStringLiteral("artist=;leading semicolon")},
            {QStringLiteral("title=") + titles[1], QStringLiteral("composer=\\"),
             QStringLiteral("genre=Jazz"), QStringLiteral("date==1999")},
            {QStringLiteral("album_artist=\\;\\=\\#")},
        };
        const QStringList names{QStringLiteral("01"), QStringLiteral("02"), thirdName};
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            const QString path = folder + QLatin1Char('/') + names[i] + QLatin1Char('.') + kind.extension;
            if (!QFile::exists(path)) {
                const Run made = makeSource(path, 0.6, 440 + 110 * i, kind.codecArgs, kind.rate, tags[i]);
                QVERIFY2(made.ok, qPrintable(made.errors));
            }
            paths << path;
        }
        const QMap<QString, QString> joinedTags{
            {QStringLiteral("title"), everyEscape},
            {QStringLiteral("album"), everyEscape},
            {QStringLiteral("comment"), endsInBackslash},
            {QStringLiteral("artist"), QStringLiteral(";leading semicolon")},
            {QStringLiteral("composer"), QStringLiteral("\\")},
            {QStringLiteral("genre"), QStringLiteral("Jazz")},
            {QStringLiteral("date"), QStringLiteral("=1999")},
            {QStringLiteral("album_artist"), QStringLiteral("\\;\\=\\#")}};

        const QString output =
            m_dir.filePath(QStringLiteral("special %1.%2")
                               .arg(QString::fromLatin1(QTest::currentDataTag()), format.toLower()));
        const JoinOutcome joined =
            JoinedFileHarness::join(paths, output, {!copy, outputFormat(format), true}, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined, qPrintable(joined.message + joined.log));
        const QJsonObject probed = probe(output);

        const Holds holds = kHolds.value(format);
        const QMap<QString, QString> read = tagsRead(probed);
        for (auto it = joinedTags.cbegin(); it != joinedTags.cend(); ++it) {
            if (holds.tags.contains(it.key()))
                QCOMPARE(read.value(it.key()), it.value());
        }
        const QList<ChapterRead> chapters = chaptersOf(probed);
        if (holds.chapters == Chapters::None) {
            QVERIFY(chapters.isEmpty());
            return;
        }
        QCOMPARE(chapters.size(), 3);
        QCOMPARE(chapters[0].title, titles[0]);
        QCOMPARE(chapters[1].title, titles[1]);
        QCOMPARE(chapters[2].title, thirdName);
    }

    // Joins that pass the system's limit on a program's arguments (128 KiB for one, about 2 MiB in all) when
    // their tags or chapter titles are arguments: a comment of 200 KiB, and 10,000 sources with names of 200
    // characters, one chapter each.
    void bigJoins_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("commentBytes");
        QTest::addColumn<bool>("copy");
        QTest::newRow("a 200 KiB comment, by stream copy") << "MP3"
                                                           << "mp3" << 2 << 20 << 200 * 1024 << true;
        QTest::newRow("a 200 KiB comment, re-encoded") << "MP3"
                                                       << "mp3" << 2 << 20 << 200 * 1024 << false;
        // (FFmpeg 5.1 writes an MP3 chapter of a long title with a size its own reader misreads.)
        QTest::newRow("10,000 sources with long names, by stream copy") << "M4A"
                                                                        << "m4a" << 10000 << 200 << 0 << true;
    }

    void bigJoins()
    {
        QFETCH(QString, format);
        QFETCH(QString, family);
        QFETCH(int, sources);
        QFETCH(int, nameLength);
        QFETCH(int, commentBytes);
        QFETCH(bool, copy);
        const Family kind = kFamilies.value(family);
        const QString folder =
            m_dir.filePath(QStringLiteral("big %1").arg(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(folder));
        // One short source with the comment, given as a metadata file (as an argument it could not be), under
        // every source's name.
        const QString comment = QStringLiteral("Notes: ") + QString(commentBytes, QLatin1Char('n'));
        const QString tone = folder + QLatin1String("/tone.") + kind.extension;
        QVERIFY(makeSource(tone, 0.1, 500, kind.codecArgs, kind.rate).ok);
        const QString tagged = folder + QLatin1String("/tagged.") + kind.extension;
        const QString metadata = folder + QLatin1String("/metadata.txt");
        TestFiles::writeAll(metadata, ";FFMETADATA1\ncomment=" + comment.toUtf8() + '\n');
        const Run made = ffmpeg({QStringLiteral("-i"), tone, QStringLiteral("-f"),
                                 QStringLiteral("ffmetadata"), QStringLiteral("-i"), metadata,
                                 QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map_metadata"),
                                 QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("copy"), tagged});
        QVERIFY2(made.ok, qPrintable(made.errors));
        QStringList paths;
        QStringList titles;
        for (int i = 0; i < sources; ++i) {
            const QString title = QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) +
                                  QString(nameLength - 6, QLatin1Char('t'));
            paths << folder + QLatin1Char('/') + title + QLatin1Char('.') + kind.extension;
            titles << title;
            QVERIFY(::link(QFile::encodeName(tagged).constData(),
                           QFile::encodeName(paths.last()).constData()) == 0);
        }

        const QString output = folder + QLatin1String("/joined.") + format.toLower();
        const JoinOutcome joined =
            JoinedFileHarness::join(paths, output, {!copy, outputFormat(format), true}, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined,
                 qPrintable(joined.message + joined.log.left(2000)));
        const QJsonObject probed = probe(output);
        QCOMPARE(tagsRead(probed).value(QStringLiteral("comment")), comment);
        const QList<ChapterRead> chapters = chaptersOf(probed);
        QCOMPARE(chapters.size(), sources);
        for (int i = 0; i < sources; ++i)
            QCOMPARE(chapters[i].title, titles[i]);
    }

    // A picture a format cannot take as it is becomes a PNG; one it can stays as it was.
    void coverConversion_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("codec");
        QTest::newRow("GIF into M4A") << "M4A"
                                      << "png";
        QTest::newRow("GIF into MP3") << "MP3"
                                      << "gif";
    }

    void coverConversion()
    {
        QFETCH(QString, format);
        QFETCH(QString, codec);
        const QString gif = m_dir.filePath(QStringLiteral("cover.gif"));
        QVERIFY(ffmpeg({QStringLiteral("-y"), QStringLiteral("-i"), cover(), gif}).ok);
        const QString source = m_dir.filePath(QStringLiteral("gif cover.mp3"));
        QVERIFY(makeSource(source, 1.0, 500, kFamilies.value(QStringLiteral("mp3")).codecArgs, 44100, {}, gif)
                    .ok);
        const AudioFacts facts = MediaProbe::probe(source, MediaProbe::TagReading::Read);
        QCOMPARE(facts.pictureCodec, QStringLiteral("gif"));
        const QString output = m_dir.filePath(QStringLiteral("joined gif cover.") + format.toLower());
        const JoinOutcome joined =
            JoinedFileHarness::join({source}, output, {true, outputFormat(format), false}, m_dir.path());
        QVERIFY2(joined.kind == JoinOutcome::Kind::Joined, qPrintable(joined.message + joined.log));
        const QJsonArray streams = probe(output).value(QStringLiteral("streams")).toArray();
        QCOMPARE(streams.size(), 2);
        const QJsonObject picture = streams.at(1).toObject();
        QCOMPARE(picture.value(QStringLiteral("codec_name")).toString(), codec);
        QCOMPARE(picture.value(QStringLiteral("disposition"))
                     .toObject()
                     .value(QStringLiteral("attached_pic"))
                     .toInt(),
                 1);
    }

    // A file whose copied packets would land in the wrong place is not given a timing, so that it is not
    // joined by stream copy: FFmpeg 5.1 reads the last packet of some Vorbis files with a duration of nearly
    // 2^32 (its end trimming reaches into the packet before), and the Ogg muxer then writes that page after
    // all others.
    void unsoundVorbisEnd()
    {
        const QString path = m_dir.filePath(QStringLiteral("overtrimmed.ogg"));
        QVERIFY(makeSource(path, 0.85, 600, kFamilies.value(QStringLiteral("ogg")).codecArgs, 44100).ok);
        const CopyTiming timing = MediaProbe::readCopyTiming(path);
        QVERIFY(!timing.known);
        QVERIFY(!timing.error.isEmpty());
        QVERIFY(!CopyTimeline::fromTimings({timing}, QStringLiteral("ogg")).has_value());
    }

    // The title: the first source's album, else its title; never a later source's.
    void title_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("title");
        QTest::newRow("album first") << QStringList{QStringLiteral("album=Record"),
                                                    QStringLiteral("title=Song")}
                                     << QStringList{QStringLiteral("album=Other")} << "Record";
        QTest::newRow("title without an album") << QStringList{QStringLiteral("title=Song")}
                                                << QStringList{QStringLiteral("album=Other")} << "Song";
        QTest::newRow("a blank album") << QStringList{QStringLiteral("album= "), QStringLiteral("title=Song")}
                                       << QStringList() << "Song";
        QTest::newRow("neither") << QStringList() << QStringList{QStringLiteral("title=Later")} << QString();
    }

    void title()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, title);
        QList<AudioFacts> facts(2);
        for (const QString& tag : first)
            facts[0].tags.insert(tag.section(QLatin1Char('='), 0, 0), tag.section(QLatin1Char('='), 1));
        for (const QString& tag : second)
            facts[1].tags.insert(tag.section(QLatin1Char('='), 0, 0), tag.section(QLatin1Char('='), 1));
        const OutputMetadata metadata(QStringLiteral("mp3"),
                                      {QStringLiteral("/a.mp3"), QStringLiteral("/b.mp3")}, facts);
        QCOMPARE(metadata.tags().value(QStringLiteral("title")), title);
    }

    // Each source's chapters where it lands (starts at 1000 a second here): its one chapter, named as
    // chosen or by default, or its own chapters moved by its start: the first to its start, none past its
    // end, an untitled one named as the source.
    void chapterPlacement_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected"); // title@start
        QTest::newRow("the sources' own, kept")
            << true << QStringList()
            << QStringList{QStringLiteral("Song@0"), QStringLiteral("Intro@1000"),
                           QStringLiteral("Middle@1500"), QStringLiteral("02 part@2500"),
                           QStringLiteral("c.d@3000")};
        QTest::newRow("one a source, by default")
            << false << QStringList()
            << QStringList{QStringLiteral("Song@0"), QStringLiteral("02 part@1000"),
                           QStringLiteral("c.d@3000")};
        QTest::newRow("one a source, as chosen")
            << false << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
            << QStringList{QStringLiteral("A@0"), QStringLiteral("B@1000"), QStringLiteral("C@3000")};
        QTest::newRow("chosen names name what has no name of its own")
            << true << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}
            << QStringList{QStringLiteral("A@0"), QStringLiteral("Intro@1000"), QStringLiteral("Middle@1500"),
                           QStringLiteral("B@2500"), QStringLiteral("C@3000")};
        QTest::newRow("names of another count are not used")
            << false << QStringList{QStringLiteral("A"), QStringLiteral("B")}
            << QStringList{QStringLiteral("Song@0"), QStringLiteral("02 part@1000"),
                           QStringLiteral("c.d@3000")};
    }

    void chapterPlacement()
    {
        QFETCH(bool, keep);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QList<AudioFacts> facts(3);
        facts[0].tags.insert(QStringLiteral("title"), QStringLiteral("Song"));
        // The second source (2 s) has chapters of its own: the first starts late, one is untitled, two repeat
        // a start, and one lies past its end.
        facts[1].chapters = {{QStringLiteral("Intro"), 0.1, 0.5},
                             {QStringLiteral("Middle"), 0.5, 1.5},
                             {QStringLiteral("Again"), 0.5, 1.5},
                             {QString(), 1.5, 2.0},
                             {QStringLiteral("Beyond"), 2.5, 3.0}};
        OutputChoices choices;
        choices.keepSourceChapters = keep;
        choices.chapterNames = names;
        OutputMetadata metadata(
            QStringLiteral("ipod"),
            {QStringLiteral("/a/01.mp3"), QStringLiteral("/a/02 part.mp3"), QStringLiteral("/a/c.d.mp3")},
            facts, choices);
        metadata.setChapters({0, 1000, 3000}, 4000, 1000);
        QStringList read;
        const QList<OutputMetadata::Chapter> chapters = metadata.chapters();
        for (qsizetype i = 0; i < chapters.size(); ++i) {
            read << QStringLiteral("%1@%2").arg(chapters[i].title).arg(chapters[i].start);
            // Each ends where the next begins; the last with the output.
            QCOMPARE(chapters[i].end, i + 1 < chapters.size() ? chapters[i + 1].start : qint64(4000));
        }
        QCOMPARE(read, expected);
    }

    // The details: the chosen ones over the sources' (the first source that has each), under the keys
    // players read; a detail chosen empty writes no tag. The album artist still comes from the sources.
    void details()
    {
        QList<AudioFacts> facts(2);
        facts[0].tags = {{QStringLiteral("title"), QStringLiteral("Part 1")},
                         {QStringLiteral("genre"), QStringLiteral("Speech")}};
        facts[1].tags = {{QStringLiteral("artist"), QStringLiteral("Writer")},
                         {QStringLiteral("composer"), QStringLiteral("Reader")},
                         {QStringLiteral("date"), QStringLiteral("2001")},
                         {QStringLiteral("album_artist"), QStringLiteral("Various")},
                         {QStringLiteral("comment"), QStringLiteral("Said")}};
        const OutputDetails fromSources = OutputDetails::fromSources(facts);
        QCOMPARE(fromSources.value(OutputDetails::Field::Title), QStringLiteral("Part 1"));
        QCOMPARE(fromSources.value(OutputDetails::Field::Narrator), QStringLiteral("Reader"));
        QCOMPARE(fromSources.value(OutputDetails::Field::Album), QString());
        QVERIFY(fromSources.isSet(OutputDetails::Field::Album));

        OutputChoices choices;
        choices.details.set(OutputDetails::Field::Title, QStringLiteral("The Book"));
        choices.details.set(OutputDetails::Field::Narrator, QStringLiteral("Someone Else"));
        choices.details.set(OutputDetails::Field::Year, QStringLiteral("2024"));
        choices.details.set(OutputDetails::Field::Description, QString());
        const OutputMetadata metadata(QStringLiteral("ipod"),
                                      {QStringLiteral("/a.m4a"), QStringLiteral("/b.m4a")}, facts, choices);
        const QMap<QString, QString> expected{{QStringLiteral("title"), QStringLiteral("The Book")},
                                              {QStringLiteral("artist"), QStringLiteral("Writer")},
                                              {QStringLiteral("composer"), QStringLiteral("Someone Else")},
                                              {QStringLiteral("date"), QStringLiteral("2024")},
                                              {QStringLiteral("genre"), QStringLiteral("Speech")},
                                              {QStringLiteral("album_artist"), QStringLiteral("Various")}};
        QCOMPARE(metadata.tags(), expected);
    }
};

QTEST_GUILESS_MAIN(TestOutputMetadata)
#include "tst_outputmetadata.moc"
