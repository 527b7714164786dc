#include "AudioFixtures.h"
#include "FileSystem.h"
#include "FolderScanner.h"
#include "LibAv.h"
#include "MediaFiles.h"
#include "MediaProbe.h"
#include "OutputFormats.h"
#include "PcmSink.h"
#include "SourceDecoder.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <vector>

namespace {

// The audio files people keep beside the output formats' own, each as FFmpeg here writes it; AMR-NB, which it
// cannot encode, is written by hand; Monkey's Audio and Musepack, which it can neither, are checked by their
// decoders only.
struct Kind
{
    const char* name; // file name, its extension in the case people find it
    QStringList codecArguments;
};

const std::vector<Kind>& otherAudioFiles()
{
    static const std::vector<Kind> kinds{
        {"Chapter 1.M4B", {QStringLiteral("-c:a"), QStringLiteral("aac")}},
        {"voice.opus", {QStringLiteral("-c:a"), QStringLiteral("libopus")}},
        {"song.oga", {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}},
        {"take.aif", {}},
        // FFmpeg writes an AIFF-C file (its form type "AIFC") for a codec plain AIFF has no name for.
        {"take.AIFC", {QStringLiteral("-c:a"), QStringLiteral("pcm_alaw")}},
        {"live.mka", {QStringLiteral("-c:a"), QStringLiteral("flac")}},
        {"track.tta", {}},
        {"film.dts",
         {QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-c:a"), QStringLiteral("dca"),
          QStringLiteral("-strict"), QStringLiteral("-2")}},
        {"loop.caf", {QStringLiteral("-c:a"), QStringLiteral("alac")}},
        {"ring.m4r",
         {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod")}},
    };
    return kinds;
}

// One second of AMR-NB at 12.2 kbit/s: the file's magic, then 50 frames of 20 ms, each a header byte (frame
// type 7, quality bit set) and 31 bytes of speech bits.
QByteArray amrSecond()
{
    QByteArray file("#!AMR\n");
    for (int frame = 0; frame < 50; ++frame)
        file += char(0x3C) + QByteArray(31, char(frame));
    return file;
}

// Counts the frames a decoding gives.
class CountingSink final : public PcmSink
{
public:
    explicit CountingSink(const PcmFormat& format)
        : m_room(std::size_t(kFrames) * std::size_t(format.frameBytes()))
    {}

    char* reserve(int* frames) override
    {
        *frames = kFrames;
        return m_room.data();
    }
    void commit(int frames) override { m_frames += frames; }
    qint64 frames() const { return m_frames; }

private:
    static constexpr int kFrames = 4096;
    std::vector<char> m_room;
    qint64 m_frames = 0;
};

} // namespace

class TestMediaFiles final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder; // one file of each kind in otherAudioFiles(), the AMR file, and files of no media

private slots:
    void initTestCase()
    {
        for (const Kind& kind : otherAudioFiles())
            AudioFixtures::makeTone(m_folder.filePath(QLatin1String(kind.name)), 1.0, kind.codecArguments);
        TestFiles::writeAll(m_folder.filePath(QStringLiteral("speech.AMR")), amrSecond());
        TestFiles::writeAll(m_folder.filePath(QStringLiteral("notes.txt")), "not audio");
        TestFiles::writeAll(m_folder.filePath(QStringLiteral("cover.jpg")), "not audio either");
    }

    void isMediaFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("media");
        QTest::newRow("mp3") << QStringLiteral("/music/a.mp3") << true;
        QTest::newRow("upper case") << QStringLiteral("/music/SONG.MP3") << true;
        QTest::newRow("mixed case flac") << QStringLiteral("x.FlAc") << true;
        QTest::newRow("video mkv") << QStringLiteral("/v/clip.mkv") << true;
        QTest::newRow("eac3") << QStringLiteral("a.eac3") << true;
        QTest::newRow("opus") << QStringLiteral("/music/a.opus") << true;
        QTest::newRow("txt") << QStringLiteral("/music/notes.txt") << false;
        QTest::newRow("mp3x") << QStringLiteral("/music/a.mp3x") << false;
        QTest::newRow("trailing blank") << QStringLiteral("/music/a.mp3 ") << false;
        QTest::newRow("no dot") << QStringLiteral("/music/mp3") << false;
        QTest::newRow("dot only in folder") << QStringLiteral("/music.mp3/track") << false;
        QTest::newRow("hidden file named .mp3") << QStringLiteral("/music/.mp3") << true;
        QTest::newRow("non-ASCII upper case is not lowered") << QStringLiteral("a.MP\u0033") << true;
        QTest::newRow("dotless i") << QStringLiteral("a.M\u0130\u0033") << false;
        for (const char* extension :
             {"m4b", "opus", "oga", "aif", "aifc", "mka", "ape", "tta", "dts", "mpc", "amr", "caf", "m4r"}) {
            const QString name = QLatin1String("a.") + QLatin1String(extension);
            QTest::addRow("%s", extension) << name << true;
            QTest::addRow("%s in upper case", extension) << name.toUpper() << true;
        }
        QTest::newRow("aiff-c spelt out") << QStringLiteral("a.aiffc") << false;
    }

    void isMediaFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, media);
        QCOMPARE(MediaFiles::isMediaFile(path), media);
    }

    // Every output format's extensions are media, so a joined file can be joined again; the dialog offers
    // each media extension once.
    void theListHoldsTheOutputsAndTheDialogOffersIt()
    {
        const QStringList& extensions = MediaFiles::mediaExtensions();
        for (const OutputFormat& format : OutputFormats::all()) {
            for (const QString& extension : format.extensions())
                QVERIFY2(extensions.contains(QLatin1Char('.') + extension), qPrintable(extension));
        }
        const QStringList filters = MediaFiles::addFilesFilters();
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].startsWith(QLatin1String("Supported Files (*.mp3 *.wav ")));
        QStringList patterns =
            filters[0].mid(filters[0].indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(' '));
        for (const QString& extension : extensions)
            QCOMPARE(patterns.count(QLatin1Char('*') + extension), 1);
        QCOMPARE(patterns.size(), extensions.size());
        QCOMPARE(filters[1], QStringLiteral("All Files (*)"));
    }

    // What a folder scan finds of them, whatever the case of their extensions.
    void aFolderScanFindsThem()
    {
        QStringList found;
        FolderScanner::scanFolder(m_folder.path(), found);
        QStringList names;
        for (const QString& path : std::as_const(found))
            names.append(QFileInfo(path).fileName());
        QCOMPARE(names, (QStringList{QStringLiteral("Chapter 1.M4B"), QStringLiteral("film.dts"),
                                     QStringLiteral("live.mka"), QStringLiteral("loop.caf"),
                                     QStringLiteral("ring.m4r"), QStringLiteral("song.oga"),
                                     QStringLiteral("speech.AMR"), QStringLiteral("take.aif"),
                                     QStringLiteral("take.AIFC"), QStringLiteral("track.tta"),
                                     QStringLiteral("voice.opus")}));
    }

    // Each of them is read and decoded in this process as a join reads and decodes its sources.
    void theyDecode_data()
    {
        QTest::addColumn<QString>("name");
        for (const Kind& kind : otherAudioFiles())
            QTest::newRow(kind.name) << QString::fromLatin1(kind.name);
        QTest::newRow("AMR-NB") << QStringLiteral("speech.AMR");
    }

    void theyDecode()
    {
        QFETCH(QString, name);
        const QString path = m_folder.filePath(name);
        const AudioFacts facts = MediaProbe::probe(path);
        QVERIFY2(facts.readable, qPrintable(facts.error));
        QVERIFY(facts.hasAudio);
        QVERIFY2(qAbs(facts.durationSeconds - 1.0) < 0.1, qPrintable(QString::number(facts.durationSeconds)));

        QString error;
        const LibAv* av = LibAv::get(&error);
        QVERIFY2(av, qPrintable(error));
        const PcmFormat output{8000, 1, SampleKind::S16};
        const std::atomic<bool> stop{false};
        CountingSink sink(output);
        SourceDecoder decoder(*av, output, stop);
        QCOMPARE(decoder.decode(path, sink), SourceDecoder::Ending::Done);
        QVERIFY2(!decoder.damage().any(), qPrintable(decoder.damage().firstError));
        // A second of sound, give or take an encoder's priming and padding.
        QVERIFY2(qAbs(sink.frames() - 8000) < 400, qPrintable(QString::number(sink.frames())));
    }

    // The two kinds FFmpeg here cannot write are decoded by its libraries all the same.
    void decodersOfTheKindsNotWritten()
    {
        const LibAv* av = LibAv::get();
        QVERIFY(av);
        for (const AVCodecID codec : {AV_CODEC_ID_APE, AV_CODEC_ID_MUSEPACK7, AV_CODEC_ID_MUSEPACK8})
            QVERIFY2(av->avcodec_find_decoder(codec), av->avcodec_get_name(codec));
    }

    void formatSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("en_US") << QStringLiteral("0");
        QTest::newRow("missing") << qint64(-1) << QStringLiteral("en_US") << QStringLiteral("-1");
        QTest::newRow("millions") << qint64(1234567) << QStringLiteral("en_US")
                                  << QStringLiteral("1,234,567");
        QTest::newRow("German") << qint64(1234567) << QStringLiteral("de_DE") << QStringLiteral("1.234.567");
        QTest::newRow("C locale still groups")
            << qint64(1234567) << QStringLiteral("C") << QStringLiteral("1,234,567");
    }

    void formatSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(MediaFiles::formatSize(size, QLocale(locale)), text);
    }

    void sizeComesFromTheDirectoryEntry()
    {
        QTemporaryDir dir;
        const QString sparse = dir.filePath(QStringLiteral("big.wav"));
        QFile f(sparse);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(5000000000LL));
        f.close();
        QCOMPARE(FileSystem::fileSizeOf(sparse), 5000000000LL);
        QCOMPARE(MediaFiles::formatSize(FileSystem::fileSizeOf(sparse), QLocale(QStringLiteral("en_US"))),
                 QStringLiteral("5,000,000,000"));

        QCOMPARE(FileSystem::fileSizeOf(dir.filePath(QStringLiteral("missing.mp3"))), -1);
        QCOMPARE(FileSystem::fileSizeOf(QString()), -1);
        QVERIFY(FileSystem::fileSizeOf(dir.path()) >= 0); // folders count too
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "tst_mediafiles.moc"
