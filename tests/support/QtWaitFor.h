#pragma once

// WaitFor (WaitFor.h) on a thread with a Qt event loop: the thread's events (timers,
// queued calls, deferred deletes) are handled between the looks, so that what the wait is
// for can come about on the waiting thread itself.

#include "WaitFor.h"

#include <QCoreApplication>
#include <QEvent>

namespace velkor::test {

template <class Pred> [[nodiscard]] bool WaitForEvents(Pred&& pred, std::chrono::milliseconds timeout)
{
    return WaitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pred();
        },
        timeout);
}

} // namespace velkor::test
