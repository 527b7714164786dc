/*
 * Settles which picture a join takes as its cover and names that picture's FFmpeg codec. chosen()
 * turns the user's choice into a CoverPicture and leaves the automatic case to defaultFor(), which
 * searches the sources and the first one's folder. The result points either at a source's stream
 * or at a picture file, and a picture file counts only once pictureCodec() has recognised its
 * first bytes.
 */
#include "CoverArt.h"

#include "Translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(CoverArt)

CoverPicture attachedPicture(const QList<AudioFacts>& facts, qsizetype source)
{
    CoverPicture picture;
    picture.source = int(source);
    picture.stream = facts[source].pictureStream;
    picture.codec = facts[source].pictureCodec;
    return picture;
}

CoverPicture pictureFile(const QString& path)
{
    // `source` stays -1, and an unrecognised file still leaves `file` set, so callers must test
    // `codec`, not isNone().
    CoverPicture picture;
    picture.file = path;
    picture.stream = 0;
    picture.codec = CoverArt::pictureCodec(path);
    return picture;
}

} // namespace

namespace CoverArt {

CoverPicture defaultFor(const QStringList& sources, const QList<AudioFacts>& facts)
{
    // The lists may differ in length; the shorter one bounds every index used below.
    const qsizetype count = std::min(sources.size(), facts.size());
    if (count == 0)
        return {};
    if (facts.first().hasPicture())
        return attachedPicture(facts, 0);
    const QString beside = folderPicture(QFileInfo(sources.first()).absolutePath());
    if (!beside.isEmpty()) {
        // A file with a fitting name but other content, such as text saved as cover.jpg, is passed
        // over and the later sources get their turn.
        const CoverPicture picture = pictureFile(beside);
        if (!picture.codec.isEmpty())
            return picture;
    }
    for (qsizetype i = 1; i < count; ++i) {
        if (facts[i].hasPicture())
            return attachedPicture(facts, i);
    }
    return {};
}

CoverPicture chosen(const CoverChoice& choice, const QStringList& sources, const QList<AudioFacts>& facts,
                    QString* error)
{
    switch (choice.kind) {
    case CoverChoice::Kind::None:
        return {};
    case CoverChoice::Kind::FromSources:
        return defaultFor(sources, facts);
    case CoverChoice::Kind::File:
        break;
    }
    const CoverPicture picture = pictureFile(choice.file);
    // `error` is written only on this path, so the caller's string is untouched when a picture, or
    // deliberately none, is returned.
    if (picture.codec.isEmpty()) {
        if (error) {
            const QFileInfo info(choice.file);
            *error =
                !info.isFile() || !info.isReadable()
                    ? tr("The cover picture %1 cannot be read.").arg(QDir::toNativeSeparators(choice.file))
                    : tr("The cover %1 is not a JPEG, PNG, GIF or BMP picture.")
                          .arg(QDir::toNativeSeparators(choice.file));
        }
        return {};
    }
    return picture;
}

QString folderPicture(const QString& folder)
{
    static constexpr std::array<const char*, 4> kNames{{"cover", "folder", "front", "album"}};
    static constexpr std::array<const char*, 3> kExtensions{{"jpg", "jpeg", "png"}};
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
    // Names are the outer loop, so Cover.png wins over folder.jpg: the name outranks the
    // extension.
    for (const char* name : kNames) {
        for (const char* extension : kExtensions) {
            const QString wanted = QLatin1String(name) + QLatin1Char('.') + QLatin1String(extension);
            for (const QFileInfo& entry : entries) {
                if (entry.fileName().compare(wanted, Qt::CaseInsensitive) == 0)
                    return entry.absoluteFilePath();
            }
        }
    }
    return {};
}

QString pictureCodec(const QString& path)
{
    QFile file(path);
    // isFile() comes first because opening a named pipe for reading could block until something
    // writes to it.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    // Eight bytes hold the longest signature tested, PNG's; a shorter file gives a shorter array,
    // which simply fails to match.
    const QByteArray head = file.read(8);
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("mjpeg");
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (head.startsWith("BM"))
        return QStringLiteral("bmp");
    return {};
}

} // namespace CoverArt
