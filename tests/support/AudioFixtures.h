#pragma once

#include <QString>
#include <QStringList>

// Short audio files made by FFmpeg's sine source, and what ffprobe says about a file.
namespace AudioFixtures {

// Writes `seconds` of a sine tone to `path`; the container follows the extension, `codecArgs` choose the
// codec ({"-c:a", "libmp3lame"} ...). Fails the process when FFmpeg cannot make it.
void makeTone(const QString& path, double seconds, const QStringList& codecArgs = {}, int sampleRate = 44100,
              int channels = 1);

// Writes what FFmpeg's lavfi source `graph` makes ("aevalsrc=...", "anoisesrc=...,volume=...") to `path`,
// with `args` after the input (channels, filters, codec).
void makeFromGraph(const QString& path, const QString& graph, const QStringList& args = {});

// The loudness FFmpeg's own ebur128 filter reads, of the whole file or of `seconds` from `start`.
struct Ebu
{
    double integrated = 0; // LUFS, to a tenth
    double truePeak = 0;   // dBTP, to a tenth
};
Ebu measureEbu(const QString& path, double start = -1, double seconds = -1);

struct Probe
{
    QString codec;          // of the first audio stream
    double duration = -1.0; // of the container, in seconds
    int sampleRate = 0;
    int channels = 0;
    qint64 streamBitRate = 0; // as the stream says; 0 when it does not
    qint64 fileBitRate = 0;   // of the whole file
};

Probe probe(const QString& path);

// Writes noise that FFmpeg takes for an MP3 stream of no sample rate, which does not decode; answers the
// path, or nothing when none of the noises tried is taken so.
QString writeNoiseTakenForMp3(const QString& path);
// The lines FFmpeg's own program logs at error level decoding the file.
QStringList decodingErrors(const QString& path);

} // namespace AudioFixtures
