#pragma once

#include "FfmpegCommand.h"
#include "ScriptJoin.h"

#include <QString>
#include <QStringList>

class ConsolePrompts;

// The command line's paired form without a display: the join runs with no window, no list and no widget; its
// status texts and any error go to standard error, and nothing waits for a click. Answers the program's exit
// status: 0 after a successful join, non-zero after "File not found!" or "Error".
int runHeadlessJoin(const QString& input, const QString& output, const JoinOptions& options,
                    const QString& programFolder, const QString& workFolder, ConsolePrompts& console);

// The form for scripts (ScriptJoin), with or without a display. Answers the program's exit status.
int runScriptJoin(const CommandLine& line, const ScriptJoin::Setup& setup);
