#pragma once

#include <QtGlobal>

// The hidden picture's slide moves the content panel this far on every tick of the slide timer.
constexpr int kSlideStepPx = 5;

// The slide timer's interval in milliseconds: the system DPI x 5 / the window's DPI, rounded to the nearest
// (halves to even), at least 1 ms.
int slideIntervalMs(qreal systemDpi, qreal windowDpi);
