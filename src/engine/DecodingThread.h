#pragma once

#include "PcmFormat.h"
#include "SourceDecoder.h"

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

class GainBoard;
struct LibAv;
class PcmChunkQueue;

// The thread that decodes a join's sources one after another, in list order, into a PcmChunkQueue. It runs
// ahead of the writing to the encoder by as much as the queue holds, so the next source is opened and
// decoding while the encoder works through the last one. A source that fails ends it: the queue gets the
// failure, naming the file. Damage in a source that otherwise decodes is left out and told (damage()). A
// source whose gain is still being measured (GainBoard) is waited for before it is opened; a stop ends the
// wait.
class DecodingThread final
{
public:
    struct Source
    {
        QString path;
        QString name;              // how messages name the file
        qint64 expectedFrames = 0; // from the duration read beforehand; 0 when unknown or empty
        double gain = 1.0;         // what its samples are multiplied by; exactly 1 leaves them untouched
        // A source measured while the join runs takes its gain from the board instead, at `gainIndex`:
        // the decoding waits for it before the source's first sample, and a failed measurement ends it.
        std::shared_ptr<GainBoard> gainBoard = nullptr;
        int gainIndex = -1;
    };

    DecodingThread(const LibAv& av, const PcmFormat& output, QList<Source> sources, PcmChunkQueue& queue);
    // Stops and waits for the thread.
    ~DecodingThread();
    DecodingThread(const DecodingThread&) = delete;
    DecodingThread& operator=(const DecodingThread&) = delete;

    // What a source's decoding left out.
    struct SourceDamage
    {
        int source = 0; // its place in the list
        SourceDecoder::Damage damage;
    };

    void start();
    // Ends the decoding as soon as it can and waits for the thread: a file being opened or read is left
    // at once.
    void stop();

    // The damaged sources decoded so far, in list order.
    QList<SourceDamage> damage() const;

private:
    void run();
    // The gain of `source`, waited for when it comes from a board; nothing when the decoding ends instead.
    std::optional<double> gainOf(const Source& source);

    const LibAv& m_av;
    PcmFormat m_output;
    QList<Source> m_sources;
    PcmChunkQueue& m_queue;
    std::atomic<bool> m_stop{false};
    std::stop_source m_stopRequest; // the same stop, for the wait on a board
    mutable std::mutex m_damageLock;
    QList<SourceDamage> m_damage;
    std::thread m_thread;
};
