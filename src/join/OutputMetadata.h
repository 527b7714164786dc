#pragma once

#include "MediaProbe.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What a joined file says about itself: the tags it takes over from its sources, one chapter per source, and
// the first source's cover, in the form each output format can hold them; and the FFmpeg arguments that write
// them.
//
// FFmpeg is handed an FFMETADATA1 file as an extra input (`-map_metadata` and `-map_chapters` take the tags
// and chapters from it) and, for the cover, the source that holds it (only its picture stream is mapped).
// A re-encoding join learns where each source begins only as it decodes them, so its chapters are added
// afterwards, by a stream copy of the encoded file (chapterPassArguments).
class OutputMetadata final
{
public:
    // How a format's chapters are written.
    enum class ChapterStyle
    {
        None,          // the format has none (or FFmpeg cannot write them)
        Native,        // FFmpeg writes them from the metadata input's chapters
        VorbisComment, // as CHAPTER001=00:00:00.000 and CHAPTER001NAME=... tags, which FFmpeg reads back as
                       // chapters
    };

    struct Capabilities
    {
        ChapterStyle chapters = ChapterStyle::None;
        bool tags = false;
        bool cover = false;
        QStringList coverCodecs;  // picture codecs it takes as they are; others are turned into PNG
        QStringList muxerOptions; // what makes the muxer write tags, chapters and pictures
    };

    struct Chapter
    {
        QString title;
        qint64 start = 0; // samples
        qint64 end = 0;
    };

    // `muxer` is FFmpeg's muxer of the output ("mp3", "ipod", ...); `paths` and `facts` are the sources in
    // order, facts read with their tags (MediaProbe::TagReading::Read).
    OutputMetadata(const QString& muxer, const QStringList& paths, const QList<AudioFacts>& facts);

    // What the muxer holds; nothing for one this program does not know.
    static Capabilities capabilities(const QString& muxer);
    const Capabilities& capabilities() const { return m_capabilities; }

    // One chapter per source, starting at `starts` (samples at `sampleRate` from the output's start); the
    // last one ends at `totalSamples`. Without this call the output has no chapters.
    void setChapters(const QList<qint64>& starts, qint64 totalSamples, int sampleRate);

    // The output's tags under FFmpeg's generic keys: each common tag from the first source that has it, the
    // title from the first source's album (else its title). Empty when the format holds none.
    QMap<QString, QString> tags() const;
    QList<Chapter> chapters() const;
    // The source whose picture becomes the cover (the first that has one), or -1.
    int coverSource() const;

    // The FFMETADATA1 text for `-f ffmetadata -i`: the tags, and the chapters as the format takes them.
    QByteArray metadataText() const;
    // Whether the metadata input is needed at all (not for formats that hold neither tags nor chapters).
    bool needsMetadataFile() const;

    // The extra inputs, to follow the input that brings the audio: the metadata file, the cover's source.
    QStringList inputArguments(const QString& metadataFile) const;
    // The output options that take tags, chapters and cover from those inputs (numbered from `firstInput`),
    // with the map of the audio from input 0 first, so that the audio stays the first stream.
    QStringList outputArguments(int firstInput = 1) const;

    // Whether chapters were set and the format holds them.
    bool hasChapters() const;
    // What follows `-i ENCODED_FILE` in the pass that adds the chapters: the metadata file (tags and
    // chapters, from metadataText()) as a second input, and every stream of the encoded file copied as it is.
    QStringList chapterPassArguments(const QString& metadataFile) const;

    // A value as the FFMETADATA1 format takes it: '=', ';', '#', '\' and line breaks escaped with a
    // backslash.
    static QString escapeValue(const QString& value);
    // The chapter's start as a Vorbis comment takes it: HH:MM:SS.mmm.
    static QString vorbisChapterTime(qint64 samples, int sampleRate);

private:
    Capabilities m_capabilities;
    QStringList m_paths;
    QList<AudioFacts> m_facts;
    QList<qint64> m_starts;
    qint64 m_totalSamples = 0;
    int m_sampleRate = 0;
};
