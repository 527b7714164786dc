#include "SlideTimer.h"

#include <algorithm>
#include <cmath>

int slideIntervalMs(qreal systemDpi, qreal windowDpi)
{
    if (windowDpi <= 0)
        return 1;
    // std::nearbyint rounds halves to even in the default rounding mode.
    return std::max(1, int(std::nearbyint(systemDpi * 5 / windowDpi)));
}
