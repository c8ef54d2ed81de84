#pragma once

#include "MidiPort.h"
#include "TakeRecorder.h"

#include <atomic>
#include <cstdint>

namespace velkor {

// Messages that came in from the MIDI IN device and went out to the MIDI OUT device since
// start. The play path only adds to them (relaxed, no allocation); the window reads them
// now and then and shows a light for every change.
struct DeviceActivity {
    std::atomic<std::uint64_t> in{ 0 };
    std::atomic<std::uint64_t> out{ 0 };
};

// Counts each input message, then hands it on as it came (real-time or not).
class CountingInput final : public MidiInputHandler {
public:
    CountingInput(MidiInputHandler& next, std::atomic<std::uint64_t>& count) noexcept
        : next_(next)
        , count_(count)
    {
    }
    // One input port delivers at a time, on its own thread: a plain load and store add.
    void OnMidiInput(ShortMsg msg) noexcept override
    {
        Count();
        next_.OnMidiInput(msg);
    }
    void OnRealtimeInput(ShortMsg msg, std::uint32_t time) noexcept override
    {
        Count();
        next_.OnRealtimeInput(msg, time);
    }
    void OnCycle() noexcept override { next_.OnCycle(); }
    void OnMalformedInput() noexcept override { next_.OnMalformedInput(); }

private:
    void Count() noexcept
    {
        count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    MidiInputHandler& next_;
    std::atomic<std::uint64_t>& count_;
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
    explicit CountingOutput(std::atomic<std::uint64_t>& count) noexcept
        : count_(count)
    {
    }
    void SetPort(MidiOut* port) noexcept { port_ = port; }
    // Where every message sent is kept with its time (nullptr: nowhere); engine lock.
    void SetRecorder(TakeRecorder* takes) noexcept { takes_ = takes; }
    MidiOut* Port() const noexcept { return port_; }

    void Send(ShortMsg msg) noexcept override
    {
        if (port_ == nullptr)
            return;
        Count();
        Record(msg);
        port_->Send(msg);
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
    void SendAt(ShortMsg msg, std::uint32_t time) noexcept override
    {
        Count();
        if (takes_ != nullptr)
            takes_->OutputAtFrame(msg, time, port_->Timed()->TicksToTime(100), false);
        port_->Timed()->SendAt(msg, time);
    }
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
    void Count() noexcept
    {
        count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void ReleaseAll() noexcept override { port_->Timed()->ReleaseAll(); }

    std::atomic<std::uint64_t>& count_;
    MidiOut* port_ = nullptr;
    TakeRecorder* takes_ = nullptr;
};

} // namespace velkor
