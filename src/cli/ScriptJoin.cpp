/*
 * Carries out one join for scripts and reports on a single text stream. start() checks the output,
 * expands the sources, applies the options and starts JoinRun; its signals then lead to the
 * progress line, the choice of method and the outcome. end() is the one place that emits
 * finished(), for early refusals and for results alike. m_progressShown records whether an
 * unfinished progress line stands on the terminal, so that other text neither runs into it nor is
 * mixed with it.
 */
#include "ScriptJoin.h"

#include "OutputFormats.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

// m_run is built from m_setup, because the parameter has been moved from by then. This relies on
// m_setup being declared before m_run in the class.
ScriptJoin::ScriptJoin(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_run(m_setup.programFolder)
{
    connect(&m_run, &JoinRun::progressChanged, this, &ScriptJoin::showProgress);
    connect(&m_run, &JoinRun::finished, this, &ScriptJoin::onFinished);
    connect(&m_run, &JoinRun::methodChosen, this, &ScriptJoin::tellMethod);
}

// Both places are filled by one arg() call, so nothing inside the inserted texts is taken for a
// place. "%2" has no line break after it because the inserted lines bring their own.
QString ScriptJoin::usage()
{
    return tr("Usage:\n"
              "  chainwave-studio [FILE | FOLDER]...\n"
              "      Opens the window with the files, and the media files of the folders, in its list.\n"
              "  chainwave-studio -input LIST -output FILE\n"
              "      Joins the files of an FFmpeg concat list into FILE with the window's saved choices\n"
              "      (format, re-encoding, chapters); a saved format that FILE's extension contradicts\n"
              "      is refused where the files are to be encoded into it.\n"
              "  chainwave-studio --output FILE [OPTION]... SOURCE...\n"
              "      Joins the files, and the media files of the folders, into FILE without a window.\n"
              "      Only the options and FILE's name choose how: the window's saved choices do not\n"
              "      count, so the same line always makes the same file.\n"
              "\n"
              "Options:\n"
              "  --output FILE      the joined file (replaced if it exists); given once\n"
              "  --format NAME      one of %1;\n"
              "                     by default the one FILE's extension names; an extension no\n"
              "                     format has, or none, needs --format; --format cannot\n"
              "                     contradict FILE's extension (--format WAV with x.mp3)\n"
              "  --reencode         decode the files and encode them anew\n"
              "  --copy             copy the files' audio as it is (refused when they differ)\n"
              "                     Without either, the files are copied when they allow it and\n"
              "                     re-encoded otherwise; which one, and why, goes to standard error.\n"
              "  --chapters         chapters (one per file, or a file's own), where the format holds\n"
              "                     them (the default)\n"
              "  --no-chapters      no chapters\n"
              "  --loudness LUFS    even loudness (EBU R128): every file measured and brought to LUFS,\n"
              "                     -18 (speech), -16 (podcast), -23 (broadcast) or any from -40 to -10,\n"
              "                     its true peak kept at or below -1 dBTP; implies --reencode\n"
              "  --loudness-mode file|all\n"
              "                     file: each file to LUFS (the default); all: one gain for all the\n"
              "                     files, keeping their balance\n"
              "  --jobs N           encoders at once for a re-encode into M4A, M4B or AAC (the\n"
              "                     default: one per processor) or FLAC (the default: one per\n"
              "                     processor from four processors on, else one); the other\n"
              "                     formats take one\n"
              "%2"
              "  --help             show this text\n"
              "  --version          show the program's version\n"
              "  --                 every argument after it is a source, whatever it looks like\n"
              "\n"
              "Examples:\n"
              "  chainwave-studio --output album.mp3 ~/Music/Album\n"
              "      The folder's media files in natural order, copied if they agree, else re-encoded.\n"
              "  chainwave-studio --output book.m4b --reencode --bitrate 64k --mono \\\n"
              "      --title \"The Book\" --author \"A. Writer\" --narrator \"N. Reader\" --year 2024 \\\n"
              "      --cover scans/front.jpg --chapter-names names.txt parts/\n"
              "      An audiobook from a folder of MP3 parts, at 64 kbps in mono, with its details,\n"
              "      cover and chapter names.\n"
              "  chainwave-studio --format FLAC --no-chapters --output mix -- -intro.wav song.wav\n"
              "      A FLAC file named mix without chapters; after --, -intro.wav is a file.\n"
              "\n"
              "Exit status: 0 when the file was joined, 1 when it was not, 2 for a mistake of use.\n")
        .arg(OutputFormats::names().join(QStringLiteral(", ")), OutputOptions::usage());
}

// Keeps the order of the items and any duplicates: b.mp3 and a folder holding 1.mp3 and 2.mp3 give
// b, 1, 2. An empty list without an error means that the folders held no media, and start() tells
// the two cases apart by `error`.
QStringList ScriptJoin::sourcesFor(const QStringList& items, const FolderScan& scanFolder, QString* error)
{
    QStringList sources;
    for (const QString& item : items) {
        const QFileInfo info(item);
        if (info.isDir()) {
            // Setup has to provide scanFolder: calling an empty std::function throws.
            scanFolder(info.absoluteFilePath(), sources);
        } else if (info.exists()) {
            // A file named outright is taken whatever its extension; choosing media files is left
            // to the folder scan.
            sources.append(info.absoluteFilePath());
        } else {
            if (error)
                *error = tr("%1 is missing.").arg(QDir::toNativeSeparators(item));
            return {};
        }
    }
    return sources;
}

void ScriptJoin::start(const CommandLine& line)
{
    Q_ASSERT(line.form == CommandLine::Form::Script && line.format);
    const OutputFormat& format = *line.format;
    QString error = CommandLine::outputRefusal(line.output, format.suffix());
    if (!error.isEmpty()) {
        // Queued so that this ending arrives after start() has returned; the text is captured by
        // value because the local is gone by then.
        QTimer::singleShot(0, this, [this, error] { end(1, error); });
        return;
    }
    const QStringList sources = sourcesFor(line.items, m_setup.scanFolder, &error);
    // `error` was empty after the output check, so a text here can come from sourcesFor() alone.
    if (!error.isEmpty()) {
        QTimer::singleShot(0, this, [this, error] { end(1, error); });
        return;
    }
    if (sources.isEmpty()) {
        QTimer::singleShot(0, this, [this] { end(1, tr("The sources hold no media files to join.")); });
        return;
    }
    JoinRequest request;
    request.sources = sources;
    request.output = QFileInfo(line.output).absoluteFilePath();
    // With neither --reencode nor --copy this says "copy" for now; copyWhenPossible below marks it
    // as open to change.
    request.options = {line.reencode.value_or(false), format, line.chapters};
    request.options.levelling = line.levelling;
    request.options.jobs = line.jobs;
    // What the joined file says and how it sounds.
    bool usageMistake = false;
    // Needs the expanded sources, as chapter names are counted against them. On failure the
    // half-filled request is simply dropped, and the exit status is 2 for a mistake of use, else
    // 1.
    if (!line.outputOptions.apply(request.options, sources, &error, &usageMistake)) {
        QTimer::singleShot(0, this, [this, error, usageMistake] { end(usageMistake ? 2 : 1, error); });
        return;
    }
    request.listFolder = m_setup.workFolder;
    request.audience = CopyCheck::Audience::CommandLine;
    // Together with the first option this makes three cases: --reencode gives true and false,
    // --copy gives false and false, and neither gives false and true.
    request.copyWhenPossible = !line.reencode.has_value();
    // Both members are set before the run starts because tellMethod() reads them. m_format points
    // at the format object itself, not into `line`, so that object has to outlast the join.
    m_asked = line.reencode;
    m_format = &format;
    m_run.start(request);
}

// Silent when the method is the one asked for. With --copy, m_asked holds false, so a re-encode
// differs from it and is told; with no option m_asked is empty and either method is told.
void ScriptJoin::tellMethod(JoinPlan::Method method, const QString& reason)
{
    const bool reencode = method == JoinPlan::Method::Reencode;
    // Said when the join chose, and when a lossless format is encoded in spite of --copy.
    if (m_asked && *m_asked == reencode)
        return;
    QString text = tr("Joining without re-encoding.");
    if (reencode) {
        const QString why =
            reason.isEmpty()
                ? tr("%1 files are always encoded from the decoded sources.").arg(m_format->displayName())
                : reason;
        text = tr("Re-encoding: %1").arg(why);
    }
    // Wipes the progress line first, so the message starts on a clean line and the next progress
    // is drawn below it.
    clearProgress();
    write(QStringLiteral("chainwave-studio: ") + text + QLatin1Char('\n'));
}

void ScriptJoin::showProgress()
{
    if (!m_setup.showProgress)
        return;
    // Back to the line's start, the text, and the rest of the line cleared.
    write(QLatin1Char('\r') + m_run.progress().progressText() + QLatin1String("\x1b[K"));
    // Set after each drawing, as the text has no line break: clearProgress() and end() look at
    // this before they write.
    m_progressShown = true;
}

void ScriptJoin::onFinished(const JoinOutcome& outcome)
{
    switch (outcome.kind) {
    case JoinOutcome::Kind::Joined:
        // The separator carries the program's name, and end() puts it before the first entry, so
        // notes A and B come out as two lines that each begin with "chainwave-studio: ". With no
        // notes or warnings the message is empty and nothing is printed.
        end(0, (outcome.notes + outcome.warnings).join(QStringLiteral("\nchainwave-studio: ")));
        return;
    case JoinOutcome::Kind::Cancelled:
        end(1, tr("The join was stopped; nothing was written."));
        return;
    case JoinOutcome::Kind::Refused:
        end(1, outcome.message);
        return;
    case JoinOutcome::Kind::Failed:
        // The log is passed for this kind of outcome alone and follows the message without a
        // prefix.
        end(1, outcome.message, outcome.log);
        return;
    }
}

void ScriptJoin::clearProgress()
{
    if (m_progressShown) {
        write(QStringLiteral("\r\x1b[K"));
        m_progressShown = false;
    }
}

// Unlike clearProgress(), leaves the last progress visible and moves below it. All text is written
// before finished() is emitted, since a receiver may end the event loop on it.
void ScriptJoin::end(int exitCode, const QString& message, const QString& details)
{
    if (m_progressShown) {
        write(QStringLiteral("\n"));
        m_progressShown = false;
    }
    if (!message.isEmpty())
        write(QStringLiteral("chainwave-studio: ") + message + QLatin1Char('\n'));
    if (!details.isEmpty())
        write(details.endsWith(QLatin1Char('\n')) ? details : details + QLatin1Char('\n'));
    emit finished(exitCode);
}

// Converts to the locale's encoding, which a terminal expects. The flush matters for the progress
// line: it has no line break, so a buffered stream could hold it back.
void ScriptJoin::write(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), m_setup.errors);
    std::fflush(m_setup.errors);
}
