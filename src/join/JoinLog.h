#pragma once

#include <QLoggingCategory>

// What this part of the program did, for whoever asks: QT_LOGGING_RULES="chainwave.join.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcJoin)
