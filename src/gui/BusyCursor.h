#pragma once

#include <QGuiApplication>

// The busy-in-background cursor (arrow with hourglass) over the whole program. Calls nest: each `true` is
// undone by one `false`.
namespace BusyCursor {

inline void set(bool busy)
{
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace BusyCursor
