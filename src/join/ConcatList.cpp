#include "ConcatList.h"

#include "Translation.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace ConcatList {

CHAINWAVE_DECLARE_TR_FUNCTIONS(ConcatList)

namespace {

// The directives FFmpeg 5.1's concat demuxer knows, with the kind of each argument: 's' a string (quoting
// and escapes undone), any other a plain word.
struct Known
{
    const char* name;
    const char* arguments;
};
constexpr std::array<Known, 14> kKnown{{
    {"file", "s"},
    {"ffconcat", "kk"},
    {"duration", "d"},
    {"inpoint", "d"},
    {"outpoint", "d"},
    {"file_packet_meta", "ks"},
    {"file_packet_metadata", "s"},
    {"option", "ks"},
    {"stream", ""},
    {"exact_stream_id", "i"},
    {"stream_meta", "ks"},
    {"stream_codec", "k"},
    {"stream_extradata", "k"},
    {"chapter", "idd"},
}};

// FFmpeg's blanks between words. A line holds no CR or LF, they end it.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next word at `at`, as the demuxer reads a directive's name and its plain arguments: up to the next
// blank, quotes and backslashes as they stand. Empty when the line is used up.
QByteArray nextWord(const QByteArray& line, qsizetype& at)
{
    while (at < line.size() && isBlank(line.at(at)))
        ++at;
    const qsizetype start = at;
    while (at < line.size() && !isBlank(line.at(at)))
        ++at;
    return line.mid(start, at - start);
}

// The next string at `at`, as FFmpeg's av_get_token() reads it with blanks as delimiters: '...' is taken as
// it stands (to the end of the line when it is not closed), a backslash takes the next character as it is (a
// backslash that ends the line stays), a blank outside quotes ends the string.
QByteArray nextString(const QByteArray& line, qsizetype& at)
{
    while (at < line.size() && isBlank(line.at(at)))
        ++at;
    QByteArray token;
    while (at < line.size() && !isBlank(line.at(at))) {
        const char c = line.at(at++);
        if (c == '\\' && at < line.size()) {
            token += line.at(at++);
        } else if (c == '\'') {
            while (at < line.size() && line.at(at) != '\'')
                token += line.at(at++);
            if (at < line.size())
                ++at;
        } else {
            token += c;
        }
    }
    return token;
}

// Whether FFmpeg would open `name` as an address rather than as a file: a scheme (anything up to a colon
// before the first '/', '?' or '#'; "file:" too, which it resolves against its own working folder), the
// subfile protocol, an authority ("//host"), or a query or fragment that it appends to the list's own name.
bool isAddress(const QString& name)
{
    qsizetype firstDelimiter = name.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        if (const qsizetype at = name.indexOf(c); at >= 0)
            firstDelimiter = std::min(firstDelimiter, at);
    }
    if (name.left(firstDelimiter).contains(QLatin1Char(':')))
        return true;
    return name.startsWith(QLatin1String("subfile,")) || name.startsWith(QLatin1String("//")) ||
           name.startsWith(QLatin1Char('?')) || name.startsWith(QLatin1Char('#'));
}

// The file FFmpeg opens for the entry `name` of a list in `listFolder` (ending in '/'), as a path the program
// reads the same file by. FFmpeg puts a relative name after the list's folder and hands the path to the
// system, which follows a link before a "..": the program cleans a path before it opens it, so a path with
// "." or ".." in it is given its folder as the system finds it.
QString openedPath(const QString& name, const QString& listFolder)
{
    const QString path =
        name.startsWith(QLatin1Char('/')) || listFolder.isEmpty() ? name : QString(listFolder + name);
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) == path)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString last = path.mid(slash + 1);
    if (last.isEmpty())
        return path; // a folder: it cannot be read as a file either way
    const bool whole = last == QLatin1String(".") || last == QLatin1String("..");
    const QByteArray folder = QFile::encodeName(whole ? path : path.left(std::max<qsizetype>(slash, 1)));
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.constData(), nullptr),
                                                           &std::free);
    if (!real)
        return path; // it is not there: the program finds it missing as FFmpeg would
    const QString resolved = QFile::decodeName(real.get());
    if (whole)
        return resolved;
    return QDir(resolved).filePath(last);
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

Script parse(const QByteArray& bytes, const QString& listFile)
{
    Script script;
    const QString listFolder = listFile.left(listFile.lastIndexOf(QLatin1Char('/')) + 1);
    // FFmpeg takes the list's path for an address, so a '?' or '#' in it cuts the folder it puts relative
    // names after.
    const bool folderIsCut = listFile.contains(QLatin1Char('?')) || listFile.contains(QLatin1Char('#'));
    int number = 0;
    qsizetype start = 0;
    // FFmpeg's line reader ends a line at an LF, a CR, a CR LF or a NUL; a last line without an ending
    // counts.
    while (start < bytes.size()) {
        ++number;
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r' && bytes.at(end) != '\0')
            ++end;
        const QByteArray text = bytes.mid(start, end - start);
        const auto fail = [&](const QString& why) {
            script.error = why;
            script.errorLine = number;
            return script;
        };
        // A NUL ends a line for FFmpeg but not for a person reading the list, who would miss what follows.
        if (end < bytes.size() && bytes.at(end) == '\0')
            return fail(tr("the line holds a NUL byte, where FFmpeg would end it"));
        // The program reads names as UTF-8; FFmpeg takes the bytes as they are.
        if (!QByteArrayView(text).isValidUtf8())
            return fail(tr("the line is not UTF-8 text"));
        start = end + 1;
        if (end < bytes.size() && bytes.at(end) == '\r' && start < bytes.size() && bytes.at(start) == '\n')
            ++start;

        qsizetype at = 0;
        const QByteArray keyword = nextWord(text, at);
        if (keyword.isEmpty() || keyword.startsWith('#'))
            continue;
        const auto known =
            std::find_if(kKnown.begin(), kKnown.end(), [&](const Known& k) { return keyword == k.name; });
        if (known == kKnown.end())
            return fail(
                tr("\"%1\" is not a directive of FFmpeg's list files").arg(QString::fromUtf8(keyword)));
        QList<QByteArray> arguments;
        for (const char* kind = known->arguments; *kind; ++kind) {
            const QByteArray argument = *kind == 's' ? nextString(text, at) : nextWord(text, at);
            if (argument.isEmpty())
                return fail(tr("\"%1\" lacks its value").arg(QString::fromUtf8(keyword)));
            arguments.append(argument);
        }
        if (keyword == "file") {
            const QString name = QString::fromUtf8(arguments.constFirst());
            if (isAddress(name)) {
                return fail(tr("FFmpeg would take \"%1\" for an address rather than a file's name; write the "
                               "file's full path")
                                .arg(name));
            }
            if (folderIsCut && !name.startsWith(QLatin1Char('/'))) {
                return fail(tr("the list's own path holds \"?\" or \"#\", so FFmpeg would look for \"%1\" "
                               "in another folder; write the file's full path")
                                .arg(name));
            }
            script.files.append(name);
            script.sources.append(openedPath(name, listFolder));
        } else if (keyword == "ffconcat") {
            if (arguments.constFirst() != "version" || arguments.constLast() != "1.0")
                return fail(tr("only \"ffconcat version 1.0\" is known"));
        } else {
            script.directives.append({QString::fromUtf8(keyword), number});
        }
    }
    return script;
}

} // namespace ConcatList
