#include "CommandLine.h"

#include "OutputFormats.h"
#include "Translation.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <optional>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(CommandLine)

const QString kInput = QStringLiteral("-input");
const QString kOutput = QStringLiteral("-output");
const QString kEndOfOptions = QStringLiteral("--");

bool isKeyword(const QString& argument)
{
    return argument == kInput || argument == kOutput;
}

// The words after the keyword at `at`, up to the next keyword or the end, joined with one blank.
QString pathAfter(const QStringList& arguments, qsizetype at)
{
    QStringList words;
    for (qsizetype i = at + 1; i < arguments.size() && !isKeyword(arguments[i]); ++i)
        words.append(arguments[i]);
    return words.join(QLatin1Char(' '));
}

bool isLongOption(const QString& argument)
{
    return argument.size() > 2 && argument.startsWith(QLatin1String("--"));
}

// The options that stand alone, without a value.
bool isSwitch(const QString& name)
{
    for (const char* option :
         {"--help", "--version", "--reencode", "--copy", "--chapters", "--no-chapters"}) {
        if (name == QLatin1String(option))
            return true;
    }
    return false;
}

CommandLine mistake(const QString& error)
{
    CommandLine line;
    line.form = CommandLine::Form::UsageError;
    line.error = error;
    return line;
}

// "-input LIST -output FILE", read from the words before any "--". `input` and `output` are where the
// keywords stand.
CommandLine parsePaired(const QStringList& words, qsizetype input, qsizetype output, bool endsOptions)
{
    for (const QString& keyword : {kInput, kOutput}) {
        if (words.count(keyword) > 1)
            return mistake(tr("%1 is given twice.").arg(keyword));
    }
    // Whatever the two forms share would otherwise be read by one of them and silently dropped by the other.
    if (endsOptions || std::any_of(words.cbegin(), words.cbegin() + input, isLongOption)) {
        return mistake(tr("-input LIST -output FILE takes no options and no sources; to name the output with "
                          "--output, give the files to join instead of a list."));
    }
    CommandLine line;
    line.input = pathAfter(words, input);
    line.output = pathAfter(words, output);
    if (line.input.isEmpty())
        return mistake(tr("-input needs the path of a list file."));
    if (line.output.isEmpty())
        return mistake(tr("-output needs the path of the file to write."));
    line.form = CommandLine::Form::Paired;
    return line;
}

// "a, b or c".
QString either(const QStringList& parts)
{
    if (parts.size() <= 1)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + tr(" or ") + parts.last();
}

// Every format's own extension, with its dot.
QStringList formatExtensions()
{
    QStringList extensions;
    for (const OutputFormat& format : OutputFormats::all())
        extensions.append(QLatin1Char('.') + format.suffix());
    return extensions;
}

// The format of the form for scripts: the one --format names, else the one the output's extension names.
// False, with the mistake in `line`, when --format names no format or another format than the extension
// does, or when neither names one.
bool resolveFormat(CommandLine& line, const QString& formatName)
{
    const QString suffix = QFileInfo(line.output).suffix();
    const OutputFormat* byExtension = OutputFormats::withExtension(suffix);
    if (formatName.isEmpty()) {
        if (!byExtension) {
            const QString which =
                suffix.isEmpty()
                    ? tr("--output %1 has no extension to tell the format").arg(line.output)
                    : tr("--output %1: no format has the extension .%2").arg(line.output, suffix);
            line =
                mistake(tr("%1; name the file %2, or give --format.").arg(which, either(formatExtensions())));
            return false;
        }
        line.format = byExtension;
        return true;
    }
    const OutputFormat* named = OutputFormats::findIgnoringCase(formatName);
    if (!named) {
        line = mistake(tr("--format %1 is not a format this program writes; use one of %2.")
                           .arg(formatName, OutputFormats::names().join(QStringLiteral(", "))));
        return false;
    }
    if (byExtension && byExtension != named) {
        line = mistake(tr("--format %1 does not agree with the output's extension .%2, which is %3; name the "
                          "file .%4 or leave out --format.")
                           .arg(formatName, suffix, byExtension->displayName(), named->suffix()));
        return false;
    }
    line.format = named;
    return true;
}

// Even loudness from --loudness LUFS and --loudness-mode file|all. False, with the mistake in `line`, for a
// target out of range, an unknown mode, a mode without a target, or a target with --copy.
bool resolveLevelling(CommandLine& line, const QString& target, const QString& mode)
{
    if (target.isEmpty()) {
        if (!mode.isEmpty())
            line = mistake(tr("--loudness-mode needs --loudness, the loudness to level to."));
        return mode.isEmpty();
    }
    bool number = false;
    const double lufs = target.toDouble(&number);
    if (!number || !std::isfinite(lufs) || lufs < Levelling::kLowestTarget ||
        lufs > Levelling::kHighestTarget) {
        line =
            mistake(tr("--loudness takes a loudness from %1 to %2 LUFS, such as -18 (speech), -16 (podcast) "
                       "or -23 (broadcast); %3 is none.")
                        .arg(Levelling::kLowestTarget)
                        .arg(Levelling::kHighestTarget)
                        .arg(target));
        return false;
    }
    if (line.reencode.has_value() && !*line.reencode) {
        line = mistake(tr("--loudness re-encodes the files, so it cannot be given with --copy."));
        return false;
    }
    Levelling::Mode chosen = Levelling::Mode::EachFile;
    if (mode == QLatin1String("all"))
        chosen = Levelling::Mode::KeepBalance;
    else if (!mode.isEmpty() && mode != QLatin1String("file")) {
        line = mistake(tr("--loudness-mode is file (each file to the loudness) or all (one gain for all, "
                          "keeping their balance); %1 is neither.")
                           .arg(mode));
        return false;
    }
    line.levelling = {true, lufs, chosen};
    line.reencode = true;
    return true;
}

// The encoders at once from --jobs N. False, with the mistake in `line`, for anything but a whole number from
// 1 to kMostJobs.
bool resolveJobs(CommandLine& line, const QString& jobs)
{
    if (jobs.isEmpty())
        return true;
    bool number = false;
    const int count = jobs.toInt(&number);
    if (!number || count < 1 || count > CommandLine::kMostJobs) {
        line = mistake(tr("--jobs takes how many encoders may work at once, from 1 to %1; %2 is none.")
                           .arg(CommandLine::kMostJobs)
                           .arg(jobs));
        return false;
    }
    line.jobs = count;
    return true;
}

// The form for scripts, and --help and --version: the options among `words`, and `sources` taken as they
// are (what followed "--").
CommandLine parseOptions(const QStringList& words, const QStringList& sources)
{
    CommandLine line;
    QString formatName;
    QString loudness;
    QString loudnessMode;
    QString jobs;
    std::optional<bool> chapters;
    bool help = false;
    bool version = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& argument = words[i];
        if (isKeyword(argument)) {
            return mistake(tr("%1 belongs to the form -input LIST -output FILE and cannot be mixed with "
                              "options; a file of that name goes after --.")
                               .arg(argument));
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            line.items.append(argument);
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const bool takesValue = name == QLatin1String("--output") || name == QLatin1String("--format") ||
                                name == QLatin1String("--loudness") ||
                                name == QLatin1String("--loudness-mode") || name == QLatin1String("--jobs") ||
                                OutputOptions::takesValue(name);
        // "--chapters=no" must not pass for "--chapters".
        if (equals >= 0 && (isSwitch(name) || (OutputOptions::isOption(name) && !takesValue)))
            return mistake(tr("%1 takes no value; %2 is not understood.").arg(name, argument));
        if (name == QLatin1String("--help")) {
            help = true;
        } else if (name == QLatin1String("--version")) {
            version = true;
        } else if (takesValue) {
            QString value;
            if (equals >= 0)
                value = argument.mid(equals + 1);
            // The next word, unless it is an option of its own: "--output --format x" lacks its file.
            else if (i + 1 < words.size() && !words[i + 1].startsWith(QLatin1String("--")))
                value = words[++i];
            if (value.isEmpty())
                return mistake(tr("%1 needs a value.").arg(name));
            // What the joined file says and how it sounds.
            if (OutputOptions::takesValue(name)) {
                if (const QString error = line.outputOptions.take(name, value); !error.isEmpty())
                    return mistake(error);
                continue;
            }
            QString& given = name == QLatin1String("--output")     ? line.output
                             : name == QLatin1String("--format")   ? formatName
                             : name == QLatin1String("--loudness") ? loudness
                             : name == QLatin1String("--jobs")     ? jobs
                                                                   : loudnessMode;
            if (!given.isEmpty())
                return mistake(tr("%1 is given twice.").arg(name));
            given = value;
        } else if (name == QLatin1String("--reencode") || name == QLatin1String("--copy")) {
            const bool reencode = name == QLatin1String("--reencode");
            if (line.reencode && *line.reencode != reencode)
                return mistake(tr("--reencode and --copy cannot be given together."));
            line.reencode = reencode;
        } else if (name == QLatin1String("--chapters") || name == QLatin1String("--no-chapters")) {
            const bool wanted = name == QLatin1String("--chapters");
            if (chapters && *chapters != wanted)
                return mistake(tr("--chapters and --no-chapters cannot be given together."));
            chapters = wanted;
        } else if (OutputOptions::isOption(name)) {
            if (const QString error = line.outputOptions.take(name, {}); !error.isEmpty())
                return mistake(error);
        } else {
            return mistake(tr("Unknown option %1.").arg(name));
        }
    }
    line.items.append(sources);
    if (help) {
        line.form = CommandLine::Form::Help;
        return line;
    }
    if (version) {
        line.form = CommandLine::Form::Version;
        return line;
    }
    if (line.output.isEmpty())
        return mistake(tr("--output FILE says where the joined file goes; it is missing."));
    if (line.items.isEmpty())
        return mistake(tr("There are no files to join."));
    if (!resolveFormat(line, formatName) || !resolveLevelling(line, loudness, loudnessMode) ||
        !resolveJobs(line, jobs))
        return line;
    line.chapters = chapters.value_or(true);
    if (const QString error = line.outputOptions.checkWith(*line.format); !error.isEmpty())
        return mistake(error);
    line.form = CommandLine::Form::Script;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine result;
    if (arguments.isEmpty())
        return result;
    // Only the words before the first "--" can be options or keywords.
    const qsizetype end = arguments.indexOf(kEndOfOptions);
    const QStringList words = end < 0 ? arguments : arguments.first(end);
    const QStringList sources = end < 0 ? QStringList() : arguments.mid(end + 1);

    const qsizetype output = words.indexOf(kOutput);
    const qsizetype input = output > 0 ? words.first(output).indexOf(kInput) : -1;
    if (input >= 0)
        return parsePaired(words, input, output, end >= 0);
    if (std::any_of(words.cbegin(), words.cend(), isLongOption))
        return parseOptions(words, sources);
    result.form = Form::List;
    result.items = words + sources;
    return result;
}

QString CommandLine::outputRefusal(const QString& output, const QString& suffix)
{
    const QFileInfo info(output);
    if (!info.isDir())
        return {};
    return tr("%1 is a folder. Name the file to write in it, such as %2.")
        .arg(QDir::toNativeSeparators(output),
             QDir::toNativeSeparators(
                 QDir(info.absoluteFilePath()).filePath(QLatin1String("joined.") + suffix)));
}
