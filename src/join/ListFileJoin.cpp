#include "ListFileJoin.h"

#include "CopyCheck.h"
#include "Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

ListFileJoin::ListFileJoin(FfmpegInvocation& invocation, Prompts& prompts, QObject* parent)
    : QObject(parent)
    , m_invocation(invocation)
    , m_prompts(prompts)
{
    connect(&m_probe, &ProbeBatch::finished, this, &ListFileJoin::sourcesRead);
}

void ListFileJoin::start(const QString& list, const QStringList& sources, bool plainList,
                         const QString& target, const JoinOptions& options)
{
    Q_ASSERT(!m_running);
    m_running = true;
    m_cancelled = false;
    m_list = list;
    m_sources = sources;
    m_plainList = plainList;
    m_target = target;
    m_options = options;
    m_plan = Plan::Pending;
    m_refusal.clear();
    m_earlyResult.reset();
    const QFileInfo output(target);
    m_early = !output.exists() && !output.isSymLink();
    if (!m_early) {
        m_probe.setMaxThreads(QThread::idealThreadCount());
        readSources(sources);
        return;
    }
    // FFmpeg goes first. The files are read once it is under way (at its first output, or at its end), so
    // that the two do not load FFmpeg's libraries at the same moment, and on one processor fewer than there
    // are, which leaves FFmpeg one of its own.
    m_invocation.holdReports();
    m_readLater = connect(&m_invocation, &FfmpegInvocation::outputRead, this, &ListFileJoin::beginReading);
    m_probe.setMaxThreads(std::max(1, QThread::idealThreadCount() - 1));
    run(Plan::List);
}

void ListFileJoin::beginReading()
{
    if (!m_readLater)
        return;
    stopWaitingToRead();
    readSources(m_sources);
}

void ListFileJoin::stopWaitingToRead()
{
    disconnect(m_readLater);
    m_readLater = {};
}

void ListFileJoin::readSources(const QStringList& sources)
{
    m_probe.start(sources);
}

void ListFileJoin::stopReading()
{
    m_probe.cancel();
}

void ListFileJoin::sourcesRead(const QList<AudioFacts>& facts)
{
    if (!m_running || m_cancelled)
        return;
    if (!m_options.reencode) {
        m_refusal = CopyCheck::refusal(m_sources, facts, m_target);
        m_plan = m_refusal.isEmpty() ? Plan::List : Plan::Refuse;
    } else {
        const bool separate = m_plainList && CopyCheck::needSeparateInputs(facts);
        m_plan = separate ? Plan::Separate : Plan::List;
    }
    if (!m_early) {
        run(m_plan);
        return;
    }
    if (m_plan == Plan::List) {
        // The run under way is the right one.
        m_early = false;
        m_invocation.releaseReports();
        if (m_earlyResult)
            end(*m_earlyResult);
        return;
    }
    m_invocation.dropReports();
    if (m_invocation.isRunning())
        m_invocation.cancel(); // follow() comes with its end
    else
        follow();
}

void ListFileJoin::onInvocationFinished(FfmpegInvocation::Result result)
{
    if (m_cancelled) {
        end(FfmpegInvocation::Result::Cancelled);
        return;
    }
    if (!m_early) {
        end(result);
        return;
    }
    if (m_plan == Plan::Pending) {
        m_earlyResult = result; // judged once the files are read
        beginReading();         // unless that began already
        return;
    }
    follow();
}

void ListFileJoin::follow()
{
    // A successful early run left an output that the plan overrules; the output did not exist before it.
    if (m_earlyResult == FfmpegInvocation::Result::Ok)
        QFile::remove(m_target);
    m_early = false;
    m_earlyResult.reset();
    run(m_plan);
}

void ListFileJoin::run(Plan plan)
{
    switch (plan) {
    case Plan::Pending:
    case Plan::List:
        connect(&m_invocation, &FfmpegInvocation::finished, this, &ListFileJoin::onInvocationFinished,
                Qt::SingleShotConnection);
        m_invocation.joinList(m_list, m_target, false, m_options);
        return;
    case Plan::Separate:
        connect(&m_invocation, &FfmpegInvocation::finished, this, &ListFileJoin::onInvocationFinished,
                Qt::SingleShotConnection);
        m_invocation.joinSeparateInputs(m_sources, m_list, m_target, false, m_options);
        return;
    case Plan::Refuse:
        m_prompts.message(Prompts::Icon::Warning, tr("WARNING"), m_refusal);
        end(FfmpegInvocation::Result::Error);
        return;
    }
}

void ListFileJoin::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    stopWaitingToRead();
    stopReading();
    m_invocation.dropReports();
    if (m_invocation.isRunning()) {
        m_invocation.cancel(); // ends through onInvocationFinished
        return;
    }
    if (m_earlyResult == FfmpegInvocation::Result::Ok)
        QFile::remove(m_target);
    end(FfmpegInvocation::Result::Cancelled);
}

void ListFileJoin::end(FfmpegInvocation::Result result)
{
    m_running = false;
    m_early = false;
    m_earlyResult.reset();
    emit finished(result);
}
