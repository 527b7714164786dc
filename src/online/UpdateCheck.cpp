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
    if (!m_CheckerStarted) {
        m_CheckerStarted = true;
        m_checker = new TChecker(m_setup, m_results);
        connect(m_checker, &QThread::finished, m_checker, &QObject::deleteLater);
        m_checker->start();
        return false;
    }
    return m_results.CheckFinished.load(std::memory_order_acquire);
}

void UpdateCheck::storeShowUpdate(bool on)
{
    if (!m_results.CheckFinished.load(std::memory_order_acquire) || !m_results.store)
        return;
    m_results.store->writeInteger(QStringLiteral("ShowUpdate"), on ? 1 : 0);
}
