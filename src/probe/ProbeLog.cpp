#include "ProbeLog.h"

// Debug messages are off unless asked for.
Q_LOGGING_CATEGORY(lcProbe, "chainwave.probe", QtInfoMsg)
