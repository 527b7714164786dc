#pragma once

#include "MediaProbe.h"
#include "ProbeScheduler.h"

#include <QList>
#include <QObject>
#include <QStringList>

// Reads a list of files and delivers all results at once, in the list's order.
class ProbeBatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProbeBatch)

public:
    explicit ProbeBatch(QObject* parent = nullptr);

    void start(const QStringList& paths);
    void cancel();
    bool isRunning() const { return m_outstanding > 0; }
    void setDepth(MediaProbe::ReadingDepth depth) { m_scheduler.setDepth(depth); }

signals:
    void finished(const QList<AudioFacts>& facts);

private:
    ProbeScheduler m_scheduler;
    QList<AudioFacts> m_facts;
    qsizetype m_outstanding = 0;
};
