#include "ProbeScheduler.h"

#include <QMetaObject>
#include <QPointer>

ProbeScheduler::ProbeScheduler(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<AudioFacts>();
}

ProbeScheduler::~ProbeScheduler()
{
    cancelAll();
    m_pool.waitForDone();
}

void ProbeScheduler::request(quint64 id, const QString& path)
{
    const quint64 generation = m_generation->load();
    auto current = m_generation;
    QPointer<ProbeScheduler> self(this);
    const MediaProbe::ReadingDepth depth = m_depth;
    m_pool.start([=] {
        if (current->load() != generation)
            return;
        const AudioFacts facts = MediaProbe::read(path, depth);
        // Queued to this object's thread; dropped there when the object is gone or the request was cancelled.
        QMetaObject::invokeMethod(
            self.data(),
            [self, current, generation, id, facts] {
                if (self && current->load() == generation)
                    emit self->probed(id, facts);
            },
            Qt::QueuedConnection);
    });
}

void ProbeScheduler::cancelAll()
{
    ++*m_generation;
    m_pool.clear();
}
