#include "OnlineLog.h"

// Debug messages are off unless asked for.
Q_LOGGING_CATEGORY(lcOnline, "chainwave.online", QtInfoMsg)
