/*
 * Passes each source's gain from whoever measures it to whoever waits for it. Both post() and
 * fail() go through settle(), which fills a slot once and wakes the waiters. One mutex guards the
 * slots, the settled prefix, the first failure and the waiter count.
 */
#include "GainBoard.h"

#include "Translation.h"

#include <algorithm>
#include <utility>

namespace {

CHAINWAVE_DECLARE_TR_FUNCTIONS(GainBoard)

} // namespace

GainBoard::GainBoard(int sources, Rule rule)
    : m_rule(std::move(rule))
    , m_entries(std::size_t(std::max(0, sources)))
    , m_firstFailed(m_entries.size())
{}

void GainBoard::post(int source, const Loudness& loudness)
{
    // The rule runs before settle() takes the lock; without a rule the gain is 1.
    settle(source, Entry{loudness, m_rule ? m_rule(loudness) : 1.0, {}});
}

void GainBoard::fail(int source, const QString& error)
{
    settle(source, Entry{{}, 1.0, error});
}

void GainBoard::settle(int source, Entry entry)
{
    {
        const std::lock_guard lock(m_lock);
        const auto at = std::size_t(source);
        // The first result for a source stands; later ones and unknown indexes are dropped.
        if (source < 0 || at >= m_entries.size() || m_entries[at])
            return;
        if (!entry.error.isEmpty())
            m_firstFailed = std::min(m_firstFailed, at);
        m_entries[at] = std::move(entry);
        // With 0 and 2 settled the prefix is 1; settling 1 moves it to 3.
        while (m_settledPrefix < m_entries.size() && m_entries[m_settledPrefix])
            ++m_settledPrefix;
    }
    m_settled.notify_all();
}

std::optional<GainBoard::Entry> GainBoard::waitFor(int source, std::stop_token stop)
{
    std::unique_lock lock(m_lock);
    const auto at = std::size_t(source);
    if (source < 0 || at >= m_entries.size())
        return Entry{{}, 1.0, tr("its loudness was not measured")};
    ++m_waiting;
    // Returns the predicate's value, so a settled entry is delivered even if a stop was requested
    // too.
    const bool settled = m_settled.wait(lock, stop, [&] { return m_entries[at].has_value(); });
    --m_waiting;
    if (!settled)
        return std::nullopt;
    return m_entries[at];
}

bool GainBoard::isWaiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting > 0;
}

std::optional<GainBoard::Failure> GainBoard::failure() const
{
    const std::lock_guard lock(m_lock);
    // Without failures, m_firstFailed is the count, which the prefix cannot exceed.
    if (m_firstFailed >= m_settledPrefix)
        return std::nullopt;
    return Failure{int(m_firstFailed), m_entries[m_firstFailed]->error};
}

QList<Loudness> GainBoard::loudness() const
{
    const std::lock_guard lock(m_lock);
    QList<Loudness> result;
    result.reserve(qsizetype(m_entries.size()));
    for (const std::optional<Entry>& entry : m_entries)
        result.append(entry ? entry->loudness : Loudness());
    return result;
}
