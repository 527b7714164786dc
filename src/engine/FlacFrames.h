#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>

// What joining FLAC streams at frame boundaries needs of the format. Every FLAC frame stands alone; only its
// header says where it lies in the stream (a fixed-blocksize stream numbers its frames), guarded by the
// header's CRC-8 and the frame's CRC-16. So frames encoded apart join into one stream when each is given
// its place in the whole, and the stream's STREAMINFO block describes the whole.
namespace FlacFrames {

constexpr int kStreamInfoBytes = 34;

// `frame` (one whole fixed-blocksize frame, header to CRC-16) numbered `number` instead, with both CRCs
// worked out again; an empty array when `frame` is not such a frame.
QByteArray renumbered(const QByteArray& frame, quint32 number);

// The frame's number as its header codes it, or -1 when `frame` is not a fixed-blocksize frame.
qint64 frameNumber(const QByteArray& frame);

// `streamInfo` (34 bytes) describing a stream of `totalFrames` samples per channel whose frames take from
// `minFrameBytes` to `maxFrameBytes`, with `md5` (16 bytes) as the MD5 of its samples.
QByteArray withTotals(const QByteArray& streamInfo, qint64 totalFrames, quint32 minFrameBytes,
                      quint32 maxFrameBytes, const QByteArray& md5);

// Where the first frame of the FLAC stream in `file` starts: after the "fLaC" marker and every metadata
// block. -1 when `file` does not start as a FLAC stream does, or ends before its metadata does.
qint64 framesStart(QIODevice& file);

// A VORBIS_COMMENT metadata block, marked as the last, that holds only WAVEFORMATEXTENSIBLE_CHANNEL_MASK:
// how a FLAC file tells the speakers of `mask` (FFmpeg's, which is WAVEFORMATEXTENSIBLE's) where they are
// not FLAC's default for their count.
QByteArray channelMaskBlock(quint64 mask);

// The CRCs FLAC uses: CRC-8 (polynomial 0x07) over a frame's header, CRC-16 (polynomial 0x8005) over the
// whole frame. Both start at 0.
quint8 crc8(const char* data, qsizetype size);
quint16 crc16(const char* data, qsizetype size);

} // namespace FlacFrames
