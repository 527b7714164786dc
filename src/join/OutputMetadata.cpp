#include "OutputMetadata.h"

#include "FfmpegUrl.h"

#include <QFileInfo>
#include <array>

namespace {

// FFmpeg's Vorbis comment reader takes three-digit chapter numbers only.
constexpr int kMostVorbisChapters = 999;

QStringList words(const char* text)
{
    return text ? QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
}

QString tagOf(const AudioFacts& facts, const char* key)
{
    return facts.tags.value(QLatin1String(key)).trimmed().isEmpty() ? QString()
                                                                    : facts.tags.value(QLatin1String(key));
}

qint64 toSamples(double seconds, int sampleRate)
{
    return qRound64(seconds * sampleRate);
}

// A value as the FFMETADATA1 format takes it: '=', ';', '#', '\' and line breaks escaped with a backslash.
QString escapeValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#') ||
            c == QLatin1Char('\\') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            escaped += QLatin1Char('\\');
        if (c != QChar(0))
            escaped += c;
    }
    return escaped;
}

// One "key=value" line of an FFMETADATA1 file. FFmpeg 5.1's reader takes a line break right after a
// backslash for part of the line, even when that backslash is itself escaped, so a value that ends in a
// backslash would swallow the next line. Its reader ends the text at a NUL, but not the line: a NUL between
// such a value and its line break closes the value where it should.
QString metadataLine(const QString& key, const QString& value)
{
    QString line = key + QLatin1Char('=') + escapeValue(value);
    if (line.endsWith(QLatin1Char('\\')))
        line += QChar(0);
    return line + QLatin1Char('\n');
}

// The cover's stream as FFmpeg names it: the picture's stream of input 1.
constexpr int kCoverInput = 1;

} // namespace

OutputMetadata::OutputMetadata(const QString& muxer, const QStringList& paths, const QList<AudioFacts>& facts,
                               const OutputChoices& choices)
    : m_capabilities(capabilities(muxer))
    , m_paths(paths)
    , m_facts(facts)
    , m_choices(choices)
{
    if (m_capabilities.cover)
        m_cover = CoverArt::chosen(choices.cover, paths, facts, &m_coverError);
}

OutputMetadata::Capabilities OutputMetadata::capabilities(const QString& muxer)
{
    Capabilities result;
    if (const Container* entry = OutputFormats::container(muxer)) {
        result.chapters = entry->chapters;
        result.tags = entry->tags;
        result.cover = entry->coverCodecs != nullptr;
        result.coverCodecs = words(entry->coverCodecs);
        result.muxerOptions = words(entry->muxerOptions);
    }
    return result;
}

void OutputMetadata::setChapters(const QList<qint64>& starts, qint64 totalSamples, int sampleRate)
{
    m_starts = starts;
    m_totalSamples = totalSamples;
    m_sampleRate = sampleRate;
}

QMap<QString, QString> OutputMetadata::tags() const
{
    QMap<QString, QString> result;
    if (!m_capabilities.tags || m_facts.isEmpty())
        return result;
    result = m_choices.details.over(OutputDetails::fromSources(m_facts)).tags();
    for (const AudioFacts& facts : m_facts) {
        if (const QString value = tagOf(facts, "album_artist"); !value.isEmpty()) {
            result.insert(QStringLiteral("album_artist"), value);
            break;
        }
    }
    return result;
}

QString OutputMetadata::defaultChapterName(const QString& path, const AudioFacts& facts)
{
    const QString title = tagOf(facts, "title");
    return title.isEmpty() ? QFileInfo(path).completeBaseName() : title;
}

QString OutputMetadata::chapterName(qsizetype source) const
{
    if (m_choices.chapterNames.size() == m_paths.size())
        return m_choices.chapterNames[source];
    return defaultChapterName(m_paths[source], m_facts[source]);
}

QList<OutputMetadata::Chapter> OutputMetadata::chapters() const
{
    QList<Chapter> result;
    if (m_capabilities.chapters == ChapterStyle::None || m_sampleRate <= 0)
        return result;
    const qsizetype count = std::min({m_starts.size(), m_paths.size(), m_facts.size()});
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 start = m_starts[i];
        const qint64 end = i + 1 < m_starts.size() ? m_starts[i + 1] : std::max(m_totalSamples, start);
        const QList<SourceChapter>& own = m_facts[i].chapters;
        if (!m_choices.keepSourceChapters || own.isEmpty()) {
            result.append({chapterName(i), start, end});
            continue;
        }
        // The source's own chapters where it lands: the first from its start (whatever its own start says),
        // none past its end, each named as it was (an untitled one after the source).
        const qsizetype first = result.size();
        for (const SourceChapter& chapter : own) {
            const qint64 at = result.size() == first ? start : start + toSamples(chapter.start, m_sampleRate);
            if (at >= end && result.size() > first)
                break;
            if (result.size() > first) {
                if (at <= result.last().start)
                    continue;
                result.last().end = at;
            }
            result.append({chapter.title.isEmpty() ? chapterName(i) : chapter.title, at, end});
        }
    }
    if (m_capabilities.chapters == ChapterStyle::VorbisComment && result.size() > kMostVorbisChapters)
        result.resize(kMostVorbisChapters);
    return result;
}

bool OutputMetadata::needsFile() const
{
    return !tags().isEmpty() || !chapters().isEmpty();
}

bool OutputMetadata::fitsInArguments() const
{
    // Far below the system's limits (128 KiB for one argument, about 2 MiB for all with the environment).
    constexpr qsizetype kArgumentBytes = 32 * 1024;
    qsizetype bytes = 0;
    const QMap<QString, QString> carried = tags();
    for (auto it = carried.cbegin(); it != carried.cend(); ++it)
        bytes += it.key().size() + it.value().toUtf8().size() + 16;
    for (const Chapter& chapter : chapters())
        bytes += chapter.title.toUtf8().size() + 48;
    return bytes <= kArgumentBytes;
}

QByteArray OutputMetadata::chapterLines() const
{
    if (m_capabilities.chapters != ChapterStyle::Native || m_sampleRate <= 0)
        return {};
    QByteArray lines;
    const auto seconds = [this](qint64 samples) {
        return QByteArray::number(double(samples) / m_sampleRate, 'f', 6);
    };
    const QList<Chapter> marks = chapters();
    for (qsizetype i = 0; i < marks.size(); ++i)
        lines += "chapter " + QByteArray::number(i) + ' ' + seconds(marks[i].start) + ' ' +
                 seconds(marks[i].end) + "\r\n";
    return lines;
}

QStringList OutputMetadata::tagArguments() const
{
    QStringList args;
    const QMap<QString, QString> carried = tags();
    for (auto it = carried.cbegin(); it != carried.cend(); ++it)
        args << QStringLiteral("-metadata") << it.key() + QLatin1Char('=') + it.value();
    const QList<Chapter> marks = chapters();
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (m_capabilities.chapters == ChapterStyle::Native) {
            args << QStringLiteral("-metadata:c:%1").arg(i) << QLatin1String("title=") + marks[i].title;
        } else if (m_capabilities.chapters == ChapterStyle::VorbisComment) {
            const QString key = QStringLiteral("CHAPTER%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            args << QStringLiteral("-metadata")
                 << key + QLatin1Char('=') + vorbisChapterTime(marks[i].start, m_sampleRate)
                 << QStringLiteral("-metadata") << key + QLatin1String("NAME=") + marks[i].title;
        }
    }
    return args;
}

QByteArray OutputMetadata::metadataText() const
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    const QMap<QString, QString> carried = tags();
    for (auto it = carried.cbegin(); it != carried.cend(); ++it)
        text += metadataLine(it.key(), it.value());

    const QList<Chapter> marks = chapters();
    if (m_capabilities.chapters == ChapterStyle::VorbisComment) {
        for (qsizetype i = 0; i < marks.size(); ++i) {
            const QString key = QStringLiteral("CHAPTER%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            text += metadataLine(key, vorbisChapterTime(marks[i].start, m_sampleRate));
            text += metadataLine(key + QLatin1String("NAME"), marks[i].title);
        }
    } else {
        for (const Chapter& chapter : marks) {
            text += QLatin1String("\n[CHAPTER]\nTIMEBASE=1/") + QString::number(m_sampleRate) +
                    QLatin1String("\nSTART=") + QString::number(chapter.start) + QLatin1String("\nEND=") +
                    QString::number(chapter.end) + QLatin1Char('\n') +
                    metadataLine(QStringLiteral("title"), chapter.title);
        }
    }
    return text.toUtf8();
}

QStringList OutputMetadata::inputArguments(const QString& metadataFile) const
{
    QStringList args;
    if (!m_cover.file.isEmpty()) {
        // Read whole as one picture, never split into frames by a parser: the cover is the file's bytes.
        args << QStringLiteral("-f") << QStringLiteral("image2") << QStringLiteral("-c:v") << m_cover.codec
             << QStringLiteral("-i") << FfmpegUrl::forFile(m_cover.file);
    } else if (m_cover.source >= 0) {
        args << QStringLiteral("-i") << FfmpegUrl::forFile(m_paths[m_cover.source]);
    }
    if (!metadataFile.isEmpty())
        args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i")
             << FfmpegUrl::forFile(metadataFile);
    return args;
}

QStringList OutputMetadata::outputArguments(const QString& metadataFile) const
{
    QStringList args{QStringLiteral("-map"), QStringLiteral("0:a")};
    const bool cover = !m_cover.isNone();
    if (cover) {
        const bool asItIs = m_capabilities.coverCodecs.contains(m_cover.codec);
        args << QStringLiteral("-map") << QStringLiteral("%1:%2").arg(kCoverInput).arg(m_cover.stream)
             << QStringLiteral("-c:v") << (asItIs ? QStringLiteral("copy") : QStringLiteral("png"))
             << QStringLiteral("-disposition:v:0") << QStringLiteral("attached_pic")
             << QStringLiteral("-metadata:s:v:0") << QStringLiteral("comment=Cover (front)");
    }
    // The file's tags and chapters (their titles with them), or none; and no stream's own tags from the
    // sources (Ogg and Opus keep a file's title and track number there).
    const bool native = m_capabilities.chapters == ChapterStyle::Native && !chapters().isEmpty();
    if (metadataFile.isEmpty()) {
        args << QStringLiteral("-map_metadata") << QStringLiteral("-1") << QStringLiteral("-map_metadata:s")
             << QStringLiteral("-1") << QStringLiteral("-map_chapters")
             << (native ? QStringLiteral("0") : QStringLiteral("-1"));
        args += tagArguments();
    } else {
        const QString fromFile = QString::number(cover ? kCoverInput + 1 : 1);
        args << QStringLiteral("-map_metadata") << fromFile << QStringLiteral("-map_metadata:s")
             << QStringLiteral("-1") << QStringLiteral("-map_chapters")
             << (native ? fromFile : QStringLiteral("-1"));
    }
    args += m_capabilities.muxerOptions;
    return args;
}

QStringList OutputMetadata::chapterPassArguments(const QString& metadataFile) const
{
    QStringList args{QStringLiteral("-f"), QStringLiteral("ffmetadata"), QStringLiteral("-i"),
                     FfmpegUrl::forFile(metadataFile)};
    // Everything the joined file holds, as it is; the tags and chapters from the metadata file.
    args << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-c") << QStringLiteral("copy")
         << QStringLiteral("-map_metadata") << QStringLiteral("1") << QStringLiteral("-map_chapters")
         << (m_capabilities.chapters == ChapterStyle::Native ? QStringLiteral("1") : QStringLiteral("-1"));
    args += m_capabilities.muxerOptions;
    return args;
}

QString OutputMetadata::vorbisChapterTime(qint64 samples, int sampleRate)
{
    const qint64 ms = sampleRate > 0 ? (samples * 1000 + sampleRate / 2) / sampleRate : 0;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}
