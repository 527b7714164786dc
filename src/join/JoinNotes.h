#pragma once

#include "CopyCheck.h"
#include "MediaProbe.h"

#include <QList>
#include <QString>

// What a join tells beside its file, in the user's words: where it carried a source past damage, and what a
// stream copy costs at the joins.
namespace JoinNotes {

// A place in a file: "0:07.5", "1:02:03.4".
QString position(double seconds);

// "book.mp3: 7 damaged frames skipped near 0:07.5"; `endedEarly` when the rest of the file could not be
// read.
QString damage(const QString& name, qint64 frames, double firstSeconds, bool endedEarly);

// What to say of sources whose audio falls short of their declared length by more than a second ("book.mp3
// ends at 18:02 of 30:00"), or that hold more than one audio stream ("two.mka: only its first audio stream
// is joined"). `decodedSeconds[i]` is what source i gave, below zero when unknown.
QStringList sourceShapes(const QStringList& paths, const QList<AudioFacts>& facts,
                         const QList<double>& decodedSeconds);

// The report of a joined file's warnings: "book.m4a was written, but: ..." and the warnings, one a line.
QString joinedWithWarnings(const QString& outputName, const QStringList& warnings);

// Codecs whose files each bring their encoder's priming and padding into a stream copy.
bool copyAddsSilence(const QString& codec);

// What a stream copy of these sources adds at each join, said once ("Stream copy adds about 40 ms of silence
// at each of the 11 joins; ..."); empty when it adds nothing worth saying. `facts` hold the copy timings.
QString copyGaps(const QList<AudioFacts>& facts, CopyCheck::Audience audience);

} // namespace JoinNotes
