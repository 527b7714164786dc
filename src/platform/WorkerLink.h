#pragma once

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <mutex>

// How work running on a thread of its own reaches the object that started it, when that object may stop
// waiting for it: work stuck in a library call that nothing interrupts is left to finish on its own, and the
// object goes on (reports a cancel, is destroyed). The object cuts the link, under its lock, before it stops
// waiting; from then on the work's reports go nowhere. Shared (std::shared_ptr) by the object and the work,
// so that whichever ends last frees it.
template<class Target> class WorkerLink final
{
public:
    explicit WorkerLink(Target* target)
        : m_target(target)
    {}
    WorkerLink(const WorkerLink&) = delete;
    WorkerLink& operator=(const WorkerLink&) = delete;

    // Calls `call(target)` while the target is linked, under the lock: the target cannot go meanwhile. Meant
    // for queueing a call to the target's thread, not for work.
    template<class Call> void post(Call&& call)
    {
        const std::lock_guard lock(m_lock);
        if (m_target)
            call(m_target);
    }

    // Queues `call(target)` to the target's thread while the target is linked (Qt drops it if the target goes
    // first): how the work reports. The call checks there whether the report still concerns the target.
    template<class Call> void queue(Call call)
    {
        post([&call](Target* target) {
            QMetaObject::invokeMethod(
                target, [target, call = std::move(call)]() mutable { call(target); }, Qt::QueuedConnection);
        });
    }

    // The work's last step: nothing of the target is touched after it.
    void markEnded()
    {
        const std::lock_guard lock(m_lock);
        m_ended = true;
        m_endedChanged.notify_all();
    }

    // Waits at most `timeout` for the work to end, then cuts the link whatever it does. True when it ended.
    bool cutAfter(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_lock);
        const bool ended = m_endedChanged.wait_for(lock, timeout, [this] { return m_ended; });
        m_target = nullptr;
        return ended;
    }

    void cut() { cutAfter(std::chrono::milliseconds(0)); }

private:
    std::mutex m_lock;
    std::condition_variable m_endedChanged;
    Target* m_target;
    bool m_ended = false;
};
