#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a frameless window by the mouse: a press of any button but the right one starts a drag, each move
// shifts the window by what the pointer travelled, a release ends it.
class WindowDragger final
{
public:
    explicit WindowDragger(QWidget& window)
        : m_window(window)
    {}

    void press(const QMouseEvent& event);
    void move(const QMouseEvent& event);
    void release() { m_dragging = false; }

private:
    QWidget& m_window;
    bool m_dragging = false;
    QPoint m_dragFrom; // the pointer's last global position
};
