#pragma once

#include <QString>

namespace TimeText {

// A length of time as people read it: "4:05" under an hour, "1:02:33" from an hour on (whole seconds,
// rounded).
QString format(double seconds);

} // namespace TimeText
