// The JACK client's process cycle: what other threads sent goes out at frame 0, every
// input event of the cycle is played in frame order (and what it sends goes out at its
// frame), delayed messages leave at their frames between them, and the audio renders last;
// then what other threads asked is acknowledged (the handshake).
//
// Threads: everything here runs on JACK's process thread only, inside the process
// callback. It never allocates, locks nor waits: it reads the slot states the owner
// thread sets, marks its phases (odd while inside), and acknowledges at the end of the
// cycle. The input handlers it calls must keep the same rule (they try-lock the engine).

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackClient.h"

#include <algorithm>
#include <bit>

namespace velkor {

int JackClient::Process(jack_nframes_t frames) noexcept
{
    const Clock::time_point began = Clock::now();
    const int result = Cycle(frames);
    const std::int64_t took
        = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
    if (took > counters_->longestCycleNs.load(std::memory_order_relaxed))
        counters_->longestCycleNs.store(took, std::memory_order_relaxed);
    return result;
}

int JackClient::Cycle(jack_nframes_t frames) noexcept
{
    tCycleClient = this;
    BeginTimed();
    // Outputs first, so that events sent from the inputs' callbacks (at their input's
    // frame) follow what other threads sent in time order.
    if (outputs_.Write(frames))
        handshake_.Wake(); // a reset waiting for ring room, a flush for its release
    PlayInputs(frames);
    // Last: what the inputs of this cycle played is heard in this cycle.
    audio_.Render(frames);

    outputs_.EndCycle();
    // Every slot is left alone now: a close waiting for this cycle may go on.
    handshake_.Acknowledge();
    tCycleClient = nullptr;
    return 0;
}

// Every event of every open input, merged in frame order, then each started input's
// OnCycle.
void JackClient::PlayInputs(jack_nframes_t frames) noexcept
{
    inputPhase_.fetch_add(1, std::memory_order_seq_cst);
    ReadInputs(frames);
    DeliverEarly();
    while (pendingInputs_ != 0)
        DeliverEarliest(frames);
    WriteTimed(frames - 1);
    currentFrame_ = 0;
    // Every input this cycle delivered to, even one whose close began meanwhile (which
    // waits for this phase to end): a handler may hold the engine lock until its OnCycle.
    for (InSlot& s : inputs_)
        if (s.deliver)
            s.handler->OnCycle();
    inputPhase_.fetch_add(1, std::memory_order_seq_cst);
}

void JackClient::ReadInputs(jack_nframes_t frames) noexcept
{
    pendingInputs_ = 0;
    for (int i = 0; i < kMaxPorts; ++i) {
        InSlot& s = inputs_[i];
        s.count = 0;
        s.deliver = false;
        if (s.state.load(std::memory_order_seq_cst) != kActive)
            continue;
        s.buffer = jack_port_get_buffer(s.port, frames);
        s.count = jack_midi_get_event_count(s.buffer);
        s.next = 0;
        s.deliver = s.started.load(std::memory_order_acquire);
        if (s.count > 0 && jack_midi_event_get(&s.event, s.buffer, 0) == 0)
            pendingInputs_ |= 1u << i;
        else
            s.count = 0;
    }
}

// Plays the earliest event that an input holds (the first input's on equal frames), after
// the delayed messages due up to its frame, and moves that input on to its next event.
void JackClient::DeliverEarliest(jack_nframes_t frames) noexcept
{
    // Only the inputs that still hold an event are looked at, in slot order.
    int firstSlot = std::countr_zero(pendingInputs_);
    for (std::uint32_t rest = pendingInputs_ & (pendingInputs_ - 1); rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        if (inputs_[i].event.time < inputs_[firstSlot].event.time)
            firstSlot = i;
    }
    InSlot* const first = &inputs_[firstSlot];
    const jack_midi_event_t& ev = first->event;
    WriteTimed(ev.time < frames ? ev.time : frames - 1);
    const jack_nframes_t frame = ev.time < frames ? ev.time : frames - 1;
    ShortMsg msg = 0;
    if (first->deliver) {
        currentFrame_ = frame;
        if (PackShortMessage(ev.buffer, ev.size, msg))
            first->handler->OnRealtimeInput(msg, cycleStart_ + currentFrame_);
        else if (ev.size == 0 || ev.buffer[0] != midi::kSysExStart)
            first->handler->OnMalformedInput(); // system exclusive is ignored, not wrong
    } else if (PackShortMessage(ev.buffer, ev.size, msg)) {
        // Not started yet: kept for its Start (what is not a message is left out).
        if (first->earlyCount < kEarlyCapacity)
            first->early[first->earlyCount++] = { msg, cycleStart_ + frame };
        else
            Drop();
    }
    if (++first->next >= first->count
        || jack_midi_event_get(&first->event, first->buffer, first->next) != 0) {
        first->next = first->count;
        pendingInputs_ &= ~(1u << firstSlot);
    }
}

// Before this cycle's events: what a started input received before its Start, oldest
// first, each measured from its own time; what it sends leaves at frame 0.
void JackClient::DeliverEarly() noexcept
{
    currentFrame_ = 0;
    for (InSlot& s : inputs_) {
        // The state first: a slot that is not active is being opened on another thread,
        // which sets its early count before it makes the slot active.
        if (s.state.load(std::memory_order_seq_cst) != kActive || !s.deliver || s.earlyCount == 0)
            continue;
        for (std::size_t i = 0; i < s.earlyCount; ++i)
            s.handler->OnRealtimeInput(s.early[i].msg, s.early[i].time);
        s.earlyCount = 0;
    }
}

// Delayed messages at their exact frame: the outputs' timed queues (JackOutputs) are
// written out between the input events, in time order, measured from this cycle's start.
void JackClient::BeginTimed() noexcept
{
    cycleStart_ = jack_last_frame_time(client_);
    outputs_.BeginCycle();
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
