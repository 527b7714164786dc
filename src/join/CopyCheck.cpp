#include "CopyCheck.h"

#include "JoinNotes.h"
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

// One of two pieces of advice, in the words of where the join was asked for; none for a reason.
QString advice(Audience audience, const QString& window, const QString& commandLine)
{
    switch (audience) {
    case Audience::Window:
        return window;
    case Audience::CommandLine:
        return commandLine;
    case Audience::Reason:
        break;
    }
    return {};
}

// How to join the files anyway.
QString reencodeAdvice(Audience audience)
{
    return advice(audience, tr("Tick \"Re-encode (SLOW)\" to join these files."),
                  tr("Use --reencode to join these files."));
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
QString sourceRefusal(const QString& path, const AudioFacts& facts, Audience audience)
{
    if (!facts.readable)
        return unreadableText(name(path), facts.error);
    if (!facts.hasAudio)
        return tr("%1 holds no audio. Remove it from the list.").arg(name(path));
    if (facts.hasVideo) {
        return tr("%1 holds video as well as audio, which a join without re-encoding would mix up. %2")
            .arg(name(path), advice(audience, tr("Tick \"Re-encode (SLOW)\" to join only its audio."),
                                    tr("Use --reencode to join only its audio.")));
    }
    const CopyTiming& timing = facts.copyTiming;
    // Before the damage: a chain's later set-ups are logged as errors by the demuxer.
    if (timing.startsOver) {
        return tr("%1 starts over part-way through (a chain of streams, each with its own set-up), which a join "
                  "without re-encoding cannot carry over. %2")
            .arg(name(path), reencodeAdvice(audience));
    }
    if (timing.damagedPackets > 0) {
        const QString skip =
            advice(audience, tr("Tick \"Re-encode (SLOW)\" to join it with the damaged frames skipped."),
                   tr("Use --reencode to join it with the damaged frames skipped."));
        return tr("%1 is damaged near %2 (%3 of its frames cannot be decoded). Joined without re-encoding, the "
                  "damage would be carried into the joined file. %4")
            .arg(name(path), JoinNotes::position(timing.firstDamageSeconds))
            .arg(timing.damagedPackets)
            .arg(skip);
    }
    return {};
}

} // namespace

QString unreadableText(const QString& name, const QString& reason)
{
    return tr("%1 cannot be read (%2). Remove it from the list.").arg(name, reason);
}

namespace {

QString refusalWithAdvice(const QStringList& paths, const QList<AudioFacts>& facts, const QString& output,
                          const QString& muxer, Audience audience)
{
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (const QString why = sourceRefusal(paths[i], facts[i], audience); !why.isEmpty())
            return why;
    }
    if (paths.isEmpty())
        return {};
    const AudioFacts& first = facts.first();
    // The concat demuxer takes each file's streams by their places, as the first file has them.
    for (qsizetype i = 1; i < paths.size(); ++i) {
        if (facts[i].audioStream != first.audioStream) {
            return tr("%1 keeps its audio in another place than %2 (stream %3, not %4), which a join without "
                      "re-encoding would mix up. %5")
                .arg(name(paths[i]), name(paths.first()))
                .arg(facts[i].audioStream)
                .arg(first.audioStream)
                .arg(reencodeAdvice(audience));
        }
    }
    for (qsizetype i = 1; i < paths.size(); ++i) {
        const QStringList parts = differences(facts[i], first);
        if (!parts.isEmpty()) {
            return tr("%1 differs from %2 in %3. Joining without re-encoding would produce a broken file. %4")
                .arg(name(paths[i]), name(paths.first()), listed(parts), reencodeAdvice(audience));
        }
    }
    if (const QString codec = startBoundCodec(first.codec); !codec.isEmpty() && paths.size() > 1) {
        return tr("%1 files cannot be joined without re-encoding: each file's first sound depends on its own "
                  "start, so every join would click. %2")
            .arg(codec, reencodeAdvice(audience));
    }
    if (MediaProbe::containerCanHold(muxer, first.codec, first.sampleRate, first.channels) == false) {
        return tr("%1 (%2) cannot hold %3 audio without re-encoding, "
                  "so joining without re-encoding would fail. %4")
            .arg(name(output), MediaProbe::containerName(muxer), first.codec, reencodeAdvice(audience));
    }
    return {};
}

} // namespace

QString refusal(const QStringList& paths, const QList<AudioFacts>& facts, const QString& output,
                const QString& muxer, Audience audience)
{
    // A reason has no advice where the texts put it last.
    return refusalWithAdvice(paths, facts, output, muxer, audience).trimmed();
}

} // namespace CopyCheck
