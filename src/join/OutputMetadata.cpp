#include "OutputMetadata.h"

#include "FfmpegUrl.h"

#include <QFileInfo>
#include <array>

namespace {

// FFmpeg's Vorbis comment reader takes three-digit chapter numbers only.
constexpr int kMostVorbisChapters = 999;

// The tags a joined file takes over; its title follows its own rule.
constexpr std::array<const char*, 7> kCarriedTags{
    {"album", "artist", "album_artist", "composer", "genre", "date", "comment"}};

QStringList words(const char* text)
{
    return text ? QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
}

QString tagOf(const AudioFacts& facts, const char* key)
{
    return facts.tags.value(QLatin1String(key)).trimmed().isEmpty() ? QString()
                                                                    : facts.tags.value(QLatin1String(key));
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

OutputMetadata::OutputMetadata(const QString& muxer, const QStringList& paths, const QList<AudioFacts>& facts)
    : m_capabilities(capabilities(muxer))
    , m_paths(paths)
    , m_facts(facts)
{}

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
    for (const char* key : kCarriedTags) {
        for (const AudioFacts& facts : m_facts) {
            const QString value = tagOf(facts, key);
            if (!value.isEmpty()) {
                result.insert(QLatin1String(key), value);
                break;
            }
        }
    }
    const QString album = tagOf(m_facts.first(), "album");
    const QString title = album.isEmpty() ? tagOf(m_facts.first(), "title") : album;
    if (!title.isEmpty())
        result.insert(QStringLiteral("title"), title);
    return result;
}

QList<OutputMetadata::Chapter> OutputMetadata::chapters() const
{
    QList<Chapter> result;
    if (m_capabilities.chapters == ChapterStyle::None || m_sampleRate <= 0)
        return result;
    const qsizetype count = std::min({m_starts.size(), m_paths.size(), m_facts.size()});
    for (qsizetype i = 0; i < count; ++i) {
        Chapter chapter;
        chapter.title = tagOf(m_facts[i], "title");
        if (chapter.title.isEmpty())
            chapter.title = QFileInfo(m_paths[i]).completeBaseName();
        chapter.start = m_starts[i];
        chapter.end = i + 1 < m_starts.size() ? m_starts[i + 1] : std::max(m_totalSamples, chapter.start);
        result.append(chapter);
    }
    if (m_capabilities.chapters == ChapterStyle::VorbisComment && result.size() > kMostVorbisChapters)
        result.resize(kMostVorbisChapters);
    return result;
}

int OutputMetadata::coverSource() const
{
    if (!m_capabilities.cover)
        return -1;
    for (qsizetype i = 0; i < m_facts.size() && i < m_paths.size(); ++i) {
        if (m_facts[i].hasPicture())
            return int(i);
    }
    return -1;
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
    if (const int cover = coverSource(); cover >= 0)
        args << QStringLiteral("-i") << FfmpegUrl::forFile(m_paths[cover]);
    if (!metadataFile.isEmpty())
        args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i")
             << FfmpegUrl::forFile(metadataFile);
    return args;
}

QStringList OutputMetadata::outputArguments(const QString& metadataFile) const
{
    QStringList args{QStringLiteral("-map"), QStringLiteral("0:a")};
    const int cover = coverSource();
    if (cover >= 0) {
        const AudioFacts& facts = m_facts[cover];
        const bool asItIs = m_capabilities.coverCodecs.contains(facts.pictureCodec);
        args << QStringLiteral("-map") << QStringLiteral("%1:%2").arg(kCoverInput).arg(facts.pictureStream)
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
        const QString fromFile = QString::number(cover >= 0 ? kCoverInput + 1 : 1);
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
