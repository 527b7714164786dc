#pragma once

#include "MediaProbe.h"

#include <QList>
#include <QString>
#include <QStringList>

// Whether sources can be joined without re-encoding: every one readable with audio, their first audio streams
// alike in codec, sample rate and channel count, and in what else their decoding depends on (sample format of
// PCM, bits per sample of lossless audio, the profile, and set-up data such as Vorbis's set-up header, AAC's
// configuration and Opus's channel mapping), and the output's file format able to hold that codec. A stream
// copy of mixed sources exits cleanly and writes a broken file, so this is checked before FFmpeg runs; so is
// what a copy would carry along unseen: video, audio in another stream than the first file's, damaged
// packets, and Opus or Vorbis files, whose joins would click.
namespace CopyCheck {

// Where a join was asked for: a refusal says how to re-encode in its words.
enum class Audience
{
    Window,      // tick "Re-encode (SLOW)"
    CommandLine, // use --reencode
    Reason,      // no advice: the text is why a join that chooses for itself re-encodes
};

// What would make the join possible.
enum class Remedy
{
    Remove,             // the file cannot be joined at all
    Reencode,           // re-encoding joins the files
    ReencodeAudioOnly,  // re-encoding joins the file's audio alone
    ReencodeSkipDamage, // re-encoding joins the file with its damaged frames skipped
};

// One reason the sources cannot be copied, in words, without the advice.
struct Problem
{
    qsizetype source = -1; // the source it is about; -1: the sources together
    QString text;
    Remedy remedy = Remedy::Reencode;
};

// "NAME cannot be read (REASON). Remove it from the list."
QString unreadableText(const QString& name, const QString& reason);

// How to act on a problem, in the words of where the join was asked for.
QString advice(Remedy remedy, Audience audience);

// What two sources' audio differs in, as far as a copy cares: "codec", "sample rate", "channel count", ...
QStringList differingTraits(const AudioFacts& a, const AudioFacts& first);

// "a", "a and b", "a, b and c".
QString listed(const QStringList& parts);

// A codec as people name it: "MP3", "AAC", "Vorbis", "PCM"; FFmpeg's own name in capitals otherwise.
QString codecName(const QString& codec);

// Every reason the sources cannot be stream-copied into a file of the format the user calls `formatName`,
// written by FFmpeg's `muxer`; none when they can. `facts[i]` belongs to `paths[i]`. Each source is judged
// on its own first; the sources are compared only when each can be copied by itself.
QList<Problem> problems(const QStringList& paths, const QList<AudioFacts>& facts, const QString& formatName,
                        const QString& muxer);

// The first of problems() with its advice, or nothing when the sources can be copied.
QString refusal(const QStringList& paths, const QList<AudioFacts>& facts, const QString& formatName,
                const QString& muxer, Audience audience = Audience::Window);

} // namespace CopyCheck
