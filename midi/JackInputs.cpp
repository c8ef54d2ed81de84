// The JACK client's input slots: each open MIDI IN device is a slot ("in_1", ...) whose
// state the owner thread moves Free -> Active -> Detached -> Free, and which the process
// cycle only reads. A close hands the slot back through the client's handshake: it stops
// the slot and waits for the end of a cycle that began after that (a second at most)
// before it frees the slot.
//
// Threads: every member here runs on the owner thread under the client's control lock
// (never on a JACK thread). Opens allocate (a port name) and wait a bounded time for JACK
// to report the connection.

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackClient.h"

#include <cerrno>

namespace velkor {

int JackInputs::Open(const std::string& source, MidiInputHandler& handler)
{
    std::lock_guard lock(client_.control_);
    if (!client_.Alive())
        return -1;
    const int slot = FreeSlot(slots_);
    if (slot < 0)
        return -1;
    Slot& s = slots_[slot];
    jack_port_t* port = client_.SlotPort(s.port, "in_", slot, JackPortIsInput);
    if (port == nullptr)
        return -1;
    // Read before the connection is made, so that the first cycle that runs with it finds
    // the slot active: what arrives until Start waits in the slot (see Early).
    s.handler = &handler;
    s.started.store(false, std::memory_order_relaxed);
    s.earlyCount = 0;
    s.state.store(kActive, std::memory_order_release);
    const int rc = jack_connect(client_.client_, source.c_str(), jack_port_name(port));
    if ((rc != 0 && rc != EEXIST) || !client_.WaitConnected(port)) {
        Release(s);
        return -1;
    }
    return slot;
}

bool JackInputs::Release(Slot& s) noexcept
{
    s.state.store(kDetached, std::memory_order_seq_cst);
    // A cycle that saw the slot active may still be delivering (its handler only
    // try-locks the engine, so that ends within the cycle).
    const JackClient::Answer answer = client_.LeftAlone(client_.inputPhase_, client_.HandOffDeadline());
    if (answer == JackClient::Answer::kStopped && !client_.Alive())
        return Free(s); // its server went away: the port goes with the client
    if (answer != JackClient::Answer::kAnswered) {
        // The server stopped calling back, so it would not answer a disconnect either: the
        // slot stays detached and out of use, its port connected, until the client closes.
        // Held inside the delivery (a handler that blocks), the handler may still be
        // called once more; otherwise it never is again.
        client_.Fail(s.port);
        return false;
    }
    if (client_.Alive())
        jack_port_disconnect(client_.client_, s.port); // kept for the slot's next open
    return Free(s);
}

bool JackInputs::Free(Slot& s) noexcept
{
    s.handler = nullptr;
    s.state.store(kFree, std::memory_order_release);
    return true;
}

bool JackInputs::Close(int slot) noexcept
{
    std::lock_guard lock(client_.control_);
    Slot& s = slots_[slot];
    if (client_.OnProcessThread()) {
        s.state.store(kDetached, std::memory_order_seq_cst);
        return true; // misuse: delivery has stopped; the port goes with the client
    }
    return Release(s);
}

bool JackInputs::Connected(int slot) noexcept
{
    std::lock_guard lock(client_.control_);
    return client_.Alive() && slots_[slot].port != nullptr && jack_port_connected(slots_[slot].port) > 0;
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
