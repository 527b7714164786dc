#include "ConcatList.h"

#include "TextLines.h"
#include "Translation.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <optional>

namespace ConcatList {

CHAINWAVE_DECLARE_TR_FUNCTIONS(ConcatList)

namespace {

// The directives FFmpeg 5.1's concat demuxer knows, with the number of arguments each takes.
struct Known
{
    const char* name;
    int arguments;
};
constexpr std::array<Known, 13> kKnown{{
    {"file", 1},
    {"ffconcat", 2},
    {"duration", 1},
    {"inpoint", 1},
    {"outpoint", 1},
    {"file_packet_meta", 2},
    {"file_packet_metadata", 1},
    {"option", 2},
    {"stream", 0},
    {"exact_stream_id", 1},
    {"stream_meta", 2},
    {"stream_codec", 1},
    {"stream_extradata", 1},
}};

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// The next token at `at`, as FFmpeg's av_get_token() reads it with blanks as delimiters: '...' is taken as it
// stands, a backslash takes the next character as it is, a blank outside quotes ends the token. Nothing when
// the line is used up.
std::optional<QString> nextToken(const QString& line, qsizetype& at)
{
    while (at < line.size() && isSpace(line.at(at)))
        ++at;
    if (at >= line.size())
        return std::nullopt;
    QString token;
    while (at < line.size() && !isSpace(line.at(at))) {
        const QChar c = line.at(at++);
        if (c == QLatin1Char('\\')) {
            if (at < line.size())
                token += line.at(at++);
        } else if (c == QLatin1Char('\'')) {
            while (at < line.size() && line.at(at) != QLatin1Char('\''))
                token += line.at(at++);
            if (at < line.size())
                ++at;
        } else {
            token += c;
        }
    }
    return token;
}

} // namespace

QString line(const QString& path)
{
    QString escaped = path;
    escaped.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1String("file '") + escaped + QLatin1String("'\r\n");
}

QByteArray contents(const QStringList& paths)
{
    QString text;
    for (const QString& path : paths)
        text += line(QFileInfo(path).isRelative() ? QFileInfo(path).absoluteFilePath() : path);
    return text.toUtf8();
}

bool Script::changesTiming() const
{
    for (const Directive& d : directives) {
        if (d.name == QLatin1String("duration") || d.name == QLatin1String("inpoint") ||
            d.name == QLatin1String("outpoint"))
            return true;
    }
    return false;
}

Script parse(const QByteArray& bytes)
{
    Script script;
    const QStringList lines = TextLines::split(QString::fromUtf8(bytes));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString& text = lines.at(number);
        qsizetype at = 0;
        const std::optional<QString> keyword = nextToken(text, at);
        if (!keyword || keyword->startsWith(QLatin1Char('#')))
            continue;
        const auto fail = [&](const QString& why) {
            script.error = why;
            script.errorLine = int(number + 1);
            return script;
        };
        const auto known = std::find_if(kKnown.begin(), kKnown.end(),
                                        [&](const Known& k) { return *keyword == QLatin1String(k.name); });
        if (known == kKnown.end())
            return fail(tr("\"%1\" is not a directive of FFmpeg's list files").arg(*keyword));
        QStringList arguments;
        for (int i = 0; i < known->arguments; ++i) {
            const std::optional<QString> argument = nextToken(text, at);
            if (!argument)
                return fail(tr("\"%1\" lacks its value").arg(*keyword));
            arguments.append(*argument);
        }
        if (*keyword == QLatin1String("file")) {
            script.files.append(arguments.constFirst());
        } else if (*keyword == QLatin1String("ffconcat")) {
            if (arguments != QStringList{QStringLiteral("version"), QStringLiteral("1.0")})
                return fail(tr("only \"ffconcat version 1.0\" is known"));
        } else {
            script.directives.append({*keyword, int(number + 1)});
        }
    }
    return script;
}

} // namespace ConcatList
