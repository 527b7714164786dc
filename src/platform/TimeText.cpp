/*
 * Formats seconds as clock-like text.
 */
#include "TimeText.h"

#include <cmath>

namespace TimeText {

QString format(double seconds)
{
    // Rounding comes before the split, so 59.6 gives "1:00", not "0:60"; negative values and NaN
    // give "0:00".
    const qint64 total = seconds > 0 ? qint64(std::llround(seconds)) : 0;
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace TimeText
