/*
 * Turns requests posted through atomic flags into Qt signals on the mailbox's side. A Post method
 * sets its flag and calls Wake, which signals a pipe on Unix or an event on Windows; the notifier
 * then runs Deliver, which takes the flags and emits. Requests of one kind posted before a
 * delivery merge into one signal, so receivers should read the current state and not count
 * signals.
 */
#include "OwnerMailbox.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QWinEventNotifier>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace velkor {

OwnerMailbox::OwnerMailbox(QObject* parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::pipe(pipe_) == 0) {
        // Non-blocking, so that the read loop in Deliver ends on an empty pipe and a write never
        // stalls the poster. Close-on-exec keeps both ends out of programs started from this one.
        for (int fd : pipe_) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &OwnerMailbox::Deliver);
    }
#elif defined(Q_OS_WIN)
    // A manual-reset event, so it stays set until Deliver resets it.
    event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event_ != nullptr) {
        auto* notifier = new QWinEventNotifier(event_, this);
        connect(notifier, &QWinEventNotifier::activated, this, &OwnerMailbox::Deliver);
        eventNotifier_ = notifier;
    }
#endif
    if (notifier_ == nullptr && eventNotifier_ == nullptr) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            if (woken_.load(std::memory_order_acquire))
                Deliver();
        });
        poll->start(10);
    }
}

OwnerMailbox::~OwnerMailbox()
{
    // The notifiers go before the handles they watch are closed; left to QObject's child cleanup,
    // they would outlive them.
    delete notifier_;
    delete eventNotifier_;
#ifdef Q_OS_WIN
    if (event_ != nullptr)
        ::CloseHandle(event_);
#endif
#ifdef Q_OS_UNIX
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
#endif
}

void OwnerMailbox::PostReset() noexcept
{
    // The flag is set before Wake, so the delivery this wakes finds it.
    reset_.store(true, std::memory_order_release);
    Wake();
}

void OwnerMailbox::PostField(int control) noexcept
{
    // Controls outside the bit set fall back to a change of the whole editor. Inside it, offset 70
    // becomes word 1, bit 6, and Deliver turns that back into kFirstControl + 64 + 6.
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
#ifdef Q_OS_WIN
    if (event_ != nullptr)
        ::SetEvent(event_);
#endif
    // With neither, the constructor's timer finds the flags.
}

void OwnerMailbox::Deliver()
{
#ifdef Q_OS_WIN
    // Reset before woken_ is cleared: a request after the clear sets the event again.
    if (event_ != nullptr)
        ::ResetEvent(event_);
#endif
    // Cleared before the flags are taken: a request that comes in meanwhile wakes again.
    woken_.store(false, std::memory_order_release);
#ifdef Q_OS_UNIX
    char bytes[64];
    while (pipe_[0] >= 0 && ::read(pipe_[0], bytes, sizeof bytes) > 0) { }
#endif
    // The order is fixed: the whole editor, single fields by rising control number, devices, and
    // the reset last. Each exchange takes and clears its flag in one step.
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
