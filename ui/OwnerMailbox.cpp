#include "OwnerMailbox.h"

#include <QMetaObject>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velkor {

OwnerMailbox::OwnerMailbox(QObject* parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::pipe(pipe_) == 0) {
        for (int fd : pipe_) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &OwnerMailbox::Deliver);
    }
#endif
}

OwnerMailbox::~OwnerMailbox()
{
    delete notifier_;
#ifdef Q_OS_UNIX
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
#endif
}

void OwnerMailbox::PostReset() noexcept
{
    reset_.store(true, std::memory_order_release);
    Wake();
}

void OwnerMailbox::PostField(int control) noexcept
{
    const int bit = control - kFirstControl;
    if (bit < 0 || bit >= 64 * kFieldWords) {
        PostEditor();
        return;
    }
    fields_[bit / 64].fetch_or(std::uint64_t{ 1 } << (bit % 64), std::memory_order_release);
    Wake();
}

void OwnerMailbox::PostEditor() noexcept
{
    editor_.store(true, std::memory_order_release);
    Wake();
}

void OwnerMailbox::PostDevices() noexcept
{
    devices_.store(true, std::memory_order_release);
    Wake();
}

void OwnerMailbox::Wake() noexcept
{
    if (woken_.exchange(true, std::memory_order_acq_rel))
        return; // a wake-up is already on its way
    if (notifier_ != nullptr) {
#ifdef Q_OS_UNIX
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(pipe_[1], &byte, 1);
#endif
        return;
    }
    // No pipe on this platform: a queued call (which allocates) is the way over.
    try {
        QMetaObject::invokeMethod(this, &OwnerMailbox::Deliver, Qt::QueuedConnection);
    } catch (...) {
        woken_.store(false);
    }
}

void OwnerMailbox::Deliver()
{
    // Cleared before the flags are taken: a request that comes in meanwhile wakes again.
    woken_.store(false, std::memory_order_release);
#ifdef Q_OS_UNIX
    char bytes[64];
    while (pipe_[0] >= 0 && ::read(pipe_[0], bytes, sizeof bytes) > 0) { }
#endif
    if (editor_.exchange(false, std::memory_order_acq_rel))
        emit editorChanged();
    for (int word = 0; word < kFieldWords; ++word) {
        std::uint64_t bits = fields_[word].exchange(0, std::memory_order_acq_rel);
        for (int bit = 0; bits != 0; ++bit, bits >>= 1)
            if ((bits & 1u) != 0)
                emit fieldChanged(kFirstControl + word * 64 + bit);
    }
    if (devices_.exchange(false, std::memory_order_acq_rel))
        emit devicesChanged();
    if (reset_.exchange(false, std::memory_order_acq_rel))
        emit resetRequested();
}

} // namespace velkor
