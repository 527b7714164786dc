/*
 * Drags by adding up pointer steps in global coordinates, which the window's own movement does not
 * disturb.
 */
#include "WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDragger::press(const QMouseEvent& event)
{
    if (event.button() == Qt::RightButton)
        return;
    m_dragging = true;
    m_dragFrom = event.globalPosition().toPoint();
}

void WindowDragger::move(const QMouseEvent& event)
{
    if (!m_dragging)
        return;
    const QPoint at = event.globalPosition().toPoint();
    m_window.move(m_window.pos() + at - m_dragFrom);
    // Without this, the next move would add the earlier travel again.
    m_dragFrom = at;
}
