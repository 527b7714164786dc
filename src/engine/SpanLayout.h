#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// How the engine may cut a re-encode into spans that several encoders encode at once, and join them again
// into one continuous stream. What joins cleanly depends on the codec:
// - FLAC frames stand alone: spans that start on a frame boundary join frame after frame, renumbered.
// - AAC frames overlap their neighbours: each span is encoded after a lead-in of the samples before it
//   and on into a lead-out of those after it, so that the frames kept at either edge were encoded with
//   the sound around them, and the frames of the lead-in and lead-out are dropped.
enum class SpanCodec
{
    None, // one encoder for the whole output
    Flac,
    Aac,
};

struct SpanLayout
{
    SpanCodec codec = SpanCodec::None;
    int jobs = 1;       // encoders at once
    int frameAlign = 1; // every span but the last holds a multiple of this many samples per channel
    int leadIn = 0;     // samples per channel of the span before that each span's encoder starts with
    int coldLeadIn = 0; // the same for an encoder's first span, which finds it with nothing settled yet
    int leadOut = 0;    // samples per channel of the span after that each span's encoder goes on into
    // The encoder's arguments up to its output, which the engine names (a NUT file per span); and the muxer
    // that writes the joined spans into the encoder's output.
    QStringList spanArguments;
    QString muxer;

    bool isParallel() const { return codec != SpanCodec::None && jobs > 1; }
};
