#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <sys/types.h>

// Starting programs for the re-encoding join: fork and exec, never a shell, with the standard streams
// given and every other descriptor closed. The child gets SIGKILL when the thread that started it ends,
// so a join's children cannot outlive it: start them from the thread that runs the join to its end.
namespace ChildProcess {

// A pipe whose both ends are closed on exec; the parent's end can be made non-blocking.
struct Pipe
{
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// Makes a pipe of about `capacity` bytes (as far as the system allows). False with `error` set on failure.
bool makePipe(Pipe* pipe, int capacity, QString* error);

// Starts `program` with `arguments`, its standard input, output and error on the given descriptors (-1:
// /dev/null). Returns the process id, or -1 with `error` set when it could not be started.
pid_t start(const QByteArray& program, const QList<QByteArray>& arguments, int stdinFd, int stdoutFd,
            int stderrFd, QString* error);

// Kills the process (SIGKILL) and waits for it.
void killAndReap(pid_t pid);

} // namespace ChildProcess
