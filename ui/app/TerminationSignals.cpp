#include "TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velkor {

#ifdef Q_OS_UNIX
namespace {

// Written by the handler, read by the notifier. Never closed: a handler running on another
// thread at the very end could otherwise write into a file that took over the number.
int g_pair[2] = { -1, -1 };
std::atomic<bool> g_toEventLoop{ false };
static_assert(std::atomic<bool>::is_always_lock_free); // safe to read in a signal handler

extern "C" void OnTerminationSignal(int)
{
    if (!g_toEventLoop.load())
        ::_exit(0);
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pair[0], &byte, 1); // async-signal-safe
    errno = savedErrno;
}

} // namespace

void TerminationSignals::Install()
{
    if (g_pair[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pair) == 0) {
        // A flood of signals must never block the handler on a full socket.
        ::fcntl(g_pair[0], F_SETFL, ::fcntl(g_pair[0], F_GETFL) | O_NONBLOCK);
        for (const int fd : g_pair)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    } else {
        g_pair[0] = g_pair[1] = -1; // the handler still ends the process at once
    }
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A closed terminal or a logout ends the program as SIGTERM does, every channel
    // silenced; a start under nohup, which ignores the hang-up, keeps ignoring it.
    struct sigaction hangUp = {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    Install();
    if (g_pair[1] < 0)
        return;
    notifier_ = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_pair[1], &byte, 1);
        emit terminate();
    });
}

TerminationSignals::~TerminationSignals() { EndAtOnce(); }

void TerminationSignals::HandToEventLoop()
{
    // Without the socket pair no signal could reach the loop: keep ending at once.
    if (notifier_ != nullptr)
        g_toEventLoop.store(true);
}

void TerminationSignals::EndAtOnce() { g_toEventLoop.store(false); }
#else
void TerminationSignals::Install() { }
TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::HandToEventLoop() { }
void TerminationSignals::EndAtOnce() { }
#endif

} // namespace velkor
