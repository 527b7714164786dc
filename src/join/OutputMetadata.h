#pragma once

#include "CoverArt.h"
#include "MediaProbe.h"
#include "OutputDetails.h"
#include "OutputFormats.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What the user chose of what a joined file says about itself; what is left as it is comes from the sources.
struct OutputChoices
{
    OutputDetails details{};        // what is set wins over the sources' tags
    CoverChoice cover{};            // the sources' picture (CoverArt::defaultFor), a picture file, or none
    QStringList chapterNames{};     // one per source, in join order; another count: each source's default
    bool keepSourceChapters = true; // a source with chapters of its own brings them in place of its one
};

// What a joined file says about itself: its details (the user's, else the sources' tags), its chapters (one
// per source, or a source's own chapters moved to where it lands), and its cover, in the form each output
// format can hold them; and the FFmpeg arguments that write them.
//
// The tags and chapters go to FFmpeg in an FFMETADATA1 file (metadataText()), one more input: a long comment
// or thousands of chapter titles would pass the system's limit on a program's arguments. A stream copy whose
// tags and chapter titles are small (fitsInArguments()) takes them as arguments and its chapters as lines of
// its list instead, since one more input costs FFmpeg 5.1 a thread and a lock per packet (a copy of 200
// one-minute MP3 files: 1.5 times FFmpeg's own time with the file, 1.04 without). The cover goes as the
// source that holds it (only its picture stream is mapped). Each input beyond the first costs FFmpeg 5.1 a
// thread and a lock per packet, so neither is added when there is nothing to carry. A re-encoding join learns
// where each source begins only as it decodes them, so its chapters are added afterwards, by a stream copy of
// the encoded file with the metadata file as its second input (chapterPassArguments()).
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
    // order, facts read with their tags (MediaProbe::TagReading::Read). A chosen cover that cannot be used
    // is no cover; coverError() says why.
    OutputMetadata(const QString& muxer, const QStringList& paths, const QList<AudioFacts>& facts,
                   const OutputChoices& choices = {});

    // What the muxer holds; nothing for one this program does not know.
    static Capabilities capabilities(const QString& muxer);
    const Capabilities& capabilities() const { return m_capabilities; }

    // Where each source starts (samples at `sampleRate` from the output's start); the last one ends at
    // `totalSamples`. Each source gets one chapter there, or, when it has chapters of its own and they are
    // kept, those, moved by its start (its first one to its start). Without this call the output has no
    // chapters.
    void setChapters(const QList<qint64>& starts, qint64 totalSamples, int sampleRate);

    // The output's tags under FFmpeg's generic keys: the chosen details over the sources' own
    // (OutputDetails::fromSources), and the album artist of the first source that has one. Empty when the
    // format holds none.
    QMap<QString, QString> tags() const;
    QList<Chapter> chapters() const;
    // The cover, where the format holds one; none otherwise.
    const CoverPicture& cover() const { return m_cover; }
    QString coverError() const { return m_coverError; }

    // A source's one chapter's name when nothing else is chosen: its title tag, else its file's name without
    // the extension.
    static QString defaultChapterName(const QString& path, const AudioFacts& facts);

    // Whether the output takes anything from the metadata file: tags, or chapters.
    bool needsFile() const;
    // Whether the tags and chapter titles are small enough to go as arguments (a few KiB as a rule).
    bool fitsInArguments() const;
    // The chapters as "chapter" lines of the concat list, for a copy whose metadata goes as arguments.
    QByteArray chapterLines() const;
    // The FFMETADATA1 text: the tags, and the chapters as the format takes them.
    QByteArray metadataText() const;
    // The inputs after the one that brings the audio: the cover's source, when there is a cover, then the
    // metadata file, unless `metadataFile` is empty.
    QStringList inputArguments(const QString& metadataFile) const;
    // The output options for those inputs: the audio of input 0 and the cover mapped (the audio first), no
    // tag of any source, and the tags and chapters of the metadata file, when there is one; without one, the
    // tags and chapter titles as arguments and the chapters from input 0 (its chapterLines()).
    QStringList outputArguments(const QString& metadataFile) const;

    // What follows `-i ENCODED_FILE` in the pass that adds the chapters: the metadata file (tags and
    // chapters, from metadataText()) as a second input, and every stream of the encoded file copied as it is.
    QStringList chapterPassArguments(const QString& metadataFile) const;

    // The chapter's start as a Vorbis comment takes it: HH:MM:SS.mmm.
    static QString vorbisChapterTime(qint64 samples, int sampleRate);

private:
    QStringList tagArguments() const;
    QString chapterName(qsizetype source) const;

    Capabilities m_capabilities;
    QStringList m_paths;
    QList<AudioFacts> m_facts;
    OutputChoices m_choices;
    CoverPicture m_cover;
    QString m_coverError;
    QList<qint64> m_starts;
    qint64 m_totalSamples = 0;
    int m_sampleRate = 0;
};
