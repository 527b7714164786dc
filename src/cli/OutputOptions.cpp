/*
 * Collects the script form's options for the joined file one at a time, then writes them over the
 * options of a join. The argument reader first asks whether a name is known and takes a value, and
 * passes both to take(), which stores them or answers with the mistake in words; an empty answer
 * means success. Once the sources are known, apply() checks the bit rate against the format,
 * copies over just what was given, and reads the file of chapter names. The name tables at the top
 * drive the lookups, so a new option needs an entry there as well as its handling in take().
 */
#include "OutputOptions.h"

#include "TextLines.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <array>

namespace {

// OutputOptions is no QObject and declares no tr() of its own; its methods use the one from here.
CHAINWAVE_DECLARE_TR_FUNCTIONS(OutputOptions)

struct DetailOption
{
    const char* name;
    OutputDetails::Field field;
};

// The array is sized by the number of detail fields: a row too many does not compile, but a row
// too few does, and leaves an entry with a null name.
constexpr std::array<DetailOption, OutputDetails::kFieldCount> kDetailOptions{{
    {"--title", OutputDetails::Field::Title},
    {"--author", OutputDetails::Field::Author},
    {"--narrator", OutputDetails::Field::Narrator},
    {"--album", OutputDetails::Field::Album},
    {"--year", OutputDetails::Field::Year},
    {"--genre", OutputDetails::Field::Genre},
    {"--description", OutputDetails::Field::Description},
}};

constexpr std::array<const char*, 3> kOtherValueOptions{{"--cover", "--chapter-names", "--bitrate"}};
constexpr std::array<const char*, 3> kSwitches{{"--no-cover", "--no-source-chapters", "--mono"}};

// usage() spells these two limits out as digits, so a change here needs one there too.
constexpr int kLowestBitrate = 32;
constexpr int kHighestBitrate = 320;

// The pointer leads into the constant table, so it stays valid; null means that `name` is no
// detail, which callers use as a plain yes or no.
const DetailOption* detailOption(const QString& name)
{
    for (const DetailOption& option : kDetailOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

template<std::size_t N> bool among(const QString& name, const std::array<const char*, N>& names)
{
    return std::any_of(names.cbegin(), names.cend(),
                       [&name](const char* option) { return name == QLatin1String(option); });
}

QString bitrateList(const OutputFormat& format)
{
    QStringList values;
    for (int kbps : format.bitrates())
        values << QString::number(kbps);
    return values.join(QStringLiteral(", "));
}

} // namespace

bool OutputOptions::isOption(const QString& name)
{
    return takesValue(name) || among(name, kSwitches);
}

bool OutputOptions::takesValue(const QString& name)
{
    return detailOption(name) || among(name, kOtherValueOptions);
}

// Expects a name that isOption() accepts: whatever matches no earlier branch is taken for a
// switch. A refused option leaves the stored value as it was, so the first one given stands.
QString OutputOptions::take(const QString& name, const QString& value)
{
    const QString twice = tr("%1 is given twice.").arg(name);
    if (const DetailOption* option = detailOption(name)) {
        if (details.isSet(option->field))
            return twice;
        details.set(option->field, value);
        return {};
    }
    // Both names fill the same optional, which is how a second one of either kind is noticed. A
    // stored Kind::None differs from an empty optional: the first replaces the join's cover choice
    // in apply(), the second leaves it alone.
    if (name == QLatin1String("--cover") || name == QLatin1String("--no-cover")) {
        if (cover)
            return tr("--cover and --no-cover can each be given once, and not together.");
        cover = name == QLatin1String("--cover") ? CoverChoice{CoverChoice::Kind::File, value}
                                                 : CoverChoice{CoverChoice::Kind::None, {}};
        return {};
    }
    if (name == QLatin1String("--chapter-names")) {
        if (!chapterNamesFile.isEmpty())
            return twice;
        chapterNamesFile = value;
        return {};
    }
    if (name == QLatin1String("--bitrate")) {
        if (bitrateKbps > 0)
            return twice;
        // At most four digits, so toInt() cannot overflow. "64k" and "64" both give 64; "64kbps"
        // does not match, becomes 0 and falls below the lower limit; "1000" matches but exceeds
        // the upper one. All refusals share one message.
        static const QRegularExpression kKbps(QStringLiteral("^([0-9]{1,4})[kK]?$"));
        const QRegularExpressionMatch match = kKbps.match(value);
        const int kbps = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (kbps < kLowestBitrate || kbps > kHighestBitrate) {
            return tr("--bitrate %1 is not understood; give kbps from %2 to %3, such as --bitrate 64k.")
                .arg(value)
                .arg(kLowestBitrate)
                .arg(kHighestBitrate);
        }
        // At least 32 from here on, which lets 0 stand for "not given" everywhere else.
        bitrateKbps = kbps;
        return {};
    }
    // Any name other than --mono that gets this far sets noSourceChapters, so a third switch needs
    // its own branch before this line.
    bool& flag = name == QLatin1String("--mono") ? mono : noSourceChapters;
    if (flag)
        return twice;
    flag = true;
    return {};
}

QString OutputOptions::checkWith(const OutputFormat& format) const
{
    // A lossless format, like a copy, has no bit rate to set.
    if (bitrateKbps <= 0 || format.lossless || format.acceptsBitrate(bitrateKbps))
        return {};
    return tr("--bitrate %1 is not one %2 takes; use one of %3 (kbps).")
        .arg(bitrateKbps)
        .arg(format.displayName(), bitrateList(format));
}

// A false answer can leave `options` partly changed, since the chapter names are read last; the
// caller has to drop them then. `error` is written on failure alone.
bool OutputOptions::apply(JoinOptions& options, const QStringList& sources, QString* error,
                          bool* usageMistake) const
{
    *usageMistake = false;
    if (const QString mistake = checkWith(options.format); !mistake.isEmpty()) {
        *error = mistake;
        *usageMistake = true;
        return false;
    }
    OutputChoices& output = options.output;
    output.details = details.over(output.details);
    if (cover)
        output.cover = *cover;
    // The switch can turn the sources' chapters off but never on: without it the value already in
    // `options` stays.
    if (noSourceChapters)
        output.keepSourceChapters = false;
    if (bitrateKbps > 0)
        options.quality.bitrateKbps = bitrateKbps;
    if (mono)
        options.quality.mono = true;
    if (chapterNamesFile.isEmpty())
        return true;

    // The names are decoded as UTF-8 whatever the system's locale is.
    QFile file(chapterNamesFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = tr("The chapter names cannot be read from %1: %2")
                     .arg(QDir::toNativeSeparators(chapterNamesFile), file.errorString());
        return false;
    }
    QStringList names = TextLines::split(QString::fromUtf8(file.readAll()));
    // A last line ending, or blank lines at the end, name nothing.
    while (!names.isEmpty() && names.last().trimmed().isEmpty())
        names.removeLast();
    // `sources` has its folders already expanded, so a folder of 12 parts needs 12 names; that is
    // why the count is compared here and not while the arguments are read. A blank entry between
    // names still counts: One, blank, Three, blank shrinks to three entries.
    if (names.size() != sources.size()) {
        *error = tr("--chapter-names %1 holds %n name(s) for %2 file(s); give one name a line, in the files' "
                    "order.",
                    nullptr, int(names.size()))
                     .arg(QDir::toNativeSeparators(chapterNamesFile))
                     .arg(sources.size());
        *usageMistake = true;
        return false;
    }
    output.chapterNames = names;
    return true;
}

// Ends with a line break because ScriptJoin::usage() continues with its next option right after
// this text.
QString OutputOptions::usage()
{
    return tr("  --title TEXT       the joined file's title (by default the first file's album, else its\n"
              "                     title); likewise, by default from the first file that has them:\n"
              "  --author TEXT      its author (the artist)\n"
              "  --narrator TEXT    its narrator (written as the composer)\n"
              "  --album TEXT, --year TEXT, --genre TEXT, --description TEXT (the comment)\n"
              "  --cover FILE       a JPEG, PNG, GIF or BMP picture as its cover\n"
              "  --no-cover         no cover (by default the first file's picture, else a cover.jpg,\n"
              "                     folder.jpg, front.jpg or album.jpg (or .jpeg, .png) beside it)\n"
              "  --chapter-names FILE  the chapters' names, one a line, in the files' order\n"
              "                     (by default each file's title, else its name)\n"
              "  --no-source-chapters  one chapter per file even for files with chapters of their own\n"
              "  --bitrate N[k]     a re-encode's bit rate, 32 to 320 kbps as the format takes it\n"
              "  --mono             a re-encode mixed down to one channel (for speech)\n");
}
