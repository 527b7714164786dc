/*
 * Decides whether sources are joined by stream copy, re-encoded or refused, and says why.
 * mayCopy() is the shared test: problems() and decide() both ask it, so the checks made fit the
 * method chosen. decide() first refuses list directives that a re-encode cannot follow, then
 * gathers the problems and turns the first into the refusal. Copy or Reencode comes out only when
 * none is found.
 */
#include "JoinPlan.h"

#include "CopyCheck.h"
#include "Translation.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <limits>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(JoinPlan)

JoinPlan refuse(const QString& why)
{
    return {JoinPlan::Method::Refuse, why};
}

} // namespace

// Levelling changes the samples and so needs an encoder, as a re-encode does; a lossless output
// format or a script with an error also rules out a copy.
bool JoinPlan::mayCopy(const JoinOptions& options, const ConcatList::Script& script)
{
    return !options.reencode && !options.levelling.on && !options.format.get().lossless &&
           script.error.isEmpty();
}

QList<CopyCheck::Problem> JoinPlan::problems(const QStringList& sources, const QList<AudioFacts>& facts,
                                             const QString& muxer, const JoinOptions& options,
                                             const ConcatList::Script& script)
{
    using CopyCheck::Problem;
    using CopyCheck::Remedy;
    QList<Problem> found;
    QStringList usable;
    QList<AudioFacts> usableFacts;
    QList<qsizetype> usableAt;
    const bool copy = mayCopy(options, script);
    for (qsizetype i = 0; i < sources.size() && i < facts.size(); ++i) {
        const QString name = QFileInfo(sources[i]).fileName();
        // The limits on rate and channels come first and hold for both methods. Such a source
        // stays out of the copy checks, so it is reported once.
        if (facts[i].sampleRate > kHighestSampleRate) {
            found.append(
                {i,
                 tr("%1 says it holds %2 samples a second, more than any real recording; a join takes "
                    "at most %3. The file may be damaged.")
                     .arg(name, QLocale().toString(facts[i].sampleRate),
                          QLocale().toString(kHighestSampleRate)),
                 Remedy::Remove});
        } else if (facts[i].channels > kMostChannels) {
            found.append(
                {i,
                 tr("%1 says it holds %2 channels; a join takes at most %3. The file may be damaged.")
                     .arg(name)
                     .arg(facts[i].channels)
                     .arg(kMostChannels),
                 Remedy::Remove});
        } else if (!copy && !facts[i].readable) {
            // Only for a re-encode: when copying, unreadable or silent sources go on to the copy
            // checks with the others.
            found.append({i, tr("%1 cannot be read (%2).").arg(name, facts[i].error), Remedy::Remove});
        } else if (!copy && !facts[i].hasAudio) {
            found.append({i, tr("%1 holds no audio.").arg(name), Remedy::Remove});
        } else if (copy) {
            usable.append(sources[i]);
            usableFacts.append(facts[i]);
            usableAt.append(i);
        }
    }
    for (CopyCheck::Problem p :
         CopyCheck::problems(usable, usableFacts, options.format.get().displayName(), muxer)) {
        // The copy checks number the files they were given. If source 1 of 0, 1, 2 was left out,
        // usableAt is {0, 2}, and their problem at 1 belongs to source 2. A negative number
        // concerns no single file and stays.
        if (p.source >= 0)
            p.source = usableAt[p.source];
        found.append(p);
    }
    // Stable, so several problems of one file keep the order they were found in. This order also
    // decides which problem decide() reports.
    std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) {
        // Each file's own problems in the list's order; what concerns them all comes last.
        const auto key = [](const Problem& p) {
            return p.source < 0 ? std::numeric_limits<qsizetype>::max() : p.source;
        };
        return key(a) < key(b);
    });
    return found;
}

JoinPlan JoinPlan::decide(const QStringList& sources, const QList<AudioFacts>& facts, const QString& muxer,
                          const JoinOptions& options, const ConcatList::Script& script,
                          CopyCheck::Audience audience)
{
    if (!mayCopy(options, script) && !script.onlyFiles()) {
        // Relies on onlyFiles() being false only when there is at least one directive, as
        // constFirst() needs a non-empty list.
        const ConcatList::Directive& first = script.directives.constFirst();
        return refuse(tr("The list file's directive \"%1\" (line %2) can only be followed when the files are "
                         "joined without re-encoding into a lossy format. Remove it from the list, or join "
                         "without re-encoding.")
                          .arg(first.name)
                          .arg(first.line));
    }
    const QList<CopyCheck::Problem> found = problems(sources, facts, muxer, options, script);
    // Names just the first problem, with its remedy worded for the audience; trimming removes the
    // joining space when there is no advice.
    if (!found.isEmpty())
        return refuse(QString(found.constFirst().text + QLatin1Char(' ') +
                              CopyCheck::advice(found.constFirst().remedy, audience))
                          .trimmed());
    return {mayCopy(options, script) ? Method::Copy : Method::Reencode, {}};
}
