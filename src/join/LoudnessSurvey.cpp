/*
 * Measures the loudness of a list of files in the background and hands the results back by path.
 * start() picks the files that can be measured and passes them to the scan; the scan's end reaches
 * onFinished(), which emits measured(). m_paths is filled in step with the scan's sources, because
 * results are matched to paths by index.
 */
#include "LoudnessSurvey.h"

LoudnessSurvey::LoudnessSurvey(QObject* parent)
    : QObject(parent)
{
    connect(&m_scan, &LoudnessScan::progress, this, [this](int done, int total) {
        emit statusText(tr("Measuring loudness: %1 of %2").arg(done).arg(total));
    });
    connect(&m_scan, &LoudnessScan::finished, this, &LoudnessSurvey::onFinished);
}

bool LoudnessSurvey::start(const QStringList& paths, const QList<AudioFacts>& facts)
{
    if (m_scan.isRunning())
        return false;
    m_paths.clear();
    QList<LoudnessScan::Source> sources;
    for (qsizetype i = 0; i < paths.size() && i < facts.size(); ++i) {
        const AudioFacts& f = facts[i];
        // A repeated path is measured once: results are keyed by path, so a second entry would
        // merge with the first and be counted as a failure below.
        if (!f.readable || !f.hasAudio || f.sampleRate <= 0 || f.channels <= 0 || m_paths.contains(paths[i]))
            continue;
        m_paths.append(paths[i]);
        sources.append({paths[i], PcmFormat{f.sampleRate, f.channels, SampleKind::F32}});
    }
    // No signal is emitted on this path, so a caller learns from the return value that nothing
    // will follow.
    if (sources.isEmpty())
        return false;
    emit statusText(tr("Measuring loudness: %1 of %2").arg(0).arg(sources.size()));
    return m_scan.start(sources);
}

void LoudnessSurvey::onFinished(LoudnessScan::Outcome outcome)
{
    if (outcome == LoudnessScan::Outcome::Cancelled) {
        emit measured({}, tr("Measuring the loudness was cancelled."));
        return;
    }
    QHash<QString, double> loudness;
    const QList<LoudnessScan::Measured>& results = m_scan.result().sources;
    for (qsizetype i = 0; i < results.size() && i < m_paths.size(); ++i) {
        if (results[i].error.isEmpty())
            loudness.insert(m_paths[i], results[i].loudness.integrated);
    }
    // Works because the paths are unique: 5 results with 1 error leave 4 entries, so 1 failed.
    const qsizetype failed = results.size() - loudness.size();
    QString summary = loudness.size() == 1 ? tr("Measured the loudness of 1 file.")
                                           : tr("Measured the loudness of %1 files.").arg(loudness.size());
    if (failed > 0)
        summary += QLatin1Char(' ') + (failed == 1 ? tr("1 file could not be decoded.")
                                                   : tr("%1 files could not be decoded.").arg(failed));
    emit measured(loudness, summary);
}
