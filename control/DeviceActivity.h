#pragma once

#include "MidiPort.h"
#include "TakeRecorder.h"

#include <atomic>
#include <cstdint>

namespace velkor {

// Who is told that the play path moved: called on the thread that played (the MIDI input
// thread, JACK's process thread, the tick thread, the UI thread), so it must neither
// allocate nor block.
class ActivityWaker {
public:
    virtual void OnActivity() noexcept = 0;

protected:
    ~ActivityWaker() = default;
};

// A count of messages and the waker that hears of each one.
class ActivityCount {
public:
    std::uint64_t load(std::memory_order order = std::memory_order_seq_cst) const noexcept
    {
        return count_.load(order);
    }
    // A message went through: counted, then the waker told. One thread at a time adds to a
    // count (an input port delivers on its one thread, every send runs under the engine
    // lock): a plain load and store, without the locked instruction that would cost the
    // play path more than the send itself.
    void Add(std::uint64_t messages = 1) noexcept
    {
        count_.store(count_.load(std::memory_order_relaxed) + messages, std::memory_order_relaxed);
        Touch();
    }
    // Something the window shows may have changed, with nothing to count.
    void Touch() const noexcept
    {
        if (ActivityWaker* waker = waker_.load(std::memory_order_acquire))
            waker->OnActivity();
    }

private:
    friend struct DeviceActivity;
    std::atomic<std::uint64_t> count_{ 0 };
    // Not part of the count: whoever shows it may attach through a const reference.
    mutable std::atomic<ActivityWaker*> waker_{ nullptr };
};

// Messages that came in from the MIDI IN device and went out to the MIDI OUT device since
// start. The play path only adds to them (relaxed, no allocation) and tells the waker, if
// one is attached; the window looks at them when woken and shows a light for every change.
struct DeviceActivity {
    ActivityCount in;
    ActivityCount out;

    // Owner thread. The waker must outlive every thread that plays through these counts,
    // or be detached (nullptr) before it goes.
    void AttachWaker(ActivityWaker* waker) const noexcept
    {
        in.waker_.store(waker, std::memory_order_release);
        out.waker_.store(waker, std::memory_order_release);
    }
};

// Counts each input message, then hands it on as it came (real-time or not).
class CountingInput final : public MidiInputHandler {
public:
    CountingInput(MidiInputHandler& next, ActivityCount& count) noexcept
        : next_(next)
        , count_(count)
    {
    }
    void OnMidiInput(ShortMsg msg) noexcept override
    {
        next_.OnMidiInput(msg);
        count_.Add(); // after the router: the window then sees the keys it changed
    }
    void OnRealtimeInput(ShortMsg msg, std::uint32_t time) noexcept override
    {
        next_.OnRealtimeInput(msg, time);
        count_.Add();
    }
    void OnCycle() noexcept override { next_.OnCycle(); }
    void OnMalformedInput() noexcept override { next_.OnMalformedInput(); }

private:
    MidiInputHandler& next_;
    ActivityCount& count_;
};

// An output that counts each message sent, then sends it through the port it wraps (at its
// time, when the port has a clock of its own). The port is set and cleared by whoever owns
// it, with the same care as the port itself.
//
// Every send runs under the engine lock, so one thread at a time adds: a plain load and
// store does, without the locked instruction that would cost the play path more than the
// send itself (12 of them for a note on three sections of four layers).
class CountingOutput final : public MidiOut, private TimedOutput {
public:
    explicit CountingOutput(ActivityCount& count) noexcept
        : count_(count)
    {
    }
    void SetPort(MidiOut* port) noexcept { port_ = port; }
    // Where every message sent is kept with its time (nullptr: nowhere); engine lock.
    void SetRecorder(TakeRecorder* takes) noexcept { takes_ = takes; }
    MidiOut* Port() const noexcept { return port_; }

    void Send(ShortMsg msg) noexcept override
    {
        if (port_ == nullptr) {
            count_.Touch(); // nothing goes out, but the held keys or the delayed ones changed
            return;
        }
        Record(msg);
        port_->Send(msg);
        count_.Add();
    }
    // Each message recorded and counted as by Send, the port called once for them all.
    void SendAll(const ShortMsg* msgs, int count) noexcept override
    {
        if (port_ == nullptr) {
            count_.Touch();
            return;
        }
        if (takes_ != nullptr)
            for (int i = 0; i < count; ++i)
                Record(msgs[i]);
        port_->SendAll(msgs, count);
        count_.Add(static_cast<std::uint64_t>(count));
    }
    void Reset() noexcept override
    {
        if (port_ != nullptr)
            port_->Reset();
    }
    void Close() noexcept override
    {
        if (port_ != nullptr)
            port_->Close();
    }
    bool Connected() const noexcept override { return port_ != nullptr && port_->Connected(); }
    TimedOutput* Timed() noexcept override
    {
        return port_ != nullptr && port_->Timed() != nullptr ? this : nullptr;
    }

private:
    // Only while the port has its clock (Timed gave this).
    std::uint32_t CauseTime() noexcept override { return port_->Timed()->CauseTime(); }
    std::uint32_t TicksToTime(int ticks) noexcept override { return port_->Timed()->TicksToTime(ticks); }
    int LeadTicks() noexcept override { return port_->Timed()->LeadTicks(); }
    void SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept override
    {
        if (takes_ != nullptr)
            takes_->OutputAtFrame(msg, time, port_->Timed()->TicksToTime(100), false);
        port_->Timed()->SendAt(msg, time, cancellable);
        count_.Add();
    }
    void CancelQueued() noexcept override { port_->Timed()->CancelQueued(); }
    // A message that leaves now: at the port's clock when it has one.
    void Record(ShortMsg msg) noexcept
    {
        if (takes_ == nullptr)
            return;
        if (TimedOutput* timed = port_->Timed())
            takes_->OutputAtFrame(msg, timed->CauseTime(), timed->TicksToTime(100), true);
        else
            takes_->Output(msg, TakeRecorder::Now());
    }
    void ReleaseAll() noexcept override { port_->Timed()->ReleaseAll(); }

    ActivityCount& count_;
    MidiOut* port_ = nullptr;
    TakeRecorder* takes_ = nullptr;
};

} // namespace velkor
