/*
 * Opens a menu below its button, but ignores a request for the same pair just after the menu
 * closed, so the click that closed it does not reopen it.
 */
#include "PopupMemory.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QMenu>
#include <utility>

PopupMemory::PopupMemory(TickCount tickCount)
    : m_tickCount(std::move(tickCount))
{
    if (!m_tickCount)
        m_tickCount = [] { return quint32(QDeadlineTimer::current().deadline()); };
}

void PopupMemory::popupBelow(QAbstractButton* button, QMenu* menu)
{
    // Unsigned subtraction survives the counter's wrap: closed at 4294967290 and asked at 10 gives
    // 16.
    if (button == m_button && menu == m_menu && quint32(m_tickCount() - m_closedAt) < kReopenDelayMs) {
        m_button = nullptr;
        m_menu = nullptr;
        return;
    }
    // exec returns only when the menu has closed, so the next line records the closing time.
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    m_closedAt = m_tickCount();
    m_button = button;
    m_menu = menu;
}
