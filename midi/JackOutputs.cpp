// The JACK client's output slots: opened and closed by the owner thread, sent to from any
// thread, straight or at a frame time, and written out by the process cycle.
//
// Threads: Open and Close on the owner thread under the client's control lock; a close
// lets what was sent leave, then hands the slot back through the client's handshake
// (Free -> Active -> Closing -> Detached -> Free), a bounded time in all. The sends come
// from any thread, JACK's process thread included (an input's callback sends from inside
// the cycle); none of them allocates or locks. Send and SendAt never wait: a full ring or
// queue drops the message and counts it. SendWaiting and ReleaseAll wait a bounded time
// (HandOffDeadline) for the process thread to take what was sent, never on the process
// thread itself. BeginCycle, Write, WriteTimed and EndCycle run on the process thread only.

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackClient.h"

#include <algorithm>
#include <bit>
#include <cerrno>

namespace velkor {

int JackOutputs::Open(const std::string& destination, std::uint32_t& generation)
{
    std::lock_guard lock(client_.control_);
    if (!client_.Alive())
        return -1;
    const int slot = FreeSlot(slots_);
    if (slot < 0)
        return -1;
    Slot& s = slots_[slot];
    jack_port_t* port = client_.SlotPort(s.port, "out_", slot, JackPortIsOutput);
    if (port == nullptr)
        return -1;
    const int rc = jack_connect(client_.client_, jack_port_name(port), destination.c_str());
    if ((rc != 0 && rc != EEXIST) || !client_.WaitConnected(port)) {
        jack_port_disconnect(client_.client_, port); // kept for the slot's next open
        return -1;
    }
    if (s.queue == nullptr)
        s.queue = std::make_unique<JackSendQueue>(ringCapacity_, ringCapacity_);
    s.queue->Clear();
    generation = ++s.generation;
    s.state.store(kActive, std::memory_order_release);
    return slot;
}

bool JackOutputs::Close(int slot) noexcept
{
    std::lock_guard lock(client_.control_);
    Slot& s = slots_[slot];
    if (client_.OnProcessThread()) {
        s.state.store(kDetached, std::memory_order_seq_cst); // misuse, see JackInputs::Close
        return true;
    }
    const JackClient::Clock::time_point deadline = client_.HandOffDeadline();
    while (client_.Alive() && !s.queue->Ring().Empty())
        if (!client_.AwaitCycle(deadline))
            break;
    // Two more cycles: the one that took the last messages has ended, and one has
    // cleared the buffer and written nothing, so nothing stale stays in it.
    s.state.store(kClosing, std::memory_order_seq_cst);
    if (client_.AwaitCycle(deadline))
        client_.AwaitCycle(deadline);
    s.state.store(kDetached, std::memory_order_seq_cst);
    const JackClient::Answer answer = client_.LeftAlone(phase_, deadline);
    if (answer != JackClient::Answer::kAnswered && (answer == JackClient::Answer::kHeld || client_.Alive())) {
        client_.Fail(s.port); // as an input's (JackInputs::Release)
        return false;
    }
    if (client_.Alive())
        jack_port_disconnect(client_.client_, s.port); // kept for the slot's next open
    s.state.store(kFree, std::memory_order_release);
    return true;
}

bool JackOutputs::Connected(int slot) noexcept
{
    std::lock_guard lock(client_.control_);
    return client_.Alive() && slots_[slot].port != nullptr && jack_port_connected(slots_[slot].port) > 0;
}

// Send's way from outside the cycle (its way inside is in JackClient.h).
void JackOutputs::SendQueued(int slot, ShortMsg msg) noexcept
{
    if (MsgLength(msg) == 0 || !client_.Alive())
        return;
    if (!slots_[slot].queue->Push(msg))
        client_.Drop();
}

bool JackOutputs::SendWaiting(int slot, std::uint32_t generation, ShortMsg msg) noexcept
{
    if (client_.OnProcessThread()) {
        Send(slot, generation, msg);
        return true;
    }
    if (MsgLength(msg) == 0 || !client_.Alive())
        return false;
    const bool queued = slots_[slot].queue->PushWaiting(
        msg, client_.HandOffDeadline(), [this](JackClient::Clock::time_point deadline, auto&& done) {
            return client_.AwaitCycleUntil(deadline, done);
        });
    if (!queued)
        client_.Drop();
    return queued;
}

void JackOutputs::SendAt(
    int slot, std::uint32_t generation, ShortMsg msg, std::uint32_t time, bool cancellable) noexcept
{
    (void)generation; // a closed output's handle stops sending before its slot is reused
    if (MsgLength(msg) == 0 || !client_.Alive())
        return;
    if (!slots_[slot].queue->PushAt(msg, time, client_.CauseTime(), client_.SampleRate(), cancellable)) {
        client_.Drop();
        return;
    }
    timedQueued_.fetch_or(1u << slot, std::memory_order_release); // after the push
}

void JackOutputs::CancelQueued(int slot, std::uint32_t generation) noexcept
{
    (void)generation; // as SendAt
    slots_[slot].queue->CancelQueued();
}

bool JackOutputs::ReleaseAll(int slot, std::uint32_t generation) noexcept
{
    (void)generation;
    Slot& s = slots_[slot];
    // A slot being closed meanwhile lets it go with its close.
    return s.queue->ReleaseAll(client_.OnProcessThread(), client_.HandOffDeadline(),
        [&](JackClient::Clock::time_point deadline, auto&& done) {
            return client_.AwaitCycleUntil(deadline,
                [&] { return done() || s.state.load(std::memory_order_acquire) != JackSlotState::kActive; });
        });
}

// ---- The process cycle's part ------------------------------------------------------------

void JackOutputs::BeginCycle() noexcept
{
    for (Slot& s : slots_)
        s.timedFrame = 0;
}

void JackOutputs::EndCycle() noexcept
{
    for (Slot& s : slots_)
        s.cycleBuffer = nullptr;
}

bool JackOutputs::Write(jack_nframes_t frames) noexcept
{
    bool took = false;
    phase_.fetch_add(1, std::memory_order_seq_cst);
    for (Slot& s : slots_) {
        s.cycleBuffer = nullptr;
        const JackSlotState state = s.state.load(std::memory_order_seq_cst);
        if (state != kActive && state != kClosing)
            continue;
        void* buffer = jack_port_get_buffer(s.port, frames);
        jack_midi_clear_buffer(buffer);
        if (state != kActive)
            continue;
        s.cycleBuffer = buffer;
        s.cycleGeneration = s.generation;
        const bool drained = DrainRing(s, buffer);
        const bool released = TakeTimed(s);
        took = took || drained || released;
    }
    phase_.fetch_add(1, std::memory_order_seq_cst);
    return took;
}

bool JackOutputs::DrainRing(Slot& s, void* buffer) noexcept
{
    bool took = false;
    // Half of the port's buffer stays free for what is played in this cycle: a flood from
    // the other threads waits in the ring, a played note never does.
    const std::size_t keepFree = jack_midi_max_event_size(buffer) / 2;
    MidiRing& ring = s.queue->Ring();
    ShortMsg msg = 0;
    while (ring.Front(msg)) {
        if (jack_midi_max_event_size(buffer) <= keepFree)
            break; // the rest waits for the next cycle
        const int length = MsgLength(msg);
        jack_midi_data_t bytes[3];
        Bytes(msg, bytes);
        if (jack_midi_event_write(buffer, 0, bytes, static_cast<std::size_t>(length)) != 0)
            break;
        ring.Pop();
        took = true;
    }
    return took;
}

// Delayed messages at their exact frame: each slot's timed queue, filled ahead of time by
// SendAt, is written out between the input events, in time order.

bool JackOutputs::TakeTimed(Slot& s) noexcept
{
    // A flush: everything queued leaves now.
    return s.queue->TakeRelease([&](ShortMsg msg) {
        jack_midi_data_t bytes[3];
        Bytes(msg, bytes);
        if (jack_midi_event_write(
                s.cycleBuffer, s.timedFrame, bytes, static_cast<std::size_t>(MsgLength(msg)))
            != 0)
            client_.Drop();
    });
}

void JackOutputs::WriteTimed(jack_nframes_t upTo) noexcept
{
    // Only the outputs whose queue may hold something: a bit is cleared once the queue is
    // found empty, and set again by SendAt (timedQueued_).
    if (timedQueued_.load(std::memory_order_relaxed) != 0)
        timedOutputs_ |= timedQueued_.exchange(0, std::memory_order_acq_rel);
    for (std::uint32_t rest = timedOutputs_; rest != 0; rest &= rest - 1) {
        const int slot = std::countr_zero(rest);
        Slot& s = slots_[slot];
        if (s.cycleBuffer == nullptr)
            continue;
        JackTimedQueue& timed = s.queue->Timed();
        timed.Collect();
        JackTimedQueue::Item item;
        if (!timed.Earliest(item)) {
            if (timed.Empty())
                timedOutputs_ &= ~(1u << slot);
            continue;
        }
        do {
            const auto offset = static_cast<std::int32_t>(item.time - client_.cycleStart_);
            if (offset > static_cast<std::int32_t>(upTo))
                break;
            // A late message leaves at once, after what this cycle wrote already.
            jack_nframes_t frame = offset < 0 ? 0 : static_cast<jack_nframes_t>(offset);
            frame = std::max({ frame, s.timedFrame, client_.currentFrame_ });
            jack_midi_data_t bytes[3];
            Bytes(item.msg, bytes);
            if (jack_midi_event_write(
                    s.cycleBuffer, frame, bytes, static_cast<std::size_t>(MsgLength(item.msg)))
                != 0)
                client_.Drop();
            s.timedFrame = frame;
            timed.PopEarliest();
        } while (timed.Earliest(item));
    }
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
