#pragma once

#include "MediaProbe.h"

#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <optional>

// What a joined file says of the work it holds: its title, author, narrator, album, year, genre and
// description. Each may be set (an empty value then writes no tag) or left to the sources' own tags
// (fromSources(): the first source that has each).
//
// They are written under FFmpeg's generic keys, which each muxer turns into its own: the author is the
// artist, the narrator the composer (MP4 "\xa9wrt", ID3 TCOM, Vorbis COMPOSER; FFmpeg 5.1's MP4 writer has no
// narrator atom of its own), the year the date and the description the comment.
class OutputDetails final
{
public:
    enum class Field
    {
        Title,
        Author,
        Narrator,
        Album,
        Year,
        Genre,
        Description,
    };
    static constexpr int kFieldCount = 7;

    // Every field set from the sources' tags, in join order (read with their tags): each from the first
    // source that has it, the title from the first source's album, else its title (a title tag names a
    // part, an album the whole).
    static OutputDetails fromSources(const QList<AudioFacts>& sources);

    bool isSet(Field field) const { return m_values[index(field)].has_value(); }
    QString value(Field field) const { return m_values[index(field)].value_or(QString()); }
    void set(Field field, const QString& value) { m_values[index(field)] = value; }
    void unset(Field field) { m_values[index(field)].reset(); }

    // These details, with what they leave unset taken from `defaults`.
    OutputDetails over(const OutputDetails& defaults) const;

    // The non-empty set values under FFmpeg's generic keys ("title", "artist", "composer", ...).
    QMap<QString, QString> tags() const;
    static QString tagKey(Field field);

private:
    static std::size_t index(Field field) { return std::size_t(field); }

    std::array<std::optional<QString>, kFieldCount> m_values;
};
