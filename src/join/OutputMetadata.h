#pragma once

#include "MediaProbe.h"
#include "OutputFormats.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What a joined file says about itself: the tags it takes over from its sources, one chapter per source, and
// the first source's cover, in the form each output format can hold them; and the FFmpeg arguments that write
// them.
//
// The tags go to FFmpeg as options, a copy's chapters as lines of its concat list, and the cover as one more
// input, the source that holds it (only its picture stream is mapped). Each input beyond the first costs
// FFmpeg 5.1 a thread and a lock per packet, which doubles the time of a long copy. A re-encoding join learns
// where each source begins only as it decodes them, so its chapters are added afterwards, by a stream copy of
// the encoded file with an FFMETADATA1 file as its second input (metadataText(), chapterPassArguments()).
class OutputMetadata final
{
public:
    using ChapterStyle = ::ChapterStyle;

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

    // The FFMETADATA1 text for the chapter pass: the tags, and the chapters as the format takes them.
    QByteArray metadataText() const;
    // The extra input, after the one that brings the audio: the cover's source, when there is a cover.
    QStringList inputArguments() const;
    // The output options: the audio of input 0 and the cover of input 1 mapped (the audio first), the tags
    // as -metadata options, and the chapters: as Vorbis-comment tags, or, where the format takes FFmpeg's
    // chapters and `chaptersFromInput` says input 0 brings them (a concat list ending in chapterLines()),
    // from input 0 with their titles.
    QStringList outputArguments(bool chaptersFromInput) const;
    // The chapters as the concat demuxer's "chapter ID START END" lines, for formats that take FFmpeg's
    // chapters; empty otherwise.
    QByteArray chapterLines() const;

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
