#pragma once

#include <DeviceActivity.h>

#include <QObject>

#include <atomic>
#include <cstdint>

class QSocketNotifier;

namespace velkor {

// Carries the MIDI input thread's requests (a reset, editor fields to redraw) and the MIDI
// service's news of ports that came or went to the UI thread without allocating or
// waiting: the requests are flags, and the UI thread is woken through a non-blocking pipe
// that a socket notifier watches (on Windows an event object that an event notifier
// watches; where neither can be made, a 10 ms timer reads the flags). The input thread may
// be JACK's real-time thread, where a queued Qt call (which allocates an event) must not run.
//
// The play path's news (a message in or out, see DeviceActivity) is coalesced harder: its
// flag stays raised from the post until the UI thread re-arms it, so however much traffic
// flows, the play path writes to the pipe once per re-arm (see ActivityPacer).
class OwnerMailbox final : public QObject, public ActivityWaker {
    Q_OBJECT
public:
    explicit OwnerMailbox(QObject* parent = nullptr);
    ~OwnerMailbox() override;

    // Any thread; never allocate, never block. Repeated requests before the UI thread
    // runs are carried out once.
    void PostReset() noexcept;
    void PostField(int control) noexcept;
    void PostEditor() noexcept;
    void PostDevices() noexcept; // MIDI ports came or went (any thread of a MIDI service)
    void PostSetList() noexcept;
    void PostControls() noexcept; // a control bound to the keyboard changed
    // The play path moved. Wakes the UI thread only when the flag was clear.
    void PostActivity() noexcept;
    void OnActivity() noexcept override { PostActivity(); }

    // UI thread: what the play path did so far has been shown; the next post wakes again.
    void RearmActivity() noexcept;
    // How often the play path actually woke the UI thread (a post that found the flag clear).
    std::uint64_t ActivityWakes() const noexcept { return activityWakes_.load(std::memory_order_relaxed); }

signals:
    void resetRequested();
    void fieldChanged(int control);
    void editorChanged();
    void devicesChanged();
    void setListChanged();
    void controlsChanged();
    // Emitted at a delivery while the activity flag is raised.
    void activity();

private:
    static constexpr int kFirstControl = 1000; // control numbers 1000..1127 have a flag each
    static constexpr int kFieldWords = 2;

public:
    // True when the control's redraw has a flag of its own; any other control's request
    // redraws the whole editor.
    static constexpr bool HasOwnFlag(int control) noexcept
    {
        return control >= kFirstControl && control < kFirstControl + 64 * kFieldWords;
    }

private:
    void Wake() noexcept;
    void Deliver();

    std::atomic<bool> reset_{ false };
    std::atomic<bool> editor_{ false };
    std::atomic<bool> devices_{ false };
    std::atomic<bool> setList_{ false };
    std::atomic<bool> controls_{ false };
    std::atomic<bool> activity_{ false };
    std::atomic<std::uint64_t> activityWakes_{ 0 };
    std::atomic<std::uint64_t> fields_[kFieldWords] = {};
    std::atomic<bool> woken_{ false };
    int pipe_[2] = { -1, -1 };
    QSocketNotifier* notifier_ = nullptr;
    void* event_ = nullptr; // Windows: a manual-reset event object
    QObject* eventNotifier_ = nullptr;
};

} // namespace velkor
