#pragma once

#include "PcmFormat.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The MD5 of a stream of samples as FLAC sums them (a 24-bit sample as its three bytes), worked out on a
// thread of its own so that the thread passing the samples on only hands them over. What waits for that
// thread is bounded: add() waits while kMaxWaitingBytes wait, a few milliseconds of its work.
class SampleDigest final
{
public:
    static constexpr qsizetype kMaxWaitingBytes = qsizetype(8) << 20;

    explicit SampleDigest(SampleKind kind);
    // Stops the thread, dropping what still waits.
    ~SampleDigest();
    SampleDigest(const SampleDigest&) = delete;
    SampleDigest& operator=(const SampleDigest&) = delete;

    // Adds samples, whole samples as the encoders get them. They are shared, not copied: the caller leaves
    // `samples` as they are (writing to a QByteArray that is shared copies it first).
    void add(const QByteArray& samples);
    // The 16 bytes of the MD5 of everything added, once it has all been summed.
    QByteArray result();

private:
    void run();

    const SampleKind m_kind;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_waiting;
    qsizetype m_waitingBytes = 0;
    bool m_finished = false; // nothing more comes
    bool m_summed = false;   // m_result holds the sum of everything
    bool m_stopped = false;
    QByteArray m_result;
    std::thread m_thread;
};
