#include "CommandLine.h"

#include "Translation.h"

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(CommandLine)

const QString kInput = QStringLiteral("-input");
const QString kOutput = QStringLiteral("-output");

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

CommandLine mistake(const QString& error)
{
    CommandLine line;
    line.form = CommandLine::Form::UsageError;
    line.error = error;
    return line;
}

// The form for scripts, and --help and --version.
CommandLine parseOptions(const QStringList& arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            line.items.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const auto value = [&]() -> std::optional<QString> {
            if (equals >= 0)
                return argument.mid(equals + 1);
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        if (name == QLatin1String("--help")) {
            help = true;
        } else if (name == QLatin1String("--version")) {
            version = true;
        } else if (name == QLatin1String("--output") || name == QLatin1String("--format")) {
            const std::optional<QString> given = value();
            if (!given || given->isEmpty())
                return mistake(tr("%1 needs a value.").arg(name));
            (name == QLatin1String("--output") ? line.output : line.format) = *given;
        } else if (name == QLatin1String("--reencode") || name == QLatin1String("--copy")) {
            const bool reencode = name == QLatin1String("--reencode");
            if (line.reencode && *line.reencode != reencode)
                return mistake(tr("--reencode and --copy cannot be given together."));
            line.reencode = reencode;
        } else if (name == QLatin1String("--chapters") || name == QLatin1String("--no-chapters")) {
            const bool chapters = name == QLatin1String("--chapters");
            if (line.chapters && *line.chapters != chapters)
                return mistake(tr("--chapters and --no-chapters cannot be given together."));
            line.chapters = chapters;
        } else {
            return mistake(tr("Unknown option %1.").arg(name));
        }
    }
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
    line.form = CommandLine::Form::Script;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine result;
    if (arguments.isEmpty())
        return result;
    const qsizetype output = arguments.indexOf(kOutput);
    const qsizetype input = output > 0 ? arguments.mid(0, output).indexOf(kInput) : -1;
    if (input >= 0) {
        result.input = pathAfter(arguments, input);
        result.output = pathAfter(arguments, output);
        if (!result.input.isEmpty() && !result.output.isEmpty()) {
            result.form = Form::Paired;
            return result;
        }
    }
    if (std::any_of(arguments.cbegin(), arguments.cend(), isLongOption))
        return parseOptions(arguments);
    result.input.clear();
    result.output.clear();
    result.form = Form::List;
    result.items = arguments;
    return result;
}
