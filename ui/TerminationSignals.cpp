/*
 * Carries SIGTERM and SIGINT into the Qt event loop on Unix: the handler writes one byte to a
 * process-wide socket pair, and a notifier on the other end reads it and emits terminate.
 * Elsewhere construction installs nothing.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velkor {

#ifdef Q_OS_UNIX
namespace {

int g_pair[2] = { -1, -1 };

extern "C" void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pair[0], &byte, 1); // async-signal-safe
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pair) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_pair[1], &byte, 1);
        emit terminate();
    });
    // Installed last, when the pair and the notifier are ready; if no pair could be made, the
    // signals keep their previous action.
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The default action comes back first, so that no handler writes to a descriptor closed below.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : g_pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
#else
TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
}
TerminationSignals::~TerminationSignals() = default;
#endif

} // namespace velkor
