#pragma once

#include "MediaProbe.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the user chose as the joined file's cover.
struct CoverChoice
{
    enum class Kind
    {
        FromSources, // the default (CoverArt::defaultFor)
        File,        // the picture in `file`
        None,        // no cover
    };
    Kind kind = Kind::FromSources;
    QString file{};
};

// Where a cover's picture comes from: an attached picture of a source, or a picture file.
struct CoverPicture
{
    int source = -1; // the source holding it as an attached picture, or -1
    int stream = -1; // that picture's stream in the source; 0 for a picture file
    QString file;    // the picture file, when it is not a source's
    QString codec;   // FFmpeg's codec of the picture: "mjpeg", "png", ...

    bool isNone() const { return source < 0 && file.isEmpty(); }
};

namespace CoverArt {

// The cover a join gets unless the user chooses another: the first source's attached picture; else a
// picture beside the first source (folderPicture()); else the first later source's picture; else none.
CoverPicture defaultFor(const QStringList& sources, const QList<AudioFacts>& facts);

// The cover `choice` stands for. A chosen file that is not a picture this program knows gives none, with
// the reason in `error`.
CoverPicture chosen(const CoverChoice& choice, const QStringList& sources, const QList<AudioFacts>& facts,
                    QString* error = nullptr);

// A folder's own picture, as players look for it: "cover", "folder", "front" or "album" with ".jpg",
// ".jpeg" or ".png", in any letter case, in that order of names; empty when there is none.
QString folderPicture(const QString& folder);

// FFmpeg's codec of the picture file at `path`, told by its first bytes (JPEG, PNG, GIF, BMP); empty when
// it is none of those or cannot be read.
QString pictureCodec(const QString& path);

} // namespace CoverArt
