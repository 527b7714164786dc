/*
 * Starts a worker thread on the first tick, then polls an atomic flag for its outcome, and joins
 * the thread on destruction because the worker writes into m_results.
 */
#include "UpdateCheck.h"

UpdateCheck::UpdateCheck(UpdateCheckSetup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
{}

UpdateCheck::~UpdateCheck()
{
    if (!m_checker)
        return;
    // Ends the worker's waits for the network at once; its results are not read any more.
    m_checker->quit();
    m_checker->wait();
    delete m_checker;
}

bool UpdateCheck::tick()
{
    // A separate flag, since m_checker turns null once the finished worker is deleted and would
    // start a second one.
    if (!m_workerStarted) {
        m_workerStarted = true;
        m_checker = new UpdateCheckWorker(m_setup, m_results);
        connect(m_checker, &QThread::finished, m_checker, &QObject::deleteLater);
        m_checker->start();
        return false;
    }
    return m_results.finished.load(std::memory_order_acquire);
}

void UpdateCheck::storeShowUpdate(bool on)
{
    if (!m_results.finished.load(std::memory_order_acquire) || !m_results.store)
        return;
    m_results.store->writeInteger(UpdateStoreKeys::kShowUpdate, on ? 1 : 0);
}
