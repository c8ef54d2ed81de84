// Port slots of the JACK client: each open device is a slot ("in_1", "out_1", ...) whose
// state the owner thread moves Free -> Active -> (Closing) -> Detached -> Free, and which
// the process thread only reads. A close hands the slot back in steps (the close
// handshake): it stops the slot, waits for the phase counter that tells whether the
// process thread is inside the slot's part of a cycle, and only then frees it.
//
// Threads: every member here runs on the owner thread under control_ (never on a JACK
// thread). Opens allocate (a port name; a ring and a timed queue at a slot's first open)
// and wait a bounded time for JACK to report the connection. Closes wait for the process
// thread: an input's as long as its delivery runs (its handler takes the engine lock, so
// no input is closed with that lock held), the audio's as long as its rendering runs, an
// output's a bounded time.

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackClient.h"

#include <cerrno>
#include <thread>

namespace velkor {

namespace {

using Clock = JackClient::Clock;

// A phase of the process cycle takes microseconds: looked at this often, its end is seen
// at once without spinning.
constexpr std::chrono::microseconds kPhasePoll{ 50 };
// How long a closing output waits for the process thread to leave its outputs phase.
// That phase only writes buffers, so it ends within microseconds unless the process
// thread stopped (a server being killed); the close then goes on after a second rather
// than hold the owner thread.
constexpr std::chrono::seconds kOutputPhaseWait{ 1 };
// A connection waiter is notified from JACK's notification thread, which does not take
// the waiter's mutex: this bounds the wait for a notification that came just before it.
constexpr std::chrono::milliseconds kConnectPoll{ 5 };

// Waits until an odd (in progress) value of a phase counter has moved on.
void WaitPhase(const std::atomic<std::uint32_t>& phase, Clock::time_point deadline) noexcept
{
    const std::uint32_t seen = phase.load(std::memory_order_seq_cst);
    if ((seen & 1u) == 0)
        return;
    while (phase.load(std::memory_order_seq_cst) == seen && Clock::now() < deadline)
        std::this_thread::sleep_for(kPhasePoll);
}

} // namespace

int JackClient::OpenInput(const std::string& source, MidiInputHandler& handler)
{
    std::lock_guard lock(control_);
    if (!Alive())
        return -1;
    const int slot = FreeSlot(inputs_);
    if (slot < 0)
        return -1;
    InSlot& s = inputs_[slot];
    jack_port_t* port = SlotPort(s.port, "in_", slot, JackPortIsInput);
    if (port == nullptr)
        return -1;
    const int rc = jack_connect(client_, source.c_str(), jack_port_name(port));
    if (rc != 0 && rc != EEXIST) {
        jack_port_disconnect(client_, port); // kept for the slot's next open
        return -1;
    }
    // Read from now on: what arrives until Start waits in the slot (see Early).
    s.handler = &handler;
    s.started.store(false, std::memory_order_relaxed);
    s.earlyCount = 0;
    s.state.store(kActive, std::memory_order_release);
    if (!WaitConnected(port)) {
        Release(s);
        return -1;
    }
    return slot;
}

void JackClient::Release(InSlot& s) noexcept
{
    s.state.store(kDetached, std::memory_order_seq_cst);
    // A cycle that saw the slot active may still be delivering. Its handler takes the
    // engine lock, which is why no one may close an input while holding that lock.
    WaitPhase(inputPhase_, Clock::time_point::max());
    if (Alive())
        jack_port_disconnect(client_, s.port); // kept for the slot's next open
    s.handler = nullptr;
    s.state.store(kFree, std::memory_order_release);
}

void JackClient::CloseInput(int slot) noexcept
{
    std::lock_guard lock(control_);
    InSlot& s = inputs_[slot];
    if (OnProcessThread()) {
        s.state.store(kDetached, std::memory_order_seq_cst);
        return; // misuse: delivery has stopped; the port goes with the client
    }
    Release(s);
}

int JackClient::OpenOutput(const std::string& destination, std::uint32_t& generation)
{
    std::lock_guard lock(control_);
    if (!Alive())
        return -1;
    const int slot = FreeSlot(outputs_);
    if (slot < 0)
        return -1;
    OutSlot& s = outputs_[slot];
    jack_port_t* port = SlotPort(s.port, "out_", slot, JackPortIsOutput);
    if (port == nullptr)
        return -1;
    const int rc = jack_connect(client_, jack_port_name(port), destination.c_str());
    if ((rc != 0 && rc != EEXIST) || !WaitConnected(port)) {
        jack_port_disconnect(client_, port); // kept for the slot's next open
        return -1;
    }
    if (s.ring == nullptr)
        s.ring = std::make_unique<MidiRing>(ringCapacity_);
    s.ring->Clear();
    PrepareTimed(s);
    generation = ++s.generation;
    s.state.store(kActive, std::memory_order_release);
    return slot;
}

void JackClient::CloseOutput(int slot) noexcept
{
    std::lock_guard lock(control_);
    OutSlot& s = outputs_[slot];
    if (OnProcessThread()) {
        s.state.store(kDetached, std::memory_order_seq_cst); // misuse, see CloseInput
        return;
    }
    const Clock::time_point deadline = Clock::now() + WaitLimit();
    while (Alive() && !s.ring->Empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(kCyclePoll);
    // Two more cycles: the one that took the last messages has ended, and one has
    // cleared the buffer and written nothing, so nothing stale stays in it.
    const std::uint64_t cycles = cyclesDone_.load(std::memory_order_acquire);
    s.state.store(kClosing, std::memory_order_seq_cst);
    while (Alive() && cyclesDone_.load(std::memory_order_acquire) < cycles + 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(kCyclePoll);
    s.state.store(kDetached, std::memory_order_seq_cst);
    WaitPhase(outputPhase_, Clock::now() + kOutputPhaseWait);
    if (Alive())
        jack_port_disconnect(client_, s.port); // kept for the slot's next open
    s.state.store(kFree, std::memory_order_release);
}

bool JackClient::InputConnected(int slot) noexcept
{
    std::lock_guard lock(control_);
    return Alive() && inputs_[slot].port != nullptr && jack_port_connected(inputs_[slot].port) > 0;
}

bool JackClient::OutputConnected(int slot) noexcept
{
    std::lock_guard lock(control_);
    return Alive() && outputs_[slot].port != nullptr && jack_port_connected(outputs_[slot].port) > 0;
}

// A connection that jack_connect made is live for this client once the server has told it
// so (PipeWire reports it a little later, jackd at once).
bool JackClient::WaitConnected(jack_port_t* port) noexcept
{
    if (!waitForConnection_)
        return true;
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(JackMidiService::kConnectWaitMs);
    while (jack_port_connected(port) <= 0) {
        if (!Alive() || Clock::now() >= deadline)
            return false;
        std::unique_lock lock(connectMutex_);
        connectChanged_.wait_for(lock, kConnectPoll);
    }
    // Whatever is sent now leaves in a cycle that runs with the connection.
    const std::uint64_t cycles = cyclesDone_.load(std::memory_order_acquire);
    while (Alive() && cyclesDone_.load(std::memory_order_acquire) < cycles + 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(kCyclePoll);
    return Alive();
}

// The slot's port, registered at its first open and kept until the client closes: libjack
// (1.9.21) walks a client's port list on its notification thread for every latency
// change, such as the one a vanished device causes, and an unregister on another thread
// at that moment changes the list under it (a crash).
jack_port_t* JackClient::SlotPort(
    jack_port_t*& port, const char* prefix, int slot, unsigned long flags) noexcept
{
    if (port == nullptr) {
        const std::string name = prefix + std::to_string(slot + 1);
        port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
    }
    return port;
}

void JackClient::PrepareTimed(OutSlot& s)
{
    if (s.timed == nullptr)
        s.timed = std::make_unique<JackTimedQueue>(ringCapacity_);
    s.timed->Clear();
}

bool JackClient::OpenAudio(const std::string& name, JackAudioRenderer& renderer, std::string& why)
{
    std::lock_guard lock(control_);
    if (!Alive()) {
        why = "its server went away";
        return false;
    }
    if (audio_.state.load(std::memory_order_acquire) != kFree) {
        why = "another synthesizer plays through it already";
        return false;
    }
    // The ports of an earlier open are kept and used again, as the MIDI slots' are: an
    // unregister races libjack's notification thread walking the client's ports.
    jack_port_t* left = audio_.left;
    jack_port_t* right = audio_.right;
    if (left == nullptr || right == nullptr || jack_port_short_name(left) != name + "_left"
        || jack_port_short_name(right) != name + "_right") {
        if (left != nullptr) // another name: rare enough to take the risk
            jack_port_unregister(client_, left);
        if (right != nullptr)
            jack_port_unregister(client_, right);
        audio_.left = audio_.right = nullptr;
        left = jack_port_register(
            client_, (name + "_left").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        right = jack_port_register(
            client_, (name + "_right").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    if (left == nullptr || right == nullptr) {
        if (left != nullptr)
            jack_port_unregister(client_, left);
        if (right != nullptr)
            jack_port_unregister(client_, right);
        why = "the server refused the ports " + name + "_left and " + name + "_right";
        return false;
    }
    audio_.left = left;
    audio_.right = right;
    audio_.renderer = &renderer;
    audio_.state.store(kActive, std::memory_order_release);
    // Heard at once: left to the first playback port, right to the second (or the
    // first again on a mono system). Without any, the ports wait for the user.
    if (const char** playback
        = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        if (playback[0] != nullptr) {
            jack_connect(client_, jack_port_name(left), playback[0]);
            jack_connect(client_, jack_port_name(right), playback[1] != nullptr ? playback[1] : playback[0]);
        }
        jack_free(playback);
    }
    return true;
}

void JackClient::CloseAudio() noexcept
{
    std::lock_guard lock(control_);
    if (OnProcessThread()) {
        audio_.state.store(kDetached, std::memory_order_seq_cst); // misuse, see CloseInput
        return;
    }
    const std::uint64_t cycles = cyclesDone_.load(std::memory_order_acquire);
    audio_.state.store(kClosing, std::memory_order_seq_cst);
    const Clock::time_point deadline = Clock::now() + WaitLimit();
    while (Alive() && cyclesDone_.load(std::memory_order_acquire) < cycles + 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(kCyclePoll);
    audio_.state.store(kDetached, std::memory_order_seq_cst);
    WaitPhase(audioPhase_, Clock::time_point::max());
    if (Alive()) {
        jack_port_disconnect(client_, audio_.left); // kept for the next open
        jack_port_disconnect(client_, audio_.right);
    }
    audio_.renderer = nullptr;
    audio_.state.store(kFree, std::memory_order_release);
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
