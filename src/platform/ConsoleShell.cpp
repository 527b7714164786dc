/*
 * Rings the terminal's bell, keeping the control character out of redirected output.
 */
#include "ConsoleShell.h"

#include <cstdio>
#include <unistd.h>

void ConsoleShell::beep()
{
    if (::isatty(STDERR_FILENO) == 1) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}
