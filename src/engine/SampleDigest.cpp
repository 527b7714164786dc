/*
 * Queues blocks of samples in add() and hashes them in that order in run(), on the worker thread
 * with the lock released. result() marks the end and waits until the queue is drained. All waits
 * share one condition variable, so each change wakes every waiter.
 */
#include "SampleDigest.h"

#include <QCryptographicHash>
#include <cstring>

// m_thread is declared last, so the members run() uses exist before it starts.
SampleDigest::SampleDigest(SampleKind kind)
    : m_kind(kind)
    , m_thread(&SampleDigest::run, this)
{}

SampleDigest::~SampleDigest()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void SampleDigest::add(const QByteArray& samples)
{
    if (samples.isEmpty())
        return;
    {
        std::unique_lock lock(m_mutex);
        // Checked before the block is counted, so one block can carry the total past the limit.
        m_changed.wait(lock, [this] { return m_waitingBytes < kMaxWaitingBytes || m_stopped; });
        if (m_stopped || m_finished)
            return;
        m_waitingBytes += samples.size();
        m_waiting.push_back(samples);
    }
    m_changed.notify_all();
}

QByteArray SampleDigest::result()
{
    std::unique_lock lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_summed || m_stopped; });
    return m_result;
}

void SampleDigest::run()
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray packed;
    for (;;) {
        QByteArray block;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_waiting.empty() || m_finished || m_stopped; });
            if (m_stopped)
                return;
            // Only m_finished leads here with an empty queue, so queued blocks are summed first.
            if (m_waiting.empty()) {
                m_result = md5.result();
                m_summed = true;
                m_changed.notify_all();
                return;
            }
            block = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        const auto bytes = qsizetype(block.size());
        if (m_kind == SampleKind::S24) {
            // The sample's three bytes travel in the upper bytes of a 32-bit word.
            packed.resize(bytes / 4 * 3);
            char* out = packed.data();
            // Skips each word's first byte, the low one in little-endian order: 8 bytes in give 6
            // out.
            for (qsizetype i = 0; i + 4 <= bytes; i += 4, out += 3)
                std::memcpy(out, block.constData() + i + 1, 3);
            md5.addData(packed);
        } else {
            md5.addData(block);
        }
        {
            const std::lock_guard lock(m_mutex);
            // Subtracted only now, so the block being hashed still counts against the limit.
            m_waitingBytes -= bytes;
        }
        m_changed.notify_all();
    }
}
