#pragma once

#include <QPointer>
#include <QtGlobal>
#include <functional>

class QAbstractButton;
class QMenu;

// Opens a button's menu below the button, remembering the last popup so that a click on the button that
// closes its open menu does not open it again at once.
class PopupMemory final
{
public:
    // Milliseconds of a monotonic clock; wraps around like a 32-bit tick count.
    using TickCount = std::function<quint32()>;
    static constexpr quint32 kReopenDelayMs = 100;

    explicit PopupMemory(TickCount tickCount = {});

    // Shows `menu` with its top-left corner at the button's bottom-left corner and returns when it closes;
    // does nothing (and forgets the last popup) when the same menu of the same button closed less than
    // kReopenDelayMs ago.
    void popupBelow(QAbstractButton* button, QMenu* menu);

private:
    TickCount m_tickCount;
    quint32 m_closedAt = 0;
    QPointer<QAbstractButton> m_button;
    QPointer<QMenu> m_menu;
};
