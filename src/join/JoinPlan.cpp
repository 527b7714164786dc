#include "JoinPlan.h"

#include "CopyCheck.h"
#include "Translation.h"

#include <QFileInfo>
#include <QLocale>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(JoinPlan)

JoinPlan refuse(const QString& why)
{
    return {JoinPlan::Method::Refuse, why};
}

} // namespace

bool JoinPlan::mayCopy(const JoinOptions& options, const ConcatList::Script& script)
{
    return !options.reencode && !options.levelling.on && !options.format.get().lossless &&
           script.error.isEmpty();
}

JoinPlan JoinPlan::decide(const QStringList& sources, const QList<AudioFacts>& facts, const QString& output,
                          const QString& muxer, const JoinOptions& options, const ConcatList::Script& script,
                          CopyCheck::Audience audience)
{
    for (qsizetype i = 0; i < sources.size() && i < facts.size(); ++i) {
        const QString name = QFileInfo(sources[i]).fileName();
        if (facts[i].sampleRate > kHighestSampleRate) {
            return refuse(
                tr("%1 says it holds %2 samples a second, more than any real recording; a join takes at "
                   "most %3. The file may be damaged. Remove it from the list.")
                    .arg(name, QLocale().toString(facts[i].sampleRate),
                         QLocale().toString(kHighestSampleRate)));
        }
        if (facts[i].channels > kMostChannels) {
            return refuse(
                tr("%1 says it holds %2 channels; a join takes at most %3. The file may be damaged. "
                   "Remove it from the list.")
                    .arg(name)
                    .arg(facts[i].channels)
                    .arg(kMostChannels));
        }
    }
    if (!mayCopy(options, script)) {
        if (!script.onlyFiles()) {
            const ConcatList::Directive& first = script.directives.constFirst();
            return refuse(
                tr("The list file's directive \"%1\" (line %2) can only be followed when the files are "
                   "joined without re-encoding into a lossy format. Remove it from the list, or join "
                   "without re-encoding.")
                    .arg(first.name)
                    .arg(first.line));
        }
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const QString name = QFileInfo(sources[i]).fileName();
            if (!facts[i].readable)
                return refuse(CopyCheck::unreadableText(name, facts[i].error));
            if (!facts[i].hasAudio)
                return refuse(tr("%1 holds no audio. Remove it from the list.").arg(name));
        }
        return {Method::Reencode, {}};
    }
    const QString refusal = CopyCheck::refusal(sources, facts, output, muxer, audience);
    return refusal.isEmpty() ? JoinPlan{Method::Copy, {}} : refuse(refusal);
}
