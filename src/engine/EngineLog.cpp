#include "EngineLog.h"

// Debug messages are off unless asked for.
Q_LOGGING_CATEGORY(lcEngine, "chainwave.engine", QtInfoMsg)
