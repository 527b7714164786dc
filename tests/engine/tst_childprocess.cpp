#include "ChildProcess.h"
#include "ChildProcesses.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// True when this process has no child at all, running or waiting to be reaped.
bool hasNoChildren()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Waits, bounded, for the child to end; its wait status, or -1 when it did not end in time.
int waitFor(pid_t pid, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return status;
        if (got < 0 && errno != EINTR)
            return -1;
        QTest::qWait(10);
    }
    return -1;
}

// The descriptors a process has open.
QList<int> openFds(pid_t pid)
{
    QList<int> fds;
    const QStringList entries =
        QDir(QStringLiteral("/proc/%1/fd").arg(pid))
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (ok)
            fds.append(fd);
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

// The state of a process, as the kernel tells: 'R' running, 'S' sleeping, ...
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray text = stat.readAll();
    const qsizetype after = text.lastIndexOf(')');
    return after >= 0 && after + 2 < text.size() ? text[after + 2] : '?';
}

// What a descriptor of a process refers to ("/dev/null", "pipe:[1234]").
QByteArray fdTarget(pid_t pid, int fd)
{
    char target[256];
    const QByteArray link =
        QByteArrayLiteral("/proc/") + QByteArray::number(pid) + "/fd/" + QByteArray::number(fd);
    const ssize_t size = readlink(link.constData(), target, sizeof target);
    return size > 0 ? QByteArray(target, size) : QByteArray();
}

// Reads until end of file (bounded), the way the relay reads a child's output.
QByteArray readToEnd(int fd, int timeoutMs = 30000)
{
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready <= 0)
            return data + "<timed out>";
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return data;
        if (got < 0)
            return errno == EINTR ? data : data + "<read failed>";
        data.append(buffer, got);
    }
}

QList<QByteArray> shell(const char* script)
{
    return {QByteArrayLiteral("-c"), QByteArray(script)};
}

// A plain pipe, as a library might leave one open: neither end is closed on exec.
struct InheritablePipe
{
    int fds[2] = {-1, -1};
    InheritablePipe()
    {
        if (pipe(fds) != 0)
            qFatal("cannot make a pipe");
    }
    ~InheritablePipe()
    {
        for (int fd : fds) {
            if (fd >= 0)
                close(fd);
        }
    }
    InheritablePipe(const InheritablePipe&) = delete;
    InheritablePipe& operator=(const InheritablePipe&) = delete;
    void closeEnd(int end)
    {
        close(fds[end]);
        fds[end] = -1;
    }
};

} // namespace

class TestChildProcess final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void programThatCannotStart_data();
    void programThatCannotStart();
    void exitStatusComesBack_data();
    void exitStatusComesBack();
    void standardStreamsAreTheGivenOnes();
    void noOtherDescriptorIsInherited();
    void killAndReapEndsAChild();
    void childDiesWithTheThreadThatStartedIt();

private:
    QTemporaryDir m_dir;
};

void TestChildProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(hasNoChildren());
}

void TestChildProcess::cleanup()
{
    // Every test reaps what it started; what a failed one left is ended here, so that it stays alone.
    const QList<pid_t> left = childProcesses();
    for (pid_t pid : left)
        ChildProcess::killAndReap(pid);
    QVERIFY2(left.isEmpty(), "a child was left running or unreaped");
    QVERIFY(hasNoChildren());
}

void TestChildProcess::programThatCannotStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // the system's words for why
    QTest::newRow("no such file") << QStringLiteral("missing") << QStringLiteral("No such file or directory");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("Permission denied");
    QTest::newRow("not executable") << QStringLiteral("plain") << QStringLiteral("Permission denied");
    QTest::newRow("its interpreter is missing")
        << QStringLiteral("interpreter") << QStringLiteral("No such file or directory");
}

void TestChildProcess::programThatCannotStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString program = m_dir.filePath(QStringLiteral("programs/") + kind);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(program));
    } else if (kind == QLatin1String("plain")) {
        TestFiles::writeAll(program, "#!/bin/sh\nexit 0\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
    } else if (kind == QLatin1String("interpreter")) {
        TestFiles::writeAll(program, "#!/no/such/interpreter\nexit 0\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString error;
    const pid_t pid = ChildProcess::start(QFile::encodeName(program), {}, -1, -1, -1, &error);
    QCOMPARE(pid, pid_t(-1));
    QVERIFY2(error.contains(program), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The child that could not exec is gone, not left to be reaped.
    QVERIFY(hasNoChildren());
}

void TestChildProcess::exitStatusComesBack_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("here"); // what this thread does with a signal meanwhile
    QTest::addColumn<int>("exitCode"); // -1: ended by a signal
    QTest::addColumn<int>("signal");
    QTest::newRow("exit 0") << QByteArray("exit 0") << QString() << 0 << 0;
    QTest::newRow("exit 3") << QByteArray("exit 3") << QString() << 3 << 0;
    QTest::newRow("exit 255") << QByteArray("exit 255") << QString() << 255 << 0;
    QTest::newRow("terminated") << QByteArray("kill -TERM $$; exit 0") << QString() << -1 << int(SIGTERM);
    // The child starts with no signal blocked and with the broken-pipe signal's default, whatever the
    // starting thread does (the relay blocks SIGPIPE).
    QTest::newRow("terminated though blocked here")
        << QByteArray("kill -TERM $$; exit 0") << QStringLiteral("block SIGTERM") << -1 << int(SIGTERM);
    QTest::newRow("broken pipe though ignored here")
        << QByteArray("kill -PIPE $$; exit 0") << QStringLiteral("ignore SIGPIPE") << -1 << int(SIGPIPE);
    QTest::newRow("broken pipe though blocked here")
        << QByteArray("kill -PIPE $$; exit 0") << QStringLiteral("block SIGPIPE") << -1 << int(SIGPIPE);
}

void TestChildProcess::exitStatusComesBack()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, here);
    QFETCH(int, exitCode);
    QFETCH(int, signal);

    sigset_t blocked;
    sigemptyset(&blocked);
    if (here == QLatin1String("block SIGTERM"))
        sigaddset(&blocked, SIGTERM);
    if (here == QLatin1String("block SIGPIPE"))
        sigaddset(&blocked, SIGPIPE);
    sigset_t previousMask;
    QCOMPARE(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    const bool ignoring = here == QLatin1String("ignore SIGPIPE");
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction = {};
    if (ignoring)
        QCOMPARE(sigaction(SIGPIPE, &ignore, &previousAction), 0);

    QString error;
    const pid_t pid = ChildProcess::start("/bin/sh", shell(script.constData()), -1, -1, -1, &error);

    if (ignoring)
        sigaction(SIGPIPE, &previousAction, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    QVERIFY2(pid > 0, qPrintable(error));
    QVERIFY(error.isEmpty());
    const int status = waitFor(pid);
    QVERIFY2(status >= 0, "the child did not end");
    if (exitCode >= 0) {
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), exitCode);
    } else {
        QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit code %1").arg(WEXITSTATUS(status))));
        QCOMPARE(WTERMSIG(status), signal);
    }
}

void TestChildProcess::standardStreamsAreTheGivenOnes()
{
    InheritablePipe input;
    InheritablePipe output;
    InheritablePipe errors;
    QString error;
    const pid_t pid = ChildProcess::start(
        "/bin/sh", shell("read line; echo \"got $line\"; echo \"oops\" >&2; cat; echo done"), input.fds[0],
        output.fds[1], errors.fds[1], &error);
    QVERIFY2(pid > 0, qPrintable(error));
    // The child holds its own copies; ours go, so that the pipes end when it does.
    input.closeEnd(0);
    output.closeEnd(1);
    errors.closeEnd(1);
    QCOMPARE(write(input.fds[1], "hello\nrest\n", 11), ssize_t(11));
    input.closeEnd(1);
    QCOMPARE(readToEnd(output.fds[0]), QByteArray("got hello\nrest\ndone\n"));
    QCOMPARE(readToEnd(errors.fds[0]), QByteArray("oops\n"));
    const int status = waitFor(pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Streams not given are /dev/null: the input ends at once (a child reading the test's own input would
    // wait for it), and writing succeeds.
    const pid_t quiet =
        ChildProcess::start("/bin/sh", shell("cat; echo nowhere; echo nowhere >&2"), -1, -1, -1, &error);
    QVERIFY2(quiet > 0, qPrintable(error));
    const int quietStatus = waitFor(quiet);
    QVERIFY(WIFEXITED(quietStatus) && WEXITSTATUS(quietStatus) == 0);
}

void TestChildProcess::noOtherDescriptorIsInherited()
{
    // Descriptors this process holds open without close-on-exec, one of them well above the usual range.
    InheritablePipe stray;
    const int high = fcntl(stray.fds[1], F_DUPFD, 200);
    QVERIFY(high >= 200);
    const int file = open(QFile::encodeName(m_dir.filePath(QStringLiteral("open.txt"))).constData(),
                          O_CREAT | O_WRONLY, 0600);
    QVERIFY(file >= 0);
    InheritablePipe output;

    QString error;
    const pid_t pid =
        ChildProcess::start("/bin/sleep", {QByteArrayLiteral("30")}, -1, output.fds[1], -1, &error);
    QVERIFY2(pid > 0, qPrintable(error));
    // start() returns once exec has succeeded, but the program's loader and start-up still open and close
    // files for a moment: what it holds is looked at once it sleeps.
    QTRY_COMPARE_WITH_TIMEOUT(processState(pid), 'S', 10000);
    QCOMPARE(openFds(pid), (QList<int>{0, 1, 2}));
    QCOMPARE(fdTarget(pid, 0), QByteArray("/dev/null"));
    QCOMPARE(fdTarget(pid, 2), QByteArray("/dev/null"));
    QCOMPARE(fdTarget(pid, 1), fdTarget(getpid(), output.fds[1]));

    // So the stray pipe ends as soon as this process lets go of its write ends.
    stray.closeEnd(1);
    close(high);
    pollfd entry{stray.fds[0], POLLIN, 0};
    QCOMPARE(poll(&entry, 1, 0), 1);
    QVERIFY(entry.revents & POLLHUP);
    close(file);

    ChildProcess::killAndReap(pid);
}

void TestChildProcess::killAndReapEndsAChild()
{
    QString error;
    const pid_t pid = ChildProcess::start("/bin/sleep", {QByteArrayLiteral("30")}, -1, -1, -1, &error);
    QVERIFY2(pid > 0, qPrintable(error));
    ChildProcess::killAndReap(pid);
    // Neither running nor left as a zombie.
    QCOMPARE(kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
    ChildProcess::killAndReap(-1); // nothing to do
}

void TestChildProcess::childDiesWithTheThreadThatStartedIt()
{
    pid_t pid = -1;
    QString error;
    std::thread starter(
        [&] { pid = ChildProcess::start("/bin/sleep", {QByteArrayLiteral("30")}, -1, -1, -1, &error); });
    starter.join();
    QVERIFY2(pid > 0, qPrintable(error));
    const int status = waitFor(pid);
    QVERIFY2(status >= 0, "the child outlived the thread that started it");
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
}

QTEST_GUILESS_MAIN(TestChildProcess)
#include "tst_childprocess.moc"
