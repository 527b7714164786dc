#include "JoinLog.h"

// Debug messages are off unless asked for.
Q_LOGGING_CATEGORY(lcJoin, "chainwave.join", QtInfoMsg)
