/*
 * Requests each path with its list index as the id, so results arriving in any order land in their
 * own slots, and emits finished when the outstanding count reaches zero.
 */
#include "ProbeBatch.h"

#include <QMetaObject>

ProbeBatch::ProbeBatch(QObject* parent)
    : QObject(parent)
{
    connect(&m_scheduler, &ProbeScheduler::probed, this, [this](quint64 id, const AudioFacts& facts) {
        m_facts[qsizetype(id)] = facts;
        if (--m_outstanding == 0)
            emit finished(m_facts);
    });
}

void ProbeBatch::start(const QStringList& paths)
{
    // Results of an earlier list must be dropped first, since their ids would index the new one.
    cancel();
    m_facts = QList<AudioFacts>(paths.size());
    m_outstanding = paths.size();
    if (paths.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { emit finished(m_facts); }, Qt::QueuedConnection);
        return;
    }
    for (qsizetype i = 0; i < paths.size(); ++i)
        m_scheduler.request(quint64(i), paths[i]);
}

void ProbeBatch::cancel()
{
    m_scheduler.cancelAll();
    m_outstanding = 0;
}
