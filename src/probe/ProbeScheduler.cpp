#include "ProbeScheduler.h"

#include <QMetaObject>

ProbeScheduler::ProbeScheduler(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<AudioFacts>();
    m_link->target = this;
}

ProbeScheduler::~ProbeScheduler()
{
    cancelAll();
    {
        const std::lock_guard lock(m_link->lock);
        m_link->target = nullptr;
    }
    // A worker's results go nowhere now (the generation has moved on and this object is gone); the pool
    // stays for as long as a worker runs, and is deleted here only when none does.
    if (m_pool->activeThreadCount() == 0)
        delete m_pool;
}

void ProbeScheduler::request(quint64 id, const QString& path)
{
    const quint64 generation = m_generation->load();
    auto current = m_generation;
    auto link = m_link;
    const MediaProbe::ReadingDepth depth = m_depth;
    m_pool->start([=] {
        if (current->load() != generation)
            return;
        const AudioFacts facts = MediaProbe::read(path, depth);
        const std::lock_guard lock(link->lock);
        if (!link->target)
            return;
        // Queued to this object's thread (Qt drops the call if the object goes first); dropped there when
        // the request was cancelled meanwhile.
        ProbeScheduler* self = link->target;
        QMetaObject::invokeMethod(
            self,
            [self, current, generation, id, facts] {
                if (current->load() == generation)
                    emit self->probed(id, facts);
            },
            Qt::QueuedConnection);
    });
}

void ProbeScheduler::cancelAll()
{
    ++*m_generation;
    m_pool->clear();
}
