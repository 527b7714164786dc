#include "CopyCheck.h"

#include "JoinNotes.h"
#include "Translation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <optional>

namespace CopyCheck {

CHAINWAVE_DECLARE_TR_FUNCTIONS(CopyCheck)
namespace {

QString name(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString profileName(const AudioFacts& facts)
{
    // FFmpeg's numbers for AAC's object types, the one codec whose profiles people meet.
    if (facts.codec == QLatin1String("aac")) {
        switch (facts.profile) {
        case 1:
            return QStringLiteral("AAC-LC");
        case 4:
            return QStringLiteral("HE-AAC");
        case 28:
            return QStringLiteral("HE-AACv2");
        default:
            break;
        }
    }
    return facts.profile < 0 ? tr("none") : QString::number(facts.profile);
}

// What the codec's set-up data is called, for a refusal.
QString setupName(const QString& codec)
{
    if (codec == QLatin1String("vorbis"))
        return tr("encoder set-up");
    if (codec == QLatin1String("opus"))
        return tr("channel mapping");
    return tr("decoder configuration");
}

// What `a` differs from `first` in: "sample rate (44100 Hz, 48000 Hz)", or with `values` false "sample rate".
QStringList differences(const AudioFacts& a, const AudioFacts& first, bool values = true)
{
    QStringList parts;
    const auto differ = [&](const QString& trait, const QString& mine, const QString& theirs) {
        parts << (values ? tr("%1 (%2, %3)").arg(trait, mine, theirs) : trait);
    };
    if (a.codec != first.codec)
        differ(tr("codec"), a.codec, first.codec);
    if (a.sampleRate != first.sampleRate)
        differ(tr("sample rate"), tr("%1 Hz").arg(a.sampleRate), tr("%1 Hz").arg(first.sampleRate));
    if (a.channels != first.channels)
        differ(tr("channel count"), QString::number(a.channels), QString::number(first.channels));
    if (a.codec != first.codec)
        return parts;
    if (a.isPcm() && a.sampleFormat != first.sampleFormat)
        differ(tr("sample format"), a.sampleFormat, first.sampleFormat);
    if (a.bitsPerSample != first.bitsPerSample)
        differ(tr("bits per sample"), QString::number(a.bitsPerSample), QString::number(first.bitsPerSample));
    if (a.profile != first.profile)
        differ(tr("profile"), profileName(a), profileName(first));
    else if (a.decoderSetup != first.decoderSetup)
        parts << setupName(a.codec);
    return parts;
}

// Codecs whose packets cannot follow another file's: each file's first packets are decoded against its own
// start (Opus's pre-skip, Vorbis's overlapping blocks), so a copy clicks at every join.
QString startBoundCodec(const QString& codec)
{
    if (codec == QLatin1String("opus"))
        return QStringLiteral("Opus");
    if (codec == QLatin1String("vorbis"))
        return QStringLiteral("Vorbis");
    return {};
}

// Why one source cannot be copied at all, whatever the others are.
std::optional<Problem> sourceProblem(qsizetype at, const QString& path, const AudioFacts& facts)
{
    if (!facts.readable)
        return Problem{at, tr("%1 cannot be read (%2).").arg(name(path), facts.error), Remedy::Remove};
    if (!facts.hasAudio)
        return Problem{at, tr("%1 holds no audio.").arg(name(path)), Remedy::Remove};
    if (facts.hasVideo) {
        return Problem{at,
                       tr("%1 holds video as well as audio, which a join without re-encoding would mix up.")
                           .arg(name(path)),
                       Remedy::ReencodeAudioOnly};
    }
    const CopyTiming& timing = facts.copyTiming;
    // Before the damage: a chain's later set-ups are logged as errors by the demuxer.
    if (timing.startsOver) {
        return Problem{
            at,
            tr("%1 starts over part-way through (a chain of streams, each with its own set-up), which "
               "a join without re-encoding cannot carry over.")
                .arg(name(path)),
            Remedy::Reencode};
    }
    if (timing.damagedPackets > 0) {
        return Problem{at,
                       tr("%1 is damaged near %2 (%3 of its frames cannot be decoded). Joined without "
                          "re-encoding, the damage would be carried into the joined file.")
                           .arg(name(path), JoinNotes::position(timing.firstDamageSeconds))
                           .arg(timing.damagedPackets),
                       Remedy::ReencodeSkipDamage};
    }
    return std::nullopt;
}

} // namespace

QString unreadableText(const QString& name, const QString& reason)
{
    return tr("%1 cannot be read (%2). Remove it from the list.").arg(name, reason);
}

QString advice(Remedy remedy, Audience audience)
{
    const bool window = audience == Audience::Window;
    if (remedy != Remedy::Remove && audience == Audience::Reason)
        return {};
    switch (remedy) {
    case Remedy::Remove:
        return tr("Remove it from the list.");
    case Remedy::Reencode:
        return window ? tr("Tick \"Re-encode (SLOW)\" to join these files.")
                      : tr("Use --reencode to join these files.");
    case Remedy::ReencodeAudioOnly:
        return window ? tr("Tick \"Re-encode (SLOW)\" to join only its audio.")
                      : tr("Use --reencode to join only its audio.");
    case Remedy::ReencodeSkipDamage:
        return window ? tr("Tick \"Re-encode (SLOW)\" to join it with the damaged frames skipped.")
                      : tr("Use --reencode to join it with the damaged frames skipped.");
    }
    return {};
}

QStringList differingTraits(const AudioFacts& a, const AudioFacts& first)
{
    return differences(a, first, false);
}

QString listed(const QStringList& parts)
{
    if (parts.size() <= 1)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + tr(" and ") + parts.last();
}

QString codecName(const QString& codec)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("mp3"), QStringLiteral("MP3")},
        {QStringLiteral("mp2"), QStringLiteral("MP2")},
        {QStringLiteral("aac"), QStringLiteral("AAC")},
        {QStringLiteral("ac3"), QStringLiteral("AC-3")},
        {QStringLiteral("eac3"), QStringLiteral("E-AC-3")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("flac"), QStringLiteral("FLAC")},
        {QStringLiteral("alac"), QStringLiteral("ALAC")},
        {QStringLiteral("wavpack"), QStringLiteral("WavPack")},
        {QStringLiteral("wmav1"), QStringLiteral("WMA")},
        {QStringLiteral("wmav2"), QStringLiteral("WMA")},
        {QStringLiteral("amr_nb"), QStringLiteral("AMR")},
        {QStringLiteral("amr_wb"), QStringLiteral("AMR-WB")},
        {QStringLiteral("dts"), QStringLiteral("DTS")},
        {QStringLiteral("ape"), QStringLiteral("Monkey's Audio")},
        {QStringLiteral("tta"), QStringLiteral("TTA")},
        {QStringLiteral("speex"), QStringLiteral("Speex")},
    };
    if (codec.startsWith(QLatin1String("pcm_")))
        return QStringLiteral("PCM");
    return names.value(codec, codec.toUpper());
}

QList<Problem> problems(const QStringList& paths, const QList<AudioFacts>& facts, const QString& formatName,
                        const QString& muxer)
{
    QList<Problem> found;
    // Only files that can be read and hold audio are compared; the first of them is the measure.
    QList<qsizetype> compared;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (auto problem = sourceProblem(i, paths[i], facts[i]))
            found.append(*problem);
        if (facts[i].readable && facts[i].hasAudio)
            compared.append(i);
    }
    if (compared.isEmpty())
        return found;
    const qsizetype firstAt = compared.constFirst();
    const AudioFacts& first = facts[firstAt];
    const QString firstName = name(paths[firstAt]);
    for (qsizetype i : std::as_const(compared)) {
        if (i == firstAt)
            continue;
        // The concat demuxer takes each file's streams by their places, as the first file has them.
        if (facts[i].audioStream != first.audioStream) {
            found.append({i,
                          tr("%1 keeps its audio in another place than %2 (stream %3, not %4), which a join "
                             "without re-encoding would mix up.")
                              .arg(name(paths[i]), firstName)
                              .arg(facts[i].audioStream)
                              .arg(first.audioStream),
                          Remedy::Reencode});
            continue;
        }
        if (const QStringList parts = differences(facts[i], first); !parts.isEmpty()) {
            found.append(
                {i,
                 tr("%1 differs from %2 in %3. Joining without re-encoding would produce a broken file.")
                     .arg(name(paths[i]), firstName, listed(parts)),
                 Remedy::Reencode});
        }
    }
    if (const QString codec = startBoundCodec(first.codec); !codec.isEmpty() && compared.size() > 1) {
        found.append(
            {-1,
             tr("%1 files cannot be joined without re-encoding: each file's first sound depends on its "
                "own start, so every join would click.")
                 .arg(codec),
             Remedy::Reencode});
    }
    if (MediaProbe::containerCanHold(muxer, first.codec, first.sampleRate, first.channels) == false) {
        found.append(
            {-1, tr("%1 cannot hold %2 audio without re-encoding.").arg(formatName, codecName(first.codec)),
             Remedy::Reencode});
    }
    return found;
}

QString refusal(const QStringList& paths, const QList<AudioFacts>& facts, const QString& formatName,
                const QString& muxer, Audience audience)
{
    const QList<Problem> found = problems(paths, facts, formatName, muxer);
    if (found.isEmpty())
        return {};
    // A reason has no advice where the texts put it last.
    return QString(found.constFirst().text + QLatin1Char(' ') + advice(found.constFirst().remedy, audience))
        .trimmed();
}

} // namespace CopyCheck
