// The JACK client's process cycle: what other threads sent goes out at frame 0, every
// input event of the cycle is played in frame order (and what it sends goes out at its
// frame), delayed messages leave at their frames between them, and the audio renders last.
//
// Threads: everything here runs on JACK's process thread only, inside the process
// callback. It never allocates, locks nor waits: it reads the slot states the owner
// thread sets, marks its phases (odd while inside) for the owner thread's closes, and
// counts finished cycles. The input handlers it calls must keep the same rule (they
// try-lock the engine).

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
    BeginTimed(frames);
    // Outputs first, so that events sent from the inputs' callbacks (at their input's
    // frame) follow what other threads sent in time order.
    WriteOutputs(frames);
    PlayInputs(frames);
    // Last: what the inputs of this cycle played is heard in this cycle.
    RenderAudio(frames);

    for (OutSlot& s : outputs_)
        s.cycleBuffer = nullptr;
    cyclesDone_.fetch_add(1, std::memory_order_release);
    tCycleClient = nullptr;
    return 0;
}

// Clears every registered buffer and writes what other threads sent since the last cycle
// at frame 0.
void JackClient::WriteOutputs(jack_nframes_t frames) noexcept
{
    outputPhase_.fetch_add(1, std::memory_order_seq_cst);
    for (OutSlot& s : outputs_) {
        s.cycleBuffer = nullptr;
        const int state = s.state.load(std::memory_order_seq_cst);
        if (state != kActive && state != kClosing)
            continue;
        void* buffer = jack_port_get_buffer(s.port, frames);
        jack_midi_clear_buffer(buffer);
        if (state != kActive)
            continue;
        s.cycleBuffer = buffer;
        s.cycleGeneration = s.generation;
        DrainRing(s, buffer);
        TakeTimed(s);
    }
    outputPhase_.fetch_add(1, std::memory_order_seq_cst);
}

void JackClient::DrainRing(OutSlot& s, void* buffer) noexcept
{
    // Half of the port's buffer stays free for what is played in this cycle: a flood from
    // the other threads waits in the ring, a played note never does.
    const std::size_t keepFree = jack_midi_max_event_size(buffer) / 2;
    ShortMsg msg = 0;
    while (s.ring->Front(msg)) {
        if (jack_midi_max_event_size(buffer) <= keepFree)
            break; // the rest waits for the next cycle
        const int length = MsgLength(msg);
        jack_midi_data_t bytes[3];
        Bytes(msg, bytes);
        if (jack_midi_event_write(buffer, 0, bytes, static_cast<std::size_t>(length)) != 0)
            break;
        s.ring->Pop();
    }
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
    for (InSlot& s : inputs_)
        if (s.deliver && s.state.load(std::memory_order_seq_cst) == kActive)
            s.handler->OnCycle();
    inputPhase_.fetch_add(1, std::memory_order_seq_cst);
}

void JackClient::ReadInputs(jack_nframes_t frames) noexcept
{
    pendingInputs_ = 0;
    for (int i = 0; i < kMaxPorts; ++i) {
        InSlot& s = inputs_[i];
        s.count = 0;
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

void JackClient::RenderAudio(jack_nframes_t frames) noexcept
{
    audioPhase_.fetch_add(1, std::memory_order_seq_cst);
    const int state = audio_.state.load(std::memory_order_seq_cst);
    if (state == kActive || state == kClosing) {
        auto* left = static_cast<float*>(jack_port_get_buffer(audio_.left, frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(audio_.right, frames));
        if (state == kActive) {
            audio_.renderer->Render(cycleStart_, frames, left, right);
        } else {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
        }
    }
    audioPhase_.fetch_add(1, std::memory_order_seq_cst);
}

// Delayed messages at their exact frame: each slot's JackTimedQueue, filled ahead of time
// by SendAt (JackSend.cpp), is written out between the input events, in time order.

void JackClient::BeginTimed(jack_nframes_t frames) noexcept
{
    cycleStart_ = jack_last_frame_time(client_);
    cycleFrames_ = frames;
    for (OutSlot& s : outputs_)
        s.timedFrame = 0;
}

void JackClient::TakeTimed(OutSlot& s) noexcept
{
    if (!s.timed->Collect())
        return;
    // A flush: everything queued leaves now.
    JackTimedQueue::Item item;
    while (s.timed->Earliest(item)) {
        jack_midi_data_t bytes[3];
        Bytes(item.msg, bytes);
        if (jack_midi_event_write(
                s.cycleBuffer, s.timedFrame, bytes, static_cast<std::size_t>(MsgLength(item.msg)))
            != 0)
            Drop();
        s.timed->PopEarliest();
    }
    s.timed->AckRelease();
}

void JackClient::WriteTimed(jack_nframes_t upTo) noexcept
{
    // Only the outputs whose queue may hold something: a bit is cleared once the queue is
    // found empty, and set again by SendAt (timedQueued_).
    if (timedQueued_.load(std::memory_order_relaxed) != 0)
        timedOutputs_ |= timedQueued_.exchange(0, std::memory_order_acq_rel);
    for (std::uint32_t rest = timedOutputs_; rest != 0; rest &= rest - 1) {
        const int slot = std::countr_zero(rest);
        OutSlot& s = outputs_[slot];
        if (s.cycleBuffer == nullptr)
            continue;
        s.timed->Collect();
        JackTimedQueue::Item item;
        if (!s.timed->Earliest(item)) {
            if (s.timed->Empty())
                timedOutputs_ &= ~(1u << slot);
            continue;
        }
        do {
            const auto offset = static_cast<std::int32_t>(item.time - cycleStart_);
            if (offset > static_cast<std::int32_t>(upTo))
                break;
            // A late message leaves at once, after what this cycle wrote already.
            jack_nframes_t frame = offset < 0 ? 0 : static_cast<jack_nframes_t>(offset);
            frame = std::max({ frame, s.timedFrame, currentFrame_ });
            jack_midi_data_t bytes[3];
            Bytes(item.msg, bytes);
            if (jack_midi_event_write(
                    s.cycleBuffer, frame, bytes, static_cast<std::size_t>(MsgLength(item.msg)))
                != 0)
                Drop();
            s.timedFrame = frame;
            s.timed->PopEarliest();
        } while (s.timed->Earliest(item));
    }
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
