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

// "NAME cannot be read (REASON). Remove it from the list."
QString unreadableText(const QString& name, const QString& reason);

// Why the sources cannot be stream-copied into `output`, written by FFmpeg's `muxer`, or nothing when they
// can. `facts[i]` belongs to `paths[i]`.
QString refusal(const QStringList& paths, const QList<AudioFacts>& facts, const QString& output,
                const QString& muxer, Audience audience = Audience::Window);

} // namespace CopyCheck
