#pragma once

#include <QLoggingCategory>

// What this part of the program did, for whoever asks: QT_LOGGING_RULES="chainwave.online.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcOnline)
