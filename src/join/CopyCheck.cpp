#include "CopyCheck.h"

#include "Translation.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace CopyCheck {

CHAINWAVE_DECLARE_TR_FUNCTIONS(CopyCheck)
namespace {

QString name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// How to join the files anyway, in the words of where the join was asked for.
QString reencodeAdvice(Audience audience)
{
    return audience == Audience::Window ? tr("Tick \"Re-encode (SLOW)\" to join these files.")
                                        : tr("Use --reencode to join these files.");
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& parts)
{
    if (parts.size() <= 1)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + tr(" and ") + parts.last();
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

QStringList differences(const AudioFacts& a, const AudioFacts& first)
{
    QStringList parts;
    if (a.codec != first.codec)
        parts << tr("codec (%1, %2)").arg(a.codec, first.codec);
    if (a.sampleRate != first.sampleRate)
        parts << tr("sample rate (%1 Hz, %2 Hz)").arg(a.sampleRate).arg(first.sampleRate);
    if (a.channels != first.channels)
        parts << tr("channel count (%1, %2)").arg(a.channels).arg(first.channels);
    if (a.codec != first.codec)
        return parts;
    if (a.isPcm() && a.sampleFormat != first.sampleFormat)
        parts << tr("sample format (%1, %2)").arg(a.sampleFormat, first.sampleFormat);
    if (a.bitsPerSample != first.bitsPerSample)
        parts << tr("bits per sample (%1, %2)").arg(a.bitsPerSample).arg(first.bitsPerSample);
    if (a.profile != first.profile)
        parts << tr("profile (%1, %2)").arg(profileName(a), profileName(first));
    else if (a.decoderSetup != first.decoderSetup)
        parts << setupName(a.codec);
    return parts;
}

} // namespace

QString refusal(const QStringList& paths, const QList<AudioFacts>& facts, const QString& output,
                const QString& muxer, Audience audience)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!facts[i].readable) {
            return tr("%1 cannot be read (%2). Remove it from the list.").arg(name(paths[i]), facts[i].error);
        }
        if (!facts[i].hasAudio)
            return tr("%1 has no audio. Remove it from the list.").arg(name(paths[i]));
    }
    if (paths.isEmpty())
        return {};
    const AudioFacts& first = facts.first();
    for (qsizetype i = 1; i < paths.size(); ++i) {
        const QStringList parts = differences(facts[i], first);
        if (!parts.isEmpty()) {
            return tr("%1 differs from %2 in %3. Joining without re-encoding would produce a broken file. %4")
                .arg(name(paths[i]), name(paths.first()), listed(parts), reencodeAdvice(audience));
        }
    }
    if (MediaProbe::containerCanHold(muxer, first.codec, first.sampleRate, first.channels) == false) {
        return tr("%1 (%2) cannot hold %3 audio without re-encoding, "
                  "so joining without re-encoding would fail. %4")
            .arg(name(output), MediaProbe::containerName(muxer), first.codec, reencodeAdvice(audience));
    }
    return {};
}

} // namespace CopyCheck
