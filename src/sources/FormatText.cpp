/*
 * Builds the translated texts that describe a probed file. ofRow() chooses between an empty text,
 * a short problem word and the format line of ofFacts(), which joins the parts that are known.
 * ofProblem() words the same problems at length, with the reason where there is one to give.
 */
#include "FormatText.h"

#include "SourceListModel.h"
#include "Translation.h"

#include <QCoreApplication>
#include <QStringList>
#include <array>

namespace FormatText {

CHAINWAVE_DECLARE_TR_FUNCTIONS(FormatText)

namespace {

struct CodecName
{
    const char* ffmpeg;
    const char* shown;
};

// The count must match the entries: too low does not compile, too high leaves entries with null
// names at the end.
constexpr std::array<CodecName, 22> kCodecNames{{
    {"aac", "AAC"},
    {"ac3", "AC-3"},
    {"alac", "ALAC"},
    {"amr_nb", "AMR-NB"},
    {"amr_wb", "AMR-WB"},
    {"ape", "APE"},
    {"dts", "DTS"},
    {"eac3", "E-AC-3"},
    {"flac", "FLAC"},
    {"mp1", "MP1"},
    {"mp2", "MP2"},
    {"mp3", "MP3"},
    {"musepack7", "MPC"},
    {"musepack8", "MPC"},
    {"opus", "Opus"},
    {"tta", "TTA"},
    {"vorbis", "Vorbis"},
    {"wavpack", "WavPack"},
    {"wmalossless", "WMA Lossless"},
    {"wmapro", "WMA Pro"},
    {"wmav1", "WMA"},
    {"wmav2", "WMA"},
}};

const QString kSeparator = QStringLiteral(" \u00b7 ");

// Format 'g' drops trailing zeros, and six digits are enough to show 11025 as "11.025".
QString rateText(int hertz)
{
    // 44100 is "44.1", 22050 "22.05", 48000 "48".
    return tr("%1 kHz").arg(QString::number(hertz / 1000.0, 'g', 6));
}

QString channelsText(int channels)
{
    switch (channels) {
    case 1:
        return tr("mono");
    case 2:
        return tr("stereo");
    default:
        return tr("%1 channels").arg(channels);
    }
}

} // namespace

QString codecName(const QString& ffmpegCodec)
{
    // PCM codec names also tell the sample layout, as in pcm_s16le; the prefix covers every such
    // variant.
    if (ffmpegCodec.startsWith(QLatin1String("pcm_")))
        return QStringLiteral("PCM");
    for (const CodecName& name : kCodecNames) {
        if (ffmpegCodec == QLatin1String(name.ffmpeg))
            return QString::fromLatin1(name.shown);
    }
    return ffmpegCodec.toUpper();
}

QString ofFacts(const AudioFacts& facts)
{
    QStringList parts{codecName(facts.codec)};
    // A value of zero or less counts as unknown, and its part is left out together with its
    // separator. The bit rate is rounded to the nearest thousand: 127600 + 500 gives 128, not 127.
    if (facts.sampleRate > 0)
        parts.append(rateText(facts.sampleRate));
    if (facts.channels > 0)
        parts.append(channelsText(facts.channels));
    // A lossless stream is told by its resolution, a lossy one by its rate.
    if (facts.bitsPerSample > 0)
        parts.append(tr("%1-bit").arg(facts.bitsPerSample));
    else if (facts.bitRate > 0)
        parts.append(tr("%1 kbps").arg((facts.bitRate + 500) / 1000));
    return parts.join(kSeparator);
}

QString ofRow(const SourceRow& row)
{
    // Checked first, since a row still waiting for its probe has neither a format nor a problem to
    // show.
    if (row.probe == SourceRow::Probe::Pending)
        return {};
    switch (row.problem().kind) {
    case RowProblem::Kind::Unreadable:
        return tr("Cannot be read");
    case RowProblem::Kind::NoAudio:
        return tr("No audio");
    case RowProblem::Kind::Undecodable:
        return tr("Cannot be decoded");
    // Listing None instead of a default lets the compiler warn when a new kind is not handled.
    case RowProblem::Kind::None:
        break;
    }
    return ofFacts(row.facts);
}

QString ofProblem(const RowProblem& problem)
{
    switch (problem.kind) {
    case RowProblem::Kind::Unreadable:
        return tr("This file cannot be read: %1").arg(problem.reason);
    case RowProblem::Kind::NoAudio:
        return tr("This file holds no audio.");
    case RowProblem::Kind::Undecodable:
        return tr("The audio of this file cannot be decoded: %1").arg(problem.reason);
    case RowProblem::Kind::None:
        break;
    }
    return {};
}

} // namespace FormatText
