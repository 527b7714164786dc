/*
 * Runs JoinJob through a harness that records its prompts and answers them from a queue, so the
 * problem box, its buttons, cancelling and the save request are checked with no dialog on screen.
 * initTestCase first makes short tones and two damaged files in one temporary folder, which the
 * job tests then read. The folder and name suggestion and the plan line are tested by calling
 * SaveLocation and PlanLine directly with made-up AudioFacts. Three tests take their rows from a
 * function with the same name ending in _data, and QtTest runs the test once for each row.
 */
#include "AudioFixtures.h"
#include "JoinHarness.h"
#include "OutputFormatByName.h"
#include "PlanLine.h"
#include "SaveLocation.h"
#include "TestFiles.h"

#include <QDataStream>
#include <QRandomGenerator>

using namespace TestFiles;

// What "Save As..." finds before it asks for a name: every problem at once, in words, with the buttons that
// solve them; nothing asked, run or written for a plan that cannot run. And where the dialog opens, under
// what name, and the line above the button that says what a join would do.
class TestPlanCheck final : public QObject
{
    Q_OBJECT

private:
    // Shared by all the tests and removed with the test object. A file added here by one test
    // stays for the later ones, so names must not clash with those made in initTestCase.
    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }
    QStringList files(const QStringList& names) const
    {
        QStringList paths;
        for (const QString& name : names)
            paths.append(file(name));
        return paths;
    }

    // Facts of a readable stereo MP3, built without a file. Only the rate and the length can be
    // chosen, so two results with the default rate agree in all that a stream copy compares, and a
    // row brings in a difference by passing another rate.
    static AudioFacts mp3Facts(int rate = 44100, double seconds = 60)
    {
        AudioFacts f;
        f.readable = true;
        f.hasAudio = true;
        f.audioStream = 0;
        f.codec = QStringLiteral("mp3");
        f.sampleRate = rate;
        f.channels = 2;
        f.sampleFormat = QStringLiteral("fltp");
        f.durationSeconds = seconds;
        return f;
    }

private slots:
    // QtTest calls this once, before the first test. No gone.mp3 is made here, and the row that
    // names it depends on that.
    void initTestCase()
    {
        const QStringList lame{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
        AudioFixtures::makeTone(file(QStringLiteral("good.mp3")), 1.0, lame);
        AudioFixtures::makeTone(file(QStringLiteral("good2.mp3")), 1.0, lame);
        // Only the sample rate sets this file apart, so the message about it can name just that
        // one difference.
        AudioFixtures::makeTone(file(QStringLiteral("low.mp3")), 1.0, lame, 22050);
        writeAll(file(QStringLiteral("empty.mp3")), {});
        // Noise said to be MP3 audio (a WAV header of format 0x55): it opens, and no frame of it decodes.
        QByteArray noise(16000, Qt::Uninitialized);
        // The fixed seed gives the same noise in each run. The expected text quotes the decoder's
        // error, which might change with other bytes.
        QRandomGenerator random(7);
        for (char& c : noise)
            c = char(random.bounded(256));
        QByteArray body("WAVE");
        // Append keeps the four letters already in the array; a stream opened with WriteOnly would
        // start at position 0 and write over them.
        QDataStream out(&body, QIODevice::Append);
        // RIFF numbers are little-endian, while QDataStream writes big-endian unless told
        // otherwise.
        out.setByteOrder(QDataStream::LittleEndian);
        // writeRawData adds nothing of its own. The << operator for a char pointer would put a
        // length before the letters and break the chunk layout.
        out.writeRawData("fmt ", 4);
        // The 16 is the size of the fields after it: 2 + 2 + 4 + 4 + 2 + 2 bytes.
        out << quint32(16) << quint16(0x55) << quint16(2) << quint32(44100) << quint32(16000) << quint16(1)
            << quint16(0);
        out.writeRawData("data", 4);
        out << quint32(noise.size());
        out.writeRawData(noise.constData(), int(noise.size()));
        QByteArray riff("RIFF");
        QDataStream head(&riff, QIODevice::Append);
        head.setByteOrder(QDataStream::LittleEndian);
        // The RIFF size counts what follows it, which is why the body is built first: 4 for WAVE,
        // 24 for the format chunk, 8 for the data header and 16000 of noise give 16036.
        head << quint32(body.size());
        writeAll(file(QStringLiteral("broken.mp3")), riff + body);
    }

    void everyProblemAtOnceBeforeTheDialog_data()
    {
        QTest::addColumn<QStringList>("names");
        // Has to be a name that OutputFormats::find knows, as the test dereferences the result at
        // once.
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<QStringList>("lines"); // the start of each line of the box, in order
        QTest::addColumn<QStringList>("buttons");

        // The captions come from JoinJob itself, so rewording a button does not break these rows.
        const QString remove = JoinJob::removeCaption();
        const QString tick = JoinJob::reencodeCaption();
        const QString cancel = QStringLiteral("Cancel");
        // A file of noise is said to be broken, not to differ from the others in everything.
        QTest::newRow("empty, broken and good")
            << QStringList{QStringLiteral("empty.mp3"), QStringLiteral("broken.mp3"),
                           QStringLiteral("good.mp3")}
            << "MP3" << false
            << QStringList{QStringLiteral("empty.mp3 is empty."),
                           QStringLiteral(
                               "broken.mp3 cannot be decoded (no sound could be decoded: Header missing).")}
            << QStringList{remove, cancel};
        // Either leaving out the odd file or re-encoding solves this, so both buttons are offered.
        QTest::newRow("mismatched")
            << QStringList{QStringLiteral("good.mp3"), QStringLiteral("low.mp3")} << "MP3" << false
            << QStringList{QStringLiteral(
                   "low.mp3 differs from good.mp3 in sample rate (22050 Hz, 44100 Hz).")}
            << QStringList{remove, tick, cancel};
        // Both files are sound and alike, so removing one would solve nothing and no remove button
        // is expected.
        QTest::newRow("incompatible format")
            << QStringList{QStringLiteral("good.mp3"), QStringLiteral("good2.mp3")} << "M4A" << false
            << QStringList{QStringLiteral("M4A cannot hold MP3 audio without re-encoding.")}
            << QStringList{tick, cancel};
        // Problems of single files come first, in the order of the list and not grouped by kind;
        // the one that concerns the format comes last. The good first file gets no line.
        QTest::newRow("all kinds, one line each")
            << QStringList{QStringLiteral("good.mp3"), QStringLiteral("gone.mp3"), QStringLiteral("low.mp3"),
                           QStringLiteral("empty.mp3")}
            << "M4A" << false
            << QStringList{QStringLiteral("gone.mp3 is missing"),
                           QStringLiteral("low.mp3 differs from good.mp3"),
                           QStringLiteral("empty.mp3 is empty."),
                           QStringLiteral("M4A cannot hold MP3 audio without re-encoding.")}
            << QStringList{remove, tick, cancel};
        // Ticked, only what re-encoding cannot solve is left.
        QTest::newRow("re-encoding ticked")
            << QStringList{QStringLiteral("good.mp3"), QStringLiteral("low.mp3"), QStringLiteral("empty.mp3")}
            << "M4A" << true << QStringList{QStringLiteral("empty.mp3 is empty.")}
            << QStringList{remove, cancel};
    }

    void everyProblemAtOnceBeforeTheDialog()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, format);
        QFETCH(bool, reencode);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, buttons);
        JoinHarness h;
        // A run of the stub would fail and be counted, which lets stubCalls() below show that
        // FFmpeg was not started.
        h.installStubFfmpeg("exit 1\n");
        QVERIFY(
            !h.run(files(names), {reencode, *OutputFormats::find(format)}, file(QStringLiteral("never"))));

        const auto boxes = h.prompts.ofKind(QStringLiteral("choice"));
        // One box for all the problems together, not one after another.
        QCOMPARE(boxes.size(), 1);
        // Compares the order of the buttons as well as their captions.
        QCOMPARE(boxes[0].buttonCaptions, buttons);
        QStringList shown = boxes[0].text.split(QLatin1Char('\n'));
        shown.removeFirst(); // "The files cannot be joined as they are:"
        shown.removeAll(QString());
        // Must stay before the loop: it catches surplus lines, and by ending the test on a
        // mismatch it keeps shown[i] within range.
        QCOMPARE(shown.size(), lines.size());
        // Only the start is compared, so a row may leave out the end of a message, as "gone.mp3 is
        // missing" does.
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(shown[i].startsWith(QStringLiteral("\u2022 ") + lines[i]), qPrintable(shown[i]));
        // Never FFmpeg's description of a muxer.
        QVERIFY(!boxes[0].text.contains(QLatin1String("MPEG-4")));
        // Nothing asked, run or written.
        QVERIFY(h.prompts.ofKind(QStringLiteral("save")).isEmpty());
        QCOMPARE(h.stubCalls(), 0);
        // The rows use both MP3 and M4A, so the output is looked for under either extension.
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("never.mp3"))));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("never.m4a"))));
        QVERIFY(h.leftInData().isEmpty());
        QVERIFY(!h.job.isRunning());
    }

    // A button does not change the list or the settings by itself: the job emits a request for its
    // owner, and the run still returns false.
    void theButtonsSayWhatToDo()
    {
        // Row 0 is sound, rows 1 and 3 are the same empty file, and row 2 has another sample rate.
        const QStringList sources = files({QStringLiteral("good.mp3"), QStringLiteral("empty.mp3"),
                                           QStringLiteral("low.mp3"), QStringLiteral("empty.mp3")});
        {
            // The block gives each button its own job, prompts and spies, so nothing counted for
            // the first can show up in the second.
            JoinHarness h;
            QSignalSpy remove(&h.job, &JoinJob::removeRequested);
            QSignalSpy tick(&h.job, &JoinJob::reencodeRequested);
            // The answer has to be queued before the run, since the box is answered while run() is
            // still at work.
            h.prompts.choiceAnswers.enqueue(JoinJob::removeCaption());
            QVERIFY(!h.run(sources, {false, outputFormat("MP3")}, {}));
            QCOMPARE(remove.size(), 1);
            QVERIFY(tick.isEmpty());
            // Exactly the rows with problems, the same file in two rows both.
            QCOMPARE(remove[0][0].value<QList<int>>(), (QList<int>{1, 2, 3}));
            // The paths go with the row numbers, in the same order, so the repeated file is listed
            // twice here too.
            QCOMPARE(remove[0][1].toStringList(), (QStringList{sources[1], sources[2], sources[3]}));
        }
        JoinHarness h;
        QSignalSpy remove(&h.job, &JoinJob::removeRequested);
        QSignalSpy tick(&h.job, &JoinJob::reencodeRequested);
        h.prompts.choiceAnswers.enqueue(JoinJob::reencodeCaption());
        QVERIFY(!h.run(sources, {false, outputFormat("MP3")}, {}));
        QCOMPARE(tick.size(), 1);
        QVERIFY(remove.isEmpty());
    }

    void aCancelledCheckEndsTheJob()
    {
        JoinHarness h;
        QSignalSpy finished(&h.job, &JoinJob::finished);
        QSignalSpy status(&h.job, &JoinJob::statusText);
        // Started directly and not through run(), so that cancel() can come while the check is
        // still under way. Both files are sound, so without the cancel there would be no problem
        // to stop the job.
        h.job.start(files({QStringLiteral("good.mp3"), QStringLiteral("good2.mp3")}),
                    {false, outputFormat("MP3")});
        QVERIFY(h.job.isRunning());
        h.job.cancel();
        // No event loop runs between cancel() and these checks, so the job must have ended and
        // sent its one finished signal before cancel() returned.
        QVERIFY(!h.job.isRunning());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<JoinOutcome::Kind>(), JoinOutcome::Kind::Cancelled);
        QCOMPARE(status.constLast().constFirst().toString(), QStringLiteral("Cancelled"));
        // What the check would have found later is not heard of.
        QTest::qWait(200);
        QVERIFY(h.prompts.shown.isEmpty());
    }

    void theDialogOpensWhereTheUserWorks_data()
    {
        QTest::addColumn<QStringList>("albums"); // of the sources, in order; empty: no tag
        QTest::addColumn<QString>("lastFolder");
        QTest::addColumn<QString>("folder"); // "sources", "last" or "/"
        QTest::addColumn<QString>("name");

        // The first source has no album, so the name must come from the first one that does. The
        // extension is that of the output format, not of the sources.
        QTest::newRow("album tag") << QStringList{QString(), QStringLiteral("The Test Book")} << QString()
                                   << "sources"
                                   << "The Test Book.flac";
        // The spaces around the album are trimmed and the slash, which would split the path,
        // becomes a hyphen; the colon stays.
        QTest::newRow("album tag with a slash")
            << QStringList{QStringLiteral(" AC/DC: Live ")} << QString() << "sources"
            << "AC-DC: Live.flac";
        QTest::newRow("album tag of dots only, then the folder")
            << QStringList{QStringLiteral("..")} << QString() << "sources"
            << "Audio Book.flac";
        QTest::newRow("the folder's name") << QStringList{QString()} << QString() << "sources"
                                           << "Audio Book.flac";
        QTest::newRow("the last output's folder") << QStringList{QString()} << "last"
                                                  << "last"
                                                  << "Audio Book.flac";
        // A remembered folder is used only while it exists; otherwise the folder of the sources
        // takes its place.
        QTest::newRow("a last folder that is gone") << QStringList{QString()} << "/no/such/folder"
                                                    << "sources"
                                                    << "Audio Book.flac";
        // No albums stands for a single source directly under "/". The root has no name to borrow,
        // so the fixed name "output" is expected.
        QTest::newRow("sources at the root") << QStringList{} << QString() << "/"
                                             << "output.flac";
    }

    void theDialogOpensWhereTheUserWorks()
    {
        QFETCH(QStringList, albums);
        QFETCH(QString, lastFolder);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QString sourcesFolder = file(QStringLiteral("Audio Book"));
        const QString last = file(QStringLiteral("Joined"));
        // The folders must really exist, because a last folder that does not is passed over. The
        // source files need not: their facts are handed in.
        QVERIFY(QDir().mkpath(sourcesFolder) && QDir().mkpath(last));
        QStringList sources;
        QList<AudioFacts> facts;
        for (const QString& album : albums) {
            sources.append(sourcesFolder + QLatin1String("/part.mp3"));
            AudioFacts f = mp3Facts();
            if (!album.isEmpty())
                f.tags.insert(QStringLiteral("album"), album);
            facts.append(f);
        }
        if (albums.isEmpty()) {
            sources.append(QStringLiteral("/part.mp3"));
            facts.append(mp3Facts());
        }
        // The word "last" is replaced by the real path, which differs from run to run; an empty or
        // missing folder is passed on as it stands.
        const auto where = SaveLocation::suggest(
            sources, facts, lastFolder == QLatin1String("last") ? last : lastFolder, outputFormat("FLAC"));
        const QString expectedFolder = folder == QLatin1String("last")      ? last
                                       : folder == QLatin1String("sources") ? sourcesFolder
                                                                            : folder;
        QCOMPARE(where.folder, expectedFolder);
        QCOMPARE(where.fileName, name);
    }

    // The same suggestion through the whole job: the album is read from a real file's tag and ends
    // up in the save request.
    void theSaveDialogIsGivenTheSuggestion()
    {
        const QString book = file(QStringLiteral("book.mp3"));
        AudioFixtures::makeTone(book, 1.0,
                                {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                 QStringLiteral("-metadata"), QStringLiteral("album=The Test Book")});
        JoinHarness h;
        // This plan can run, so the save dialog is reached; with no path to answer it, the run
        // still returns false.
        QVERIFY(!h.run({book, file(QStringLiteral("good.mp3"))}, {false, outputFormat("MP3")}, {}));
        QCOMPARE(h.prompts.ofKind(QStringLiteral("save")).constFirst().request.toString(),
                 QStringLiteral("The Test Book.mp3"));
        QCOMPARE(h.prompts.lastSaveFolder, m_dir.path());
    }

    void theLineAboveSaveAs_data()
    {
        QTest::addColumn<QList<AudioFacts>>("facts"); // a source without a codec is still being read
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("reencode");
        QTest::addColumn<QString>("line");

        // An error with no facts means the file was read and failed, while the untouched
        // AudioFacts below means its reading is not over.
        AudioFacts unreadable;
        unreadable.error = QStringLiteral("Invalid data found when processing input");
        AudioFacts pending;
        // 200 + 274 = 474 seconds, shown as 7:54.
        QTest::newRow("stream copy") << QList<AudioFacts>{mp3Facts(44100, 200), mp3Facts(44100, 274)} << "MP3"
                                     << false << QStringLiteral("Stream copy \u00b7 2 files \u00b7 7:54");
        // The rates differ here, yet no complaint is expected, as re-encoding is already chosen.
        QTest::newRow("re-encode ticked")
            << QList<AudioFacts>{mp3Facts(44100, 200), mp3Facts(22050, 274)} << "MP3" << true
            << QStringLiteral("Re-encode \u00b7 2 files \u00b7 7:54");
        // Re-encoding is not ticked, but MP3 audio cannot be copied into FLAC, so the line says so
        // without asking for the tick. It also covers the singular "1 file".
        QTest::newRow("lossless format") << QList<AudioFacts>{mp3Facts()} << "FLAC" << false
                                         << QStringLiteral("Re-encode \u00b7 1 file \u00b7 1:00");
        QTest::newRow("sample rates differ")
            << QList<AudioFacts>{mp3Facts(44100), mp3Facts(22050)} << "MP3" << false
            << QStringLiteral("Re-encode needed: files differ in sample rate");
        QTest::newRow("format cannot hold it")
            << QList<AudioFacts>{mp3Facts(), mp3Facts()} << "M4A" << false
            << QStringLiteral("Re-encode needed: M4A cannot hold MP3 audio");
        // The two pending sources are the ones counted as still to go, out of three.
        QTest::newRow("still reading") << QList<AudioFacts>{mp3Facts(), pending, pending} << "MP3" << false
                                       << QStringLiteral("Reading the files: 2 of 3 to go");
        QTest::newRow("unreadable") << QList<AudioFacts>{mp3Facts(), unreadable} << "MP3" << false
                                    << QStringLiteral("Cannot join: 1 file cannot be read or holds no audio");
        QTest::newRow("empty list") << QList<AudioFacts>{} << "MP3" << false
                                    << QStringLiteral("Add files to join them");
    }

    void theLineAboveSaveAs()
    {
        QFETCH(QList<AudioFacts>, facts);
        QFETCH(QString, format);
        QFETCH(bool, reencode);
        QFETCH(QString, line);
        // Gives null for a source that is neither readable nor failed, which is how describe()
        // learns that it is still being read. The pointers lead into facts, which outlives the
        // call.
        const auto at = [&facts](qsizetype i) -> const AudioFacts* {
            return facts[i].readable || !facts[i].error.isEmpty() ? &facts[i] : nullptr;
        };
        QCOMPARE(PlanLine::describe(facts.size(), at, {reencode, *OutputFormats::find(format)}), line);
    }
};

// An application object without a GUI is enough, because the harness takes the place of the
// dialogs.
QTEST_GUILESS_MAIN(TestPlanCheck)
#include "tst_plancheck.moc"
