#pragma once

class AppContext;
class ConsolePrompts;

// The command line's paired form without a display: the join runs with no window at all, its status texts
// and any error go to standard error, and nothing waits for a click. Answers the program's exit status: 0
// after a successful join, non-zero after "File not found!" or "Error".
int RunHeadlessJoin(AppContext& context, ConsolePrompts& console);
