#pragma once

#include "OutputFormats.h"
#include "SpanLayout.h"

#include <QString>
#include <QStringList>
#include <QThread>

// Which re-encodes run several encoders at once, and how their spans are cut and joined. FLAC (its frames
// stand alone) and AAC in any container (its frames overlap, so each span is encoded with a lead-in and a
// lead-out of its neighbours' samples) are; MP3's frames draw on a reservoir of bits that earlier frames
// leave, and the other codecs' containers (Ogg pages, ASF packets, ...) would have to be rebuilt, so those
// keep one encoder.
namespace ParallelEncoding {

// AAC: the samples of a frame, and the frames of lead-in and lead-out around each span. The encoder's
// choices for the frames at a span's edges (window shapes) settle within a few frames of sound before them;
// the bits it gives a frame, over seconds, which a lane's later spans find settled by the span before.
constexpr int kAacFrameSize = 1024;
constexpr int kAacLeadInFrames = 32;
constexpr int kAacColdLeadInFrames = 256;
constexpr int kAacLeadOutFrames = 2;

// Left to choose, FLAC takes several encoders from this many processors on.
constexpr int kFlacProcessors = 4;

// The encoders that may run at once for `jobs`; 0 asks for one per processor.
int encoders(int jobs, int processors = QThread::idealThreadCount());

// How a re-encode into `format`, written by `muxer`, is cut for `jobs` encoders (see encoders()) on a
// machine of `processors`, with `spanArguments` as each span's encoder (FfmpegCommand::spanEncoderArguments).
// Not parallel for one encoder, for a format whose spans cannot be joined, or for FLAC left to choose on
// fewer than kFlacProcessors.
SpanLayout layout(const OutputFormat& format, const QString& muxer, int jobs,
                  const QStringList& spanArguments, int processors = QThread::idealThreadCount());

} // namespace ParallelEncoding
