#include "ChildProcess.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ChildProcess {
namespace {

// The child reports a failed exec through this descriptor; everything above it is closed.
constexpr int kReportFd = 3;

void closeFrom(int lowest, int highest)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(lowest), ~0U, 0U) == 0)
        return;
#endif
    for (int fd = lowest; fd <= highest; ++fd)
        close(fd);
}

int highestFd()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    return 65536;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

bool makePipe(Pipe* pipe, int capacity, QString* error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = systemError(errno);
        return false;
    }
    pipe->readEnd.reset(fds[0]);
    pipe->writeEnd.reset(fds[1]);
    // A larger pipe lets the writer run further ahead of the reader; refusal (a user's pipe quota) is fine.
    if (capacity > 0)
        fcntl(fds[0], F_SETPIPE_SZ, capacity);
    return true;
}

pid_t start(const QByteArray& program, const QList<QByteArray>& arguments, int stdinFd, int stdoutFd,
            int stderrFd, QString* error)
{
    // Everything the child needs is made before fork: other threads may hold the allocator's lock.
    std::vector<char*> argv;
    argv.reserve(std::size_t(arguments.size()) + 2);
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    const int lastFd = highestFd();
    const pid_t parent = getpid();

    Pipe report;
    if (!makePipe(&report, 0, error))
        return -1;
    const int reportEnd = report.writeEnd.get();
    const pid_t pid = fork();
    if (pid < 0) {
        *error = systemError(errno);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127); // the starting thread is already gone
        int fds[4] = {stdinFd, stdoutFd, stderrFd, reportEnd};
        const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
        // Copies above the four targets first, so that no dup2 below overwrites a source still needed.
        for (int& fd : fds)
            fd = fcntl(fd < 0 ? nullFd : fd, F_DUPFD_CLOEXEC, kReportFd + 1);
        for (int target = 0; target < 3; ++target)
            dup2(fds[target], target); // clears close-on-exec on the target
        dup3(fds[3], kReportFd, O_CLOEXEC);
        closeFrom(kReportFd + 1, lastFd);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &standard, nullptr);
        execv(program.constData(), argv.data());
        const int code = errno;
        ssize_t written = write(kReportFd, &code, sizeof code);
        static_cast<void>(written);
        _exit(127);
    }
    report.writeEnd.reset();
    int code = 0;
    ssize_t got;
    do
        got = read(report.readEnd.get(), &code, sizeof code);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        killAndReap(pid);
        *error = QCoreApplication::translate("ChildProcess", "%1 cannot be started: %2")
                     .arg(QString::fromLocal8Bit(program), systemError(code));
        return -1;
    }
    return pid;
}

void killAndReap(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace ChildProcess
