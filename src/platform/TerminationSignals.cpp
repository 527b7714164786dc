/*
 * Carries signals from the handler to the event loop through a pipe: onSignal() writes the number
 * as one byte, the notifier wakes readPipe(), and that emits received(). The handler finds the
 * pipe through a global, which is why only one object may live at a time.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// The write end of the pipe, for the handler; a handler may only touch such plain values.
volatile sig_atomic_t g_writeEnd = -1;

void onSignal(int signal)
{
    const int fd = g_writeEnd;
    if (fd < 0)
        return;
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = ::write(fd, &number, 1); // a full pipe drops the byte; one is enough
    static_cast<void>(written);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Set before the handlers are installed, so that the first signal already finds the pipe.
    g_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Default handling returns before the pipe closes, so that a later signal does not write to a
    // closed descriptor.
    struct sigaction action
    {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    g_writeEnd = -1;
    for (const int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TerminationSignals::readPipe()
{
    unsigned char number = 0;
    // Empties the pipe: the read end does not block, so read() fails once no byte is left.
    while (::read(m_pipe[0], &number, 1) == 1)
        emit received(number);
}
