#pragma once

#include "LoudnessMeter.h"

#include <QList>
#include <QString>

// Even loudness: every source brought to one measured loudness (EBU R128) by a gain of its own, or the
// whole join by one gain so that the files keep their balance. Nothing else changes: no limiter, no
// compressor; a gain is held down so that the source's true peak stays at or below kPeakCeiling.
struct Levelling
{
    enum class Mode
    {
        EachFile,
        KeepBalance, // one gain for all, from the loudness of all the sources together
    };

    bool on = false;
    double target = -18; // LUFS
    Mode mode = Mode::EachFile;

    static constexpr double kLowestTarget = -40;
    static constexpr double kHighestTarget = -10;
    static constexpr double kPeakCeiling = -1; // dBTP
    // A change smaller than this many dB is none: it would not be heard, and a source already at the target
    // stays as it was, bit for bit.
    static constexpr double kSmallestGain = 0.05;

    // "−18 LUFS", "−20.5 LUFS".
    static QString targetText(double lufs);
};

// The gains of one levelled join, worked out from what was measured, and what to tell of them.
struct LevellingPlan
{
    QList<double> gains; // dB, one per source; 0 where nothing changes
    int measured = 0;    // sources with a measurable loudness
    int belowForPeaks = 0;
    int unmeasurable = 0;     // silent or too short: left as they were
    double reached = 0;       // Keep the Files' Balance: the loudness the whole join reaches
    bool heldByPeaks = false; // Keep the Files' Balance: the loudest peak held the gain down
    Levelling::Mode mode = Levelling::Mode::EachFile;
    double target = 0;

    static LevellingPlan make(const Levelling& levelling, const QList<Loudness>& sources, double together);

    // "Levelled 12 files to −18 LUFS; 2 stayed below: peaks".
    QString report() const;

    // A gain in dB as a factor; exactly 1 for 0 dB.
    static double factor(double gainDb);
    // The factor "Each File" gives a source, from its own loudness alone: the gain make() gives it, known as
    // soon as that source is measured.
    static double eachFileFactor(double target, const Loudness& source);
};

// The gain in dB that brings a source of `integrated` LUFS to `target`, held down so that its true peak
// (`truePeak` dBTP) stays at or below Levelling::kPeakCeiling; `heldByPeak` says whether it was. A source
// without a measurable loudness gets none, and so does a change under Levelling::kSmallestGain.
double levellingGain(double target, double integrated, double truePeak, bool* heldByPeak = nullptr);
