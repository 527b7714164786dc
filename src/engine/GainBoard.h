#pragma once

#include "LoudnessMeter.h"

#include <QList>
#include <QString>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

// The gains of a levelled join whose sources are measured while it encodes: one place per source, filled by
// the measuring (LoudnessScan) as soon as that source's loudness is known, and read by the engine's
// decoding, which waits before it relays a source until its gain is there. The gain comes from the measured
// loudness alone, by the rule the board is made with. Shared (std::shared_ptr) by the measuring, the engine
// and whoever started them, since a thread left to end on its own may still hold it; every call is safe
// from any thread.
class GainBoard final
{
public:
    // The factor a source's samples are multiplied by, from its loudness; exactly 1 leaves them untouched.
    using Rule = std::function<double(const Loudness&)>;

    struct Entry
    {
        Loudness loudness;
        double gain = 1.0;
        QString error; // why the source could not be measured, without its name; empty when it was
    };

    struct Failure
    {
        int source = -1;
        QString error;
    };

    GainBoard(int sources, Rule rule);
    GainBoard(const GainBoard&) = delete;
    GainBoard& operator=(const GainBoard&) = delete;

    int size() const { return int(m_entries.size()); }

    // The measuring's side: source `source` was measured, or could not be.
    void post(int source, const Loudness& loudness);
    void fail(int source, const QString& error);

    // The engine's side: waits until `source` is measured or has failed, and tells what came of it; nothing
    // when `stop` is asked for first.
    std::optional<Entry> waitFor(int source, std::stop_token stop);

    // Whether the engine waits for a measurement now.
    bool isWaiting() const;
    // The first source that could not be measured, once every source before it is measured.
    std::optional<Failure> failure() const;
    // What was measured of each source, in order; Loudness() where nothing is (yet).
    QList<Loudness> loudness() const;

private:
    void settle(int source, Entry entry);

    const Rule m_rule;
    mutable std::mutex m_lock;
    std::condition_variable_any m_settled;
    std::vector<std::optional<Entry>> m_entries;
    std::size_t m_settledPrefix = 0; // the sources before it are all settled
    std::size_t m_firstFailed;       // the first source that failed, or the count
    int m_waiting = 0;
};
