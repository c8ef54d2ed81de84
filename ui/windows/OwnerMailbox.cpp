#include "OwnerMailbox.h"

#include <ControlIds.h>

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
namespace {

// The editor's fields are the controls whose redraws input asks for: each has a flag.
constexpr bool EveryEditorFieldHasAFlag() noexcept
{
    for (const ctl::LayerRowIds& row : ctl::kLayerRows)
        for (int control : { row.active, row.program, row.bank, row.velocity, row.transpose, row.bendDown,
                 row.bendUp, row.delay })
            if (!OwnerMailbox::HasOwnFlag(control))
                return false;
    return OwnerMailbox::HasOwnFlag(ctl::kName) && OwnerMailbox::HasOwnFlag(ctl::kInstrumentFileName);
}
static_assert(EveryEditorFieldHasAFlag(), "a control number of the editor is outside the mailbox's flags");

} // namespace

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
#elif defined(Q_OS_WIN)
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
    reset_.store(true);
    Wake();
}

void OwnerMailbox::PostField(int control) noexcept
{
    if (!HasOwnFlag(control)) {
        PostEditor();
        return;
    }
    const int bit = control - kFirstControl;
    fields_[bit / 64].fetch_or(std::uint64_t{ 1 } << (bit % 64));
    Wake();
}

void OwnerMailbox::PostControls() noexcept
{
    controls_.store(true);
    Wake();
}

void OwnerMailbox::PostEditor() noexcept
{
    editor_.store(true);
    Wake();
}

void OwnerMailbox::PostDevices() noexcept
{
    devices_.store(true);
    Wake();
}

void OwnerMailbox::PostSetList() noexcept
{
    setList_.store(true);
    Wake();
}

void OwnerMailbox::PostActivity() noexcept
{
    // Called for every message: while the flag is raised (nearly always during traffic) a
    // plain load is all it costs. A raise this load misses by a hair is still shown: the
    // pacer looks once more an interval after it re-armed (see ActivityPacer).
    if (activity_.load(std::memory_order_relaxed))
        return;
    if (activity_.exchange(true))
        return; // raised already: the UI thread looks again before it re-arms
    activityWakes_.fetch_add(1, std::memory_order_relaxed);
    Wake();
}

void OwnerMailbox::RearmActivity() noexcept { activity_.store(false); }

void OwnerMailbox::Wake() noexcept
{
    if (woken_.exchange(true))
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
    // The pipe is emptied before the wake-up flag is cleared: a post in between finds the
    // flag still set and writes nothing, and its request is taken below. Cleared the other
    // way round, a post in between wrote its byte into the pipe about to be emptied and left
    // the flag set with nothing to wake the UI thread, so every later post went unseen.
#ifdef Q_OS_UNIX
    char bytes[64];
    while (pipe_[0] >= 0 && ::read(pipe_[0], bytes, sizeof bytes) > 0) { }
#endif
#ifdef Q_OS_WIN
    if (event_ != nullptr)
        ::ResetEvent(event_); // the event is the pipe here: reset before the flag is cleared
#endif
    // Cleared before the requests are taken, so that one posted meanwhile wakes again. All
    // of these are sequentially consistent: a post and a delivery that overlap must not both
    // miss the other's write (the request unseen here, the cleared flag unseen by Wake).
    woken_.store(false);
    if (setList_.exchange(false))
        emit setListChanged();
    if (editor_.exchange(false))
        emit editorChanged();
    if (controls_.exchange(false))
        emit controlsChanged();
    for (int word = 0; word < kFieldWords; ++word) {
        std::uint64_t bits = fields_[word].exchange(0);
        for (int bit = 0; bits != 0; ++bit, bits >>= 1)
            if ((bits & 1u) != 0)
                emit fieldChanged(kFirstControl + word * 64 + bit);
    }
    if (devices_.exchange(false))
        emit devicesChanged();
    if (activity_.load())
        emit activity(); // left raised: the pacer re-arms it once it has looked
    if (reset_.exchange(false))
        emit resetRequested();
}

} // namespace velkor
