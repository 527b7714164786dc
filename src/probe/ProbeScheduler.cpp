#include "ProbeScheduler.h"

#include <QMetaObject>

ProbeScheduler::ProbeScheduler(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<AudioFacts>();
}

ProbeScheduler::~ProbeScheduler()
{
    cancelAll();
    m_link->cut();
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
        // Cancelled, or the scheduler gone: the reading stops at FFmpeg's next look.
        const auto abandoned = [&] { return current->load() != generation; };
        if (abandoned())
            return;
        const AudioFacts facts = MediaProbe::read(path, depth, abandoned);
        // Queued to this object's thread (Qt drops the call if the object goes first); dropped there when
        // the request was cancelled meanwhile.
        link->queue([current, generation, id, facts](ProbeScheduler* self) {
            if (current->load() == generation)
                emit self->probed(id, facts);
        });
    });
}

void ProbeScheduler::cancelAll()
{
    ++*m_generation;
    m_pool->clear();
}
