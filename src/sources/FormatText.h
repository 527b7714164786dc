#pragma once

#include <QString>

struct AudioFacts;
struct RowProblem;
struct SourceRow;

// The list's words for what reading a file told: its audio format, or why it cannot be joined.
namespace FormatText {

// The Format column of a row: "MP3 · 44.1 kHz · stereo · 128 kbps", "FLAC · 48 kHz · mono · 24-bit"; a
// short word for a file that cannot be joined ("Cannot be read"); nothing while it is being read.
QString ofRow(const SourceRow& row);
// The audio format of a readable file with audio, as above.
QString ofFacts(const AudioFacts& facts);
// What the user reads in the row's tooltip: "This file cannot be read: Invalid data found ...".
QString ofProblem(const RowProblem& problem);
// The codec as users know it: "MP3", "Opus", "AC-3"; FFmpeg's name in capitals for one not listed.
QString codecName(const QString& ffmpegCodec);

} // namespace FormatText
