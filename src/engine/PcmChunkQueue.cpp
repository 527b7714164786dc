/*
 * Circulates a fixed set of chunks between two threads: acquire() takes a free one, reserve() and
 * commit() fill it, hand() queues it as ready, take() and giveBack() bring it round again. One
 * mutex guards the lists and flags; the samples are touched without it, since a chunk outside the
 * lists has one holder. The decoder waits on a condition variable, the writer on an eventfd.
 */
#include "PcmChunkQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

// At least two chunks, so that one can be filled while the other is written. With 1000 bytes a
// chunk and 6 a frame, each holds 166 frames, or 996 bytes.
PcmChunkQueue::PcmChunkQueue(int chunkCount, qsizetype chunkBytes, int frameBytes)
    : m_frameBytes(frameBytes)
    , m_readyFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_chunks(std::size_t(std::max(chunkCount, 2)))
{
    // Whole frames only, so that no frame is split between chunks.
    const qsizetype bytes = std::max<qsizetype>(chunkBytes / frameBytes, 1) * frameBytes;
    m_free.reserve(m_chunks.size());
    for (Chunk& chunk : m_chunks) {
        chunk.data.resize(std::size_t(bytes));
        m_free.push_back(&chunk);
    }
}

PcmChunkQueue::~PcmChunkQueue() = default;

void PcmChunkQueue::beginSource(int source)
{
    const std::lock_guard lock(m_mutex);
    // A chunk takes its source in acquire(), so the previous source must be closed with
    // endSource() first.
    m_source = source;
}

char* PcmChunkQueue::reserve(int* frames)
{
    std::unique_lock lock(m_mutex);
    if (m_filling && m_filling->size + m_frameBytes > qsizetype(m_filling->data.size()))
        hand(lock);
    if (!m_filling && !acquire(lock))
        return nullptr;
    *frames = int((qsizetype(m_filling->data.size()) - m_filling->size) / m_frameBytes);
    return m_filling->data.data() + m_filling->size;
}

void PcmChunkQueue::commit(int frames)
{
    // Only the decoding side touches the chunk it fills.
    m_filling->size += qsizetype(frames) * m_frameBytes;
}

bool PcmChunkQueue::endSource()
{
    std::unique_lock lock(m_mutex);
    // With no chunk being filled, an empty one is fetched just to carry the end mark.
    if (!m_filling && !acquire(lock))
        return false;
    m_filling->sourceEnds = true;
    hand(lock);
    return true;
}

void PcmChunkQueue::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    signal();
}

void PcmChunkQueue::fail(const QString& message)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = message;
    }
    signal();
}

PcmChunkQueue::Chunk* PcmChunkQueue::take()
{
    const std::lock_guard lock(m_mutex);
    if (m_ready.empty())
        return nullptr;
    Chunk* chunk = m_ready.front();
    m_ready.pop_front();
    return chunk;
}

void PcmChunkQueue::giveBack(Chunk* chunk)
{
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(chunk);
    }
    m_freed.notify_one();
}

bool PcmChunkQueue::isFinished() const
{
    const std::lock_guard lock(m_mutex);
    // The end counts only once the ready chunks have been taken, so the last samples are not
    // missed.
    return m_finished && m_ready.empty();
}

std::optional<QString> PcmChunkQueue::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

void PcmChunkQueue::acknowledge()
{
    quint64 count = 0;
    // One read sets the count to zero however many signals it gathered. Cleared after take()
    // instead, a chunk handed over in between would lose its wake-up.
    ssize_t got = read(m_readyFd.get(), &count, sizeof count);
    static_cast<void>(got);
}

void PcmChunkQueue::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_freed.notify_all();
}

bool PcmChunkQueue::acquire(std::unique_lock<std::mutex>& lock)
{
    m_freed.wait(lock, [this] { return m_stopped || !m_free.empty(); });
    if (m_stopped)
        return false;
    m_filling = m_free.back();
    m_free.pop_back();
    m_filling->size = 0;
    m_filling->source = m_source;
    m_filling->sourceEnds = false;
    return true;
}

void PcmChunkQueue::hand(std::unique_lock<std::mutex>& lock)
{
    m_ready.push_back(m_filling);
    m_filling = nullptr;
    // The lock is let go for the write, then taken again because the callers go on under it.
    lock.unlock();
    signal();
    lock.lock();
}

void PcmChunkQueue::signal()
{
    const quint64 one = 1;
    ssize_t written = write(m_readyFd.get(), &one, sizeof one);
    static_cast<void>(written);
}
