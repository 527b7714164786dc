#pragma once

#include "PcmSink.h"
#include "UniqueFd.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// Decoded PCM on its way from the decoding thread to the thread that writes it to the encoder: a fixed
// number of chunks of a fixed size, so what is held stays bounded. A chunk holds samples of one source, in
// list order; the last chunk of a source says so (it may be empty). The decoding side fills chunks in place
// (PcmSink) and waits while all are taken; the writing side polls `readyFd()`, an eventfd that is signalled
// whenever a chunk, a failure or the end comes in.
class PcmChunkQueue final : public PcmSink
{
public:
    struct Chunk
    {
        std::vector<char> data;
        qsizetype size = 0; // bytes filled
        int source = -1;
        bool sourceEnds = false;
    };

    PcmChunkQueue(int chunkCount, qsizetype chunkBytes, int frameBytes);
    ~PcmChunkQueue() override;
    PcmChunkQueue(const PcmChunkQueue&) = delete;
    PcmChunkQueue& operator=(const PcmChunkQueue&) = delete;

    bool isValid() const { return m_readyFd.isOpen(); }
    int readyFd() const { return m_readyFd.get(); }

    // The decoding side. Samples that follow belong to `source`.
    void beginSource(int source);
    char* reserve(int* frames) override;
    void commit(int frames) override;
    // Hands over what is left of the current source, marked as its end. False once stopped.
    bool endSource();
    // Ends the queue: every source has been handed over.
    void finish();
    // Ends the queue with a failure, in words.
    void fail(const QString& message);

    // The writing side. The next chunk in order, or null when none is ready; give it back when written.
    Chunk* take();
    void giveBack(Chunk* chunk);
    bool isFinished() const;
    std::optional<QString> failure() const;
    // Clears the eventfd's count; call once it is readable, before take().
    void acknowledge();

    // Makes a waiting or later reserve() return null: the decoding side stops.
    void stop();

private:
    bool acquire(std::unique_lock<std::mutex>& lock);
    void hand(std::unique_lock<std::mutex>& lock);
    void signal();

    const int m_frameBytes;
    UniqueFd m_readyFd;
    std::vector<Chunk> m_chunks;

    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<Chunk*> m_free;
    std::deque<Chunk*> m_ready;
    Chunk* m_filling = nullptr; // owned by the decoding side
    int m_source = -1;
    bool m_stopped = false;
    bool m_finished = false;
    std::optional<QString> m_failure;
};
