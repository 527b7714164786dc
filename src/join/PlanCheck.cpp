/*
 * Finds out in advance why audio files cannot be joined with the chosen options. Each file is
 * examined by a thread-pool job: its state on disk, its facts, then a trial decoding of its first
 * sound. The results reach the PlanCheckRun object's thread as queued calls and are stored by list
 * position; after the last one, judge() weighs the files together and one report is emitted.
 * Workers and object meet in a Shared block made anew by each start(), and a result whose block is
 * no longer the current one is dropped.
 */
#include "PlanCheck.h"

#include "JoinPlan.h"
#include "LibAv.h"
#include "PcmSink.h"
#include "SourceCheck.h"
#include "SourceDecoder.h"
#include "Translation.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

namespace PlanCheck {
namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(PlanCheck)

// Takes the first decoded frames and then no more: enough to know that the file's sound decodes.
class FirstSound final : public PcmSink
{
public:
    explicit FirstSound(int frameBytes)
        : m_room(std::size_t(kFrames) * std::size_t(frameBytes))
    {}

    // Null after the first frames tells the decoder that no more is wanted. The same room is
    // handed out again only while nothing has been committed.
    char* reserve(int* frames) override
    {
        if (m_frames > 0)
            return nullptr;
        *frames = kFrames;
        return m_room.data();
    }
    void commit(int frames) override { m_frames += frames; }
    qint64 frames() const { return m_frames; }

private:
    // About 85 ms at the 48000 Hz that firstSoundError() asks for.
    static constexpr int kFrames = 4096;
    std::vector<char> m_room;
    qint64 m_frames = 0;
};

QString firstSoundError(const QString& path, const std::atomic<bool>& stop)
{
    QString error;
    const LibAv* av = LibAv::get(&error);
    if (!av)
        return error;
    const PcmFormat pcm{48000, 2, SampleKind::S16};
    SourceDecoder decoder(*av, pcm, stop);
    FirstSound sink(pcm.frameBytes());
    const SourceDecoder::Ending ending = decoder.decode(path, sink);
    if (ending == SourceDecoder::Ending::Failed)
        return decoder.error();
    // A decoding that was stopped early proves nothing about the file, so it gives no error even
    // without a single frame.
    if (sink.frames() > 0 || stop.load())
        return {};
    const QString first = decoder.damage().firstError;
    return first.isEmpty() ? tr("no sound could be decoded") : tr("no sound could be decoded: %1").arg(first);
}

// The order counts: names with line breaks are turned away first, so the later messages can show
// the name as it is. A missing file is caught before isFile(), which is false for it as well.
QString fileProblem(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!SourceCheck::withLineBreaks({path}).isEmpty())
        return tr("%1 has a line break in its name, which a join cannot pass on.")
            .arg(SourceCheck::listForMessage({name}));
    const QFileInfo info(path);
    if (!info.exists())
        return tr("%1 is missing: it may have been moved, renamed or deleted.").arg(name);
    if (!info.isFile() || !info.isReadable())
        return tr("%1 cannot be read: it is no file, or you may not read it.").arg(name);
    if (info.size() == 0)
        return tr("%1 is empty.").arg(name);
    return {};
}

} // namespace

MediaProbe::ReadingDepth depthFor(const JoinOptions& options)
{
    return {MediaProbe::TagReading::Read, JoinPlan::mayCopy(options, {})};
}

Examined examine(const QString& path, MediaProbe::ReadingDepth depth, const std::atomic<bool>& stop)
{
    Examined result;
    result.fileProblem = fileProblem(path);
    if (!result.fileProblem.isEmpty())
        return result;
    result.facts = MediaProbe::read(path, depth);
    const AudioFacts& f = result.facts;
    // Unreadable files, files without audio and those beyond the limits skip the trial and keep an
    // empty soundError; judge() hands their facts to JoinPlan::problems() with the rest.
    if (f.readable && f.hasAudio && f.sampleRate <= JoinPlan::kHighestSampleRate &&
        f.channels <= JoinPlan::kMostChannels)
        result.soundError = firstSoundError(path, stop);
    return result;
}

QList<CopyCheck::Problem> judge(const QStringList& sources, const QList<Examined>& examined,
                                const JoinOptions& options)
{
    QList<CopyCheck::Problem> found;
    // Files that cannot be joined at all are said so alone: compared with the others, a file of noise would
    // differ from them in everything.
    QStringList judged;
    QList<AudioFacts> judgedFacts;
    // Leads from the shortened list back to the full one. With four sources and the second missing
    // it holds 0, 2 and 3, so a problem at position 1 belongs to source 2.
    QList<qsizetype> judgedAt;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const Examined& e = examined[i];
        if (!e.fileProblem.isEmpty()) {
            found.append({i, e.fileProblem, CopyCheck::Remedy::Remove});
        } else if (!e.soundError.isEmpty()) {
            found.append(
                {i, tr("%1 cannot be decoded (%2).").arg(QFileInfo(sources[i]).fileName(), e.soundError),
                 CopyCheck::Remedy::Remove});
        } else {
            judged.append(sources[i]);
            judgedFacts.append(e.facts);
            judgedAt.append(i);
        }
    }
    const OutputFormat& format = options.format;
    // No output name has been chosen yet, so one is made up from the format's suffix.
    const QString muxer = FfmpegCommand::muxerFor(QLatin1String("output.") + format.suffix(), format);
    for (CopyCheck::Problem p : JoinPlan::problems(judged, judgedFacts, muxer, options, {})) {
        if (p.source >= 0)
            p.source = judgedAt[p.source];
        found.append(p);
    }
    // Problems of the whole join have a negative source and get the largest key, which puts them
    // last. Being stable, the sort keeps the order found within one file: sources 1, 0, -1, 0
    // become 0, 0, 1, -1.
    std::stable_sort(found.begin(), found.end(),
                     [](const CopyCheck::Problem& a, const CopyCheck::Problem& b) {
                         const auto key = [](const CopyCheck::Problem& p) {
                             return p.source < 0 ? std::numeric_limits<qsizetype>::max() : p.source;
                         };
                         return key(a) < key(b);
                     });
    return found;
}

} // namespace PlanCheck

// Problems about sources 2, -1, 0 and 2 give 0 and 2; those of the whole join name no source.
QList<int> PlanReport::namedSources() const
{
    QList<int> named;
    for (const CopyCheck::Problem& p : problems) {
        if (p.source >= 0 && !named.contains(int(p.source)))
            named.append(int(p.source));
    }
    std::sort(named.begin(), named.end());
    return named;
}

// One problem with a remedy other than removal is enough; without problems the answer is false.
bool PlanReport::reencodeHelps() const
{
    return std::any_of(problems.begin(), problems.end(),
                       [](const CopyCheck::Problem& p) { return p.remedy != CopyCheck::Remedy::Remove; });
}

// What the worker and the object share: the worker reaches the object only through `target`, cleared
// under the lock when the object goes or the check is cancelled.
struct PlanCheckRun::Shared
{
    std::mutex lock;
    PlanCheckRun* target = nullptr;
    std::atomic<bool> stop{false};
};

PlanCheckRun::PlanCheckRun(QObject* parent)
    : QObject(parent)
{
    // Needed for finished() to carry a PlanReport over a queued connection.
    qRegisterMetaType<PlanReport>();
}

PlanCheckRun::~PlanCheckRun()
{
    cancel();
}

void PlanCheckRun::cancel()
{
    m_running = false;
    if (!m_shared)
        return;
    // Set before the lock is taken, so a decoding under way can already begin to end. Workers hold
    // the lock only while posting a result, so this does not wait for a file.
    m_shared->stop = true;
    const std::lock_guard lock(m_shared->lock);
    m_shared->target = nullptr;
    m_shared.reset();
}

void PlanCheckRun::start(const QStringList& sources, const JoinOptions& options)
{
    cancel();
    m_running = true;
    m_sources = sources;
    m_options = options;
    // Full length from the start, because results come in any order and arrived() writes by index.
    m_examined = QList<PlanCheck::Examined>(sources.size());
    m_done = 0;
    m_shared = std::make_shared<Shared>();
    m_shared->target = this;
    // Queued although there is nothing to examine, so that finished() is not emitted from inside
    // start().
    if (sources.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, shared = m_shared] {
                if (m_shared == shared)
                    judge();
            },
            Qt::QueuedConnection);
        return;
    }
    const MediaProbe::ReadingDepth depth = PlanCheck::depthFor(options);
    // One file per processor at a time; each result is handed to this object's thread as it comes.
    for (qsizetype i = 0; i < sources.size(); ++i) {
        QThreadPool::globalInstance()->start([shared = m_shared, path = sources[i], i, depth] {
            // Jobs still waiting in the pool when the check is cancelled end here without opening
            // their file.
            if (shared->stop.load())
                return;
            PlanCheck::Examined examined = PlanCheck::examine(path, depth, shared->stop);
            // Held until the call is posted. The destructor goes through cancel(), which needs
            // this lock to clear `target`, so the object cannot vanish between the test and
            // invokeMethod().
            const std::lock_guard lock(shared->lock);
            PlanCheckRun* self = shared->target;
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self,
                [self, shared, i, examined = std::move(examined)] {
                    // A call posted just before a cancel can still be delivered; comparing the
                    // blocks drops it, even if a new check is running by then.
                    if (self->m_shared == shared)
                        self->arrived(i, examined);
                },
                Qt::QueuedConnection);
        });
    }
}

// Runs on the object's thread, so m_examined and m_done need no lock. Each index comes once, so
// the count is full with the last arrival, whatever its position.
void PlanCheckRun::arrived(qsizetype at, const PlanCheck::Examined& examined)
{
    m_examined[at] = examined;
    ++m_done;
    emit progressChanged(int(m_done), int(m_examined.size()));
    if (m_done == m_examined.size())
        judge();
}

void PlanCheckRun::judge()
{
    PlanReport report;
    report.problems = PlanCheck::judge(m_sources, m_examined, m_options);
    for (const PlanCheck::Examined& e : std::as_const(m_examined))
        report.facts.append(e.facts);
    // Cleared before the signal, so that a slot connected to finished() can call start() right
    // away.
    m_running = false;
    m_shared.reset();
    m_examined.clear();
    emit finished(report);
}
