#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackCycleOrder.h"
#include "JackTimedQueue.h"
#include "MidiRing.h"
#include "PortNames.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <type_traits>
#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace velkor {

struct JackMidiService::Counters {
    std::atomic<std::uint64_t> dropped{ 0 };
    std::atomic<std::int64_t> longestCycleNs{ 0 }; // written by the process thread only

    // The service's listener, told from JACK's notification thread (never the process
    // thread) and from the watch thread.
    void Notify() noexcept
    {
        std::lock_guard lock(listenerMutex);
        if (listener != nullptr)
            listener->OnDevicesChanged();
    }
    // The server went away: the watch thread releases the dead client at once.
    void ServerGone() noexcept
    {
        std::lock_guard lock(listenerMutex);
        if (watch != nullptr)
            watch->Wake();
        if (listener != nullptr)
            listener->OnDevicesChanged();
    }
    std::mutex listenerMutex;
    MidiDeviceListener* listener = nullptr; // listenerMutex
    PeriodicTask* watch = nullptr; // listenerMutex
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxPorts = 16; // per direction and client

// A port slot's life. The owner thread moves it Free -> Active -> (Closing) -> Detached
// -> Free; the process thread only reads it.
enum SlotState : int {
    kFree,
    kActive, // in use: inputs are read, outputs written
    kClosing, // output only: its buffer is still cleared every cycle, nothing is written
    kDetached, // the process thread leaves the port alone
};

void Silent(const char*) { }

// Waits until an odd (in progress) value of a phase counter has moved on. The phases it
// guards take microseconds.
void WaitPhase(const std::atomic<std::uint32_t>& phase, Clock::time_point deadline) noexcept
{
    const std::uint32_t seen = phase.load(std::memory_order_seq_cst);
    if ((seen & 1u) == 0)
        return;
    while (phase.load(std::memory_order_seq_cst) == seen && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void Bytes(ShortMsg msg, jack_midi_data_t (&bytes)[3]) noexcept
{
    bytes[0] = static_cast<jack_midi_data_t>(MsgStatus(msg));
    bytes[1] = static_cast<jack_midi_data_t>(MsgData1(msg));
    bytes[2] = static_cast<jack_midi_data_t>(MsgData2(msg));
}

} // namespace

// libjack ends a client's threads with asynchronous cancellation when it closes the client
// of a server that went away, wherever those threads are. Inside one of our callbacks that
// would unwind through noexcept code (std::terminate) or leave a lock held, so every
// callback runs with cancellation off and lets a pending one act only once it is done.
template <class Callback> auto WithoutCancellation(Callback&& callback)
{
#if defined(_WIN32)
    return callback();
#else
    int old = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    struct Restore { // not a destructor: a cancellation must not start inside one
        int state;
        void operator()() const { pthread_setcancelstate(state, nullptr); }
    } restore{ old };
    if constexpr (std::is_void_v<decltype(callback())>) {
        callback();
        restore();
    } else {
        auto result = callback();
        restore();
        return result;
    }
#endif
}

// One JACK client with its port slots. Shared by the service and every port handle, so a
// handle of a client whose server went away stays valid until it is closed.
class JackClient {
public:
    JackClient(
        std::size_t ringCapacity, bool waitForConnection, std::shared_ptr<JackMidiService::Counters> counters)
        : ringCapacity_(ringCapacity)
        , waitForConnection_(waitForConnection)
        , counters_(std::move(counters))
    {
    }
    ~JackClient()
    {
        // The registry lock is held across the close: libjack must never open one client
        // while it closes another (its process-wide state goes when the last one closes).
        std::lock_guard registry(registryMutex_);
        registry_.erase(std::remove(registry_.begin(), registry_.end(), this), registry_.end());
        std::lock_guard lock(control_);
        if (client_ != nullptr)
            jack_client_close(client_); // deactivates first: no callback runs after this
    }
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    bool Open(const std::string& name)
    {
        std::lock_guard lock(registryMutex_);
        // libjack (1.9.21) corrupts its state when a client is opened while a client whose
        // server went away is still open: closing that one later crashes. So every dead
        // client of the process is closed first; its handles then act as closed.
        for (JackClient* other : registry_)
            if (other->dead_.load(std::memory_order_acquire))
                other->CloseDead();
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (client_ == nullptr)
            return false;
        registry_.push_back(this);
        jack_set_process_callback(client_, &JackClient::ProcessThunk, this);
        jack_on_info_shutdown(client_, &JackClient::ShutdownThunk, this);
        // Ports and clients that come and go, and connections made or broken: the
        // listener looks at what it waits for (on its own thread, not this one).
        jack_set_port_registration_callback(client_, &JackClient::PortRegistered, this);
        jack_set_client_registration_callback(client_, &JackClient::ClientRegistered, this);
        jack_set_port_connect_callback(client_, &JackClient::PortConnectChanged, this);
        if (jack_activate(client_) != 0)
            return false; // the destructor closes
        const jack_nframes_t rate = jack_get_sample_rate(client_);
        const jack_nframes_t period = jack_get_buffer_size(client_);
        if (rate > 0)
            periodUs_ = static_cast<std::int64_t>(period) * 1000000 / rate;
        return true;
    }

    // Only after a successful Open.
    bool Alive() const noexcept { return !dead_.load(std::memory_order_acquire); }
    std::string Name()
    {
        std::lock_guard lock(control_);
        return Alive() && client_ != nullptr ? jack_get_client_name(client_) : std::string();
    }
    bool OnProcessThread() const noexcept { return tCycleClient == this; }

    std::vector<std::string> Ports(unsigned long flags)
    {
        std::lock_guard lock(control_);
        std::vector<std::string> names;
        if (!Alive() || client_ == nullptr)
            return names;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
        if (ports == nullptr)
            return names;
        for (const char** p = ports; *p != nullptr; ++p) {
            jack_port_t* port = jack_port_by_name(client_, *p);
            if (port != nullptr && jack_port_is_mine(client_, port))
                continue; // never offer the program's own ports: that would loop
            names.emplace_back(*p);
        }
        jack_free(ports);
        std::sort(names.begin(), names.end(), PortNameLess);
        return names;
    }

    // Owner thread. Returns the slot or -1.
    int OpenInput(const std::string& source, MidiInputHandler& handler)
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
        if ((rc != 0 && rc != EEXIST) || !WaitConnected(port)) {
            jack_port_disconnect(client_, port); // kept for the slot's next open
            return -1;
        }
        s.handler = &handler;
        s.started.store(false, std::memory_order_relaxed);
        s.state.store(kActive, std::memory_order_release);
        return slot;
    }

    void StartInput(int slot) noexcept { inputs_[slot].started.store(true, std::memory_order_release); }

    // Owner thread; returns once no callback runs for this input any more.
    void CloseInput(int slot) noexcept
    {
        std::lock_guard lock(control_);
        InSlot& s = inputs_[slot];
        s.state.store(kDetached, std::memory_order_seq_cst);
        if (OnProcessThread())
            return; // misuse: delivery has stopped; the port goes with the client
        // A cycle that saw the slot active may still be delivering. Its handler takes the
        // engine lock, which is why no one may close an input while holding that lock.
        WaitPhase(inputPhase_, Clock::time_point::max());
        if (Alive())
            jack_port_disconnect(client_, s.port); // kept for the slot's next open
        s.handler = nullptr;
        s.state.store(kFree, std::memory_order_release);
    }

    // Owner thread. Returns the slot or -1; generation tells this opening of the slot apart.
    int OpenOutput(const std::string& destination, std::uint32_t& generation)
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

    // Any thread. From inside the process callback the message goes into this cycle at
    // the frame of the input event being handled; from elsewhere into the ring.
    void Send(int slot, std::uint32_t generation, ShortMsg msg) noexcept
    {
        const int length = MsgLength(msg);
        if (length == 0 || !Alive())
            return;
        OutSlot& s = outputs_[slot];
        if (OnProcessThread() && s.cycleBuffer != nullptr && s.cycleGeneration == generation) {
            jack_midi_data_t bytes[3];
            Bytes(msg, bytes);
            if (jack_midi_event_write(s.cycleBuffer, currentFrame_, bytes, static_cast<std::size_t>(length))
                != 0)
                Drop();
            return;
        }
        if (!s.ring->TryPush(msg))
            Drop();
    }

    // Any thread but the process thread: like Send, but waits a little for ring space.
    void SendWaiting(int slot, std::uint32_t generation, ShortMsg msg) noexcept
    {
        if (OnProcessThread()) {
            Send(slot, generation, msg);
            return;
        }
        OutSlot& s = outputs_[slot];
        const Clock::time_point deadline = Clock::now() + WaitLimit();
        while (Alive() && !s.ring->TryPush(msg)) {
            if (Clock::now() >= deadline) {
                Drop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Owner thread. What was sent leaves first (for a few periods at most), then the port
    // is disconnected.
    void CloseOutput(int slot) noexcept
    {
        std::lock_guard lock(control_);
        OutSlot& s = outputs_[slot];
        if (OnProcessThread()) {
            s.state.store(kDetached, std::memory_order_seq_cst); // misuse, see CloseInput
            return;
        }
        const Clock::time_point deadline = Clock::now() + WaitLimit();
        while (Alive() && !s.ring->Empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Two more cycles: the one that took the last messages has ended, and one has
        // cleared the buffer and written nothing, so nothing stale stays in it.
        const std::uint64_t cycles = cyclesDone_.load(std::memory_order_acquire);
        s.state.store(kClosing, std::memory_order_seq_cst);
        while (Alive() && cyclesDone_.load(std::memory_order_acquire) < cycles + 2 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        s.state.store(kDetached, std::memory_order_seq_cst);
        WaitPhase(outputPhase_, Clock::now() + std::chrono::seconds(1));
        if (Alive())
            jack_port_disconnect(client_, s.port); // kept for the slot's next open
        s.state.store(kFree, std::memory_order_release);
    }

    // Owner thread. Whether the slot's port still has a connection on a live server.
    bool InputConnected(int slot) noexcept
    {
        std::lock_guard lock(control_);
        return Alive() && inputs_[slot].port != nullptr && jack_port_connected(inputs_[slot].port) > 0;
    }
    bool OutputConnected(int slot) noexcept
    {
        std::lock_guard lock(control_);
        return Alive() && outputs_[slot].port != nullptr && jack_port_connected(outputs_[slot].port) > 0;
    }

private:
    // control_ held. A connection that jack_connect made is live for this client once
    // the server has told it so (PipeWire reports it a little later, jackd at once).
    bool WaitConnected(jack_port_t* port) noexcept
    {
        if (!waitForConnection_)
            return true;
        const Clock::time_point deadline
            = Clock::now() + std::chrono::milliseconds(JackMidiService::kConnectWaitMs);
        while (jack_port_connected(port) <= 0) {
            if (!Alive() || Clock::now() >= deadline)
                return false;
            std::unique_lock lock(connectMutex_);
            connectChanged_.wait_for(lock, std::chrono::milliseconds(5));
        }
        // Whatever is sent now leaves in a cycle that runs with the connection.
        const std::uint64_t cycles = cyclesDone_.load(std::memory_order_acquire);
        while (Alive() && cyclesDone_.load(std::memory_order_acquire) < cycles + 2 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return Alive();
    }

public:
    // Releases every client of the process whose server went away (its handles then act
    // as closed). Never from a JACK callback.
    static void CloseDeadClients() noexcept
    {
        std::lock_guard lock(registryMutex_);
        for (JackClient* client : registry_)
            if (client->dead_.load(std::memory_order_acquire))
                client->CloseDead();
    }

    // Owner thread: the audio ports of a renderer; false with the reason in why.
    bool OpenAudio(const std::string& name, JackAudioRenderer& renderer, std::string& why)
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
        jack_port_t* left = jack_port_register(
            client_, (name + "_left").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_port_t* right = jack_port_register(
            client_, (name + "_right").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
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
        if (const char** playback = jack_get_ports(
                client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
            if (playback[0] != nullptr) {
                jack_connect(client_, jack_port_name(left), playback[0]);
                jack_connect(
                    client_, jack_port_name(right), playback[1] != nullptr ? playback[1] : playback[0]);
            }
            jack_free(playback);
        }
        return true;
    }

    // Owner thread; returns once Render runs no more. The ports are silent for their last
    // cycles, so the playback ends without a click.
    void CloseAudio() noexcept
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
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        audio_.state.store(kDetached, std::memory_order_seq_cst);
        WaitPhase(audioPhase_, Clock::time_point::max());
        if (Alive()) {
            jack_port_unregister(client_, audio_.left);
            jack_port_unregister(client_, audio_.right);
        }
        audio_.left = audio_.right = nullptr;
        audio_.renderer = nullptr;
        audio_.state.store(kFree, std::memory_order_release);
    }

    // Process thread: the frame of the input being played.
    jack_nframes_t CurrentFrame() const noexcept { return currentFrame_; }

    // Delayed messages at their exact frame (JackTimedQueue); any thread.
    std::uint32_t CauseTime() const noexcept;
    std::uint32_t SampleRate() const noexcept;
    int LeadTicks() const noexcept;
    void SendAt(int slot, std::uint32_t generation, ShortMsg msg, std::uint32_t time) noexcept;
    void ReleaseAll(int slot, std::uint32_t generation) noexcept;

private:
    // registryMutex_ held. Releases the client of a server that went away.
    void CloseDead() noexcept
    {
        std::lock_guard lock(control_);
        if (client_ != nullptr)
            jack_client_close(client_);
        client_ = nullptr;
    }

    struct InSlot {
        std::atomic<int> state{ kFree };
        std::atomic<bool> started{ false };
        jack_port_t* port = nullptr; // set before the state first becomes active, then kept
        MidiInputHandler* handler = nullptr; // likewise
        // Process thread only, within one cycle.
        void* buffer = nullptr;
        std::uint32_t count = 0;
        std::uint32_t next = 0;
        bool deliver = false;
        jack_midi_event_t event{};
    };
    struct OutSlot {
        std::atomic<int> state{ kFree };
        jack_port_t* port = nullptr;
        std::unique_ptr<MidiRing> ring; // allocated at the first open, kept for the client's life
        std::unique_ptr<JackTimedQueue> timed; // likewise
        std::uint32_t generation = 0;
        // Process thread only: this cycle's buffer while the slot is active.
        void* cycleBuffer = nullptr;
        std::uint32_t cycleGeneration = 0;
        jack_nframes_t timedFrame = 0; // the last frame a timed message took in this cycle
    };

    // control_ held. The slot's port, registered at its first open and kept until the
    // client closes: libjack (1.9.21) walks a client's port list on its notification
    // thread for every latency change, such as the one a vanished device causes, and an
    // unregister on another thread at that moment changes the list under it (a crash).
    jack_port_t* SlotPort(jack_port_t*& port, const char* prefix, int slot, unsigned long flags) noexcept
    {
        if (port == nullptr) {
            const std::string name = prefix + std::to_string(slot + 1);
            port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
        }
        return port;
    }

    struct AudioSlot {
        std::atomic<int> state{ kFree }; // kActive: rendered; kClosing: silent
        jack_port_t* left = nullptr; // set before the state becomes active
        jack_port_t* right = nullptr;
        JackAudioRenderer* renderer = nullptr;
    };

    void RenderAudio(jack_nframes_t frames) noexcept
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

    void PrepareTimed(OutSlot& s); // owner thread, control_ held, slot not active
    void BeginTimed(jack_nframes_t frames) noexcept; // process thread
    void TakeTimed(OutSlot& s) noexcept; // process thread, outputs phase
    void WriteTimed(jack_nframes_t upTo) noexcept; // process thread: what is due up to this frame

    template <class Slots> static int FreeSlot(Slots& slots) noexcept
    {
        for (int i = 0; i < kMaxPorts; ++i)
            if (slots[i].state.load(std::memory_order_acquire) == kFree)
                return i;
        return -1;
    }

    void Drop() noexcept { counters_->dropped.fetch_add(1, std::memory_order_relaxed); }

    std::chrono::microseconds WaitLimit() const noexcept
    {
        return std::chrono::milliseconds(250) + std::chrono::microseconds(4 * periodUs_);
    }

    static int ProcessThunk(jack_nframes_t frames, void* arg)
    {
        const JackCycle cycle;
        return WithoutCancellation([&] { return static_cast<JackClient*>(arg)->Process(frames); });
    }
    static void ShutdownThunk(jack_status_t, const char*, void* arg)
    {
        WithoutCancellation([&] {
            auto* self = static_cast<JackClient*>(arg);
            self->dead_.store(true, std::memory_order_release);
            self->connectChanged_.notify_all();
            self->counters_->ServerGone();
        });
    }
    // JACK's notification thread.
    static void PortRegistered(jack_port_id_t, int, void* arg)
    {
        WithoutCancellation([&] { static_cast<JackClient*>(arg)->counters_->Notify(); });
    }
    static void ClientRegistered(const char*, int, void* arg)
    {
        WithoutCancellation([&] { static_cast<JackClient*>(arg)->counters_->Notify(); });
    }
    static void PortConnectChanged(jack_port_id_t, jack_port_id_t, int, void* arg)
    {
        WithoutCancellation([&] {
            auto* self = static_cast<JackClient*>(arg);
            self->connectChanged_.notify_all();
            self->counters_->Notify();
        });
    }

    int Process(jack_nframes_t frames) noexcept
    {
        const Clock::time_point began = Clock::now();
        const int result = Cycle(frames);
        const std::int64_t took
            = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
        if (took > counters_->longestCycleNs.load(std::memory_order_relaxed))
            counters_->longestCycleNs.store(took, std::memory_order_relaxed);
        return result;
    }

    int Cycle(jack_nframes_t frames) noexcept
    {
        tCycleClient = this;
        BeginTimed(frames);

        // Outputs first: clear every registered buffer and write what other threads sent
        // since the last cycle at frame 0, so that events sent from the callback below
        // (at their input's frame) follow in time order.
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
            // Half of the port's buffer stays free for what is played in this cycle: a
            // flood from the other threads waits in the ring, a played note never does.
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
            TakeTimed(s);
        }
        outputPhase_.fetch_add(1, std::memory_order_seq_cst);

        // Inputs: every event of every open input, merged in frame order.
        inputPhase_.fetch_add(1, std::memory_order_seq_cst);
        int pending = 0;
        for (InSlot& s : inputs_) {
            s.count = 0;
            if (s.state.load(std::memory_order_seq_cst) != kActive)
                continue;
            s.buffer = jack_port_get_buffer(s.port, frames);
            s.count = jack_midi_get_event_count(s.buffer);
            s.next = 0;
            s.deliver = s.started.load(std::memory_order_acquire);
            if (s.count > 0 && jack_midi_event_get(&s.event, s.buffer, 0) == 0)
                ++pending;
            else
                s.count = 0;
        }
        while (pending > 0) {
            InSlot* first = nullptr;
            for (InSlot& s : inputs_)
                if (s.next < s.count && (first == nullptr || s.event.time < first->event.time))
                    first = &s;
            const jack_midi_event_t& ev = first->event;
            WriteTimed(ev.time < frames ? ev.time : frames - 1);
            if (first->deliver) {
                ShortMsg msg = 0;
                currentFrame_ = ev.time < frames ? ev.time : frames - 1;
                if (PackShortMessage(ev.buffer, ev.size, msg))
                    first->handler->OnRealtimeInput(msg, cycleStart_ + currentFrame_);
                else if (ev.size == 0 || ev.buffer[0] != 0xF0)
                    first->handler->OnMalformedInput(); // system exclusive is ignored, not wrong
            }
            if (++first->next >= first->count
                || jack_midi_event_get(&first->event, first->buffer, first->next) != 0) {
                first->next = first->count;
                --pending;
            }
        }
        WriteTimed(frames - 1);
        currentFrame_ = 0;
        for (InSlot& s : inputs_)
            if (s.deliver && s.state.load(std::memory_order_seq_cst) == kActive)
                s.handler->OnCycle();
        inputPhase_.fetch_add(1, std::memory_order_seq_cst);

        // Last: what the inputs of this cycle played is heard in this cycle.
        RenderAudio(frames);

        for (OutSlot& s : outputs_)
            s.cycleBuffer = nullptr;
        cyclesDone_.fetch_add(1, std::memory_order_release);
        tCycleClient = nullptr;
        return 0;
    }

    static thread_local const JackClient* tCycleClient;
    // Every jack_client_open and jack_client_close of the process runs under it.
    static std::mutex registryMutex_;
    static std::vector<JackClient*> registry_; // open clients of the process

    const std::size_t ringCapacity_;
    const bool waitForConnection_;
    std::shared_ptr<JackMidiService::Counters> counters_;
    jack_client_t* client_ = nullptr;
    std::atomic<bool> dead_{ false };
    std::int64_t periodUs_ = 0;
    std::mutex control_; // opens and closes; never taken by the process thread
    std::mutex connectMutex_; // only for waiting on connectChanged_
    std::condition_variable connectChanged_; // notified from JACK's notification thread

    std::array<InSlot, kMaxPorts> inputs_{};
    std::array<OutSlot, kMaxPorts> outputs_{};
    jack_nframes_t currentFrame_ = 0; // process thread only
    jack_nframes_t cycleStart_ = 0; // process thread only: frame time of this cycle's frame 0
    jack_nframes_t cycleFrames_ = 0; // process thread only
    std::atomic<std::uint32_t> outputPhase_{ 0 }; // odd while the process thread handles outputs
    std::atomic<std::uint32_t> inputPhase_{ 0 }; // odd while it reads inputs and delivers
    AudioSlot audio_;
    std::atomic<std::uint32_t> audioPhase_{ 0 }; // odd while it renders audio
    std::atomic<std::uint64_t> cyclesDone_{ 0 };
};

thread_local const JackClient* JackClient::tCycleClient = nullptr;
std::mutex JackClient::registryMutex_;
std::vector<JackClient*> JackClient::registry_;

// Delayed messages at their exact frame. The tick thread (or whoever schedules) hands each
// message over ahead of its time through the slot's JackTimedQueue; the process callback
// writes each at its frame, between the events it plays, in time order.

std::uint32_t JackClient::CauseTime() const noexcept
{
    if (!Alive() || client_ == nullptr)
        return 0;
    return OnProcessThread() ? cycleStart_ + currentFrame_ : jack_frame_time(client_);
}

std::uint32_t JackClient::SampleRate() const noexcept
{
    return Alive() && client_ != nullptr ? jack_get_sample_rate(client_) : 48000;
}

int JackClient::LeadTicks() const noexcept
{
    if (!Alive() || client_ == nullptr)
        return 1;
    const std::uint64_t rate = jack_get_sample_rate(client_);
    const std::uint64_t period = jack_get_buffer_size(client_);
    if (rate == 0)
        return 1;
    // A message must be queued before the cycle that holds its frame starts, which can be
    // a whole period before that frame; 20 ms more cover a late tick.
    constexpr std::uint64_t kTickUs = 10000;
    const std::uint64_t leadUs = period * 1000000 / rate + 20000;
    return static_cast<int>((leadUs + kTickUs - 1) / kTickUs) + 1;
}

void JackClient::SendAt(int slot, std::uint32_t generation, ShortMsg msg, std::uint32_t time) noexcept
{
    (void)generation; // a closed output's handle stops sending before its slot is reused
    if (MsgLength(msg) == 0 || !Alive())
        return;
    OutSlot& s = outputs_[slot];
    // A time stamped on another server's clock (the output was opened again meanwhile)
    // means nothing here: such a message leaves at once.
    const std::uint32_t now = CauseTime();
    const auto ahead = static_cast<std::int64_t>(static_cast<std::int32_t>(time - now));
    if (ahead > static_cast<std::int64_t>(SampleRate()) * 11)
        time = now;
    if (!s.timed->Push(msg, time))
        Drop();
}

void JackClient::ReleaseAll(int slot, std::uint32_t generation) noexcept
{
    (void)generation;
    OutSlot& s = outputs_[slot];
    const std::uint32_t ticket = s.timed->RequestRelease();
    if (OnProcessThread())
        return; // the next cycle lets it all go
    const Clock::time_point deadline = Clock::now() + WaitLimit();
    while (Alive() && !s.timed->Released(ticket) && s.state.load(std::memory_order_acquire) == kActive
        && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void JackClient::PrepareTimed(OutSlot& s)
{
    if (s.timed == nullptr)
        s.timed = std::make_unique<JackTimedQueue>(ringCapacity_);
    s.timed->Clear();
}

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
    for (OutSlot& s : outputs_) {
        if (s.cycleBuffer == nullptr)
            continue;
        s.timed->Collect();
        JackTimedQueue::Item item;
        while (s.timed->Earliest(item)) {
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
        }
    }
}

namespace {

class JackIn final : public MidiIn {
public:
    JackIn(std::shared_ptr<JackClient> client, int slot)
        : client_(std::move(client))
        , slot_(slot)
    {
    }
    ~JackIn() override { JackIn::Close(); }
    void Start() override
    {
        if (open_)
            client_->StartInput(slot_);
    }
    void Close() noexcept override
    {
        if (!open_)
            return;
        open_ = false;
        client_->CloseInput(slot_);
    }
    bool Connected() const noexcept override { return open_ && client_->InputConnected(slot_); }

private:
    std::shared_ptr<JackClient> client_;
    int slot_;
    bool open_ = true;
};

class JackOut final : public MidiOut, public TimedOutput {
public:
    JackOut(std::shared_ptr<JackClient> client, int slot, std::uint32_t generation)
        : client_(std::move(client))
        , slot_(slot)
        , generation_(generation)
        , rate_(client_->SampleRate())
    {
    }
    ~JackOut() override { JackOut::Close(); }
    void Send(ShortMsg msg) noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->Send(slot_, generation_, msg);
    }
    void Reset() noexcept override
    {
        if (!open_.load(std::memory_order_acquire))
            return;
        for (int c = 0; c < 16; ++c) {
            client_->SendWaiting(slot_, generation_, MakeMsg(0xB0 | c, 64, 0)); // sustain off
            client_->SendWaiting(slot_, generation_, MakeMsg(0xB0 | c, 123, 0)); // all notes off
        }
    }
    void Close() noexcept override
    {
        if (!open_.exchange(false))
            return;
        client_->CloseOutput(slot_);
    }
    bool Connected() const noexcept override
    {
        return open_.load(std::memory_order_acquire) && client_->OutputConnected(slot_);
    }

    TimedOutput* Timed() noexcept override { return this; }
    std::uint32_t CauseTime() noexcept override { return client_->CauseTime(); }
    std::uint32_t TicksToTime(int ticks) noexcept override
    {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(ticks) * rate_ + 50) / 100);
    }
    int LeadTicks() noexcept override { return client_->LeadTicks(); }
    void SendAt(ShortMsg msg, std::uint32_t time) noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->SendAt(slot_, generation_, msg, time);
    }
    void ReleaseAll() noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->ReleaseAll(slot_, generation_);
    }

private:
    std::shared_ptr<JackClient> client_;
    int slot_;
    std::uint32_t generation_;
    std::uint32_t rate_; // frames per second
    std::atomic<bool> open_{ true };
};

class JackAudioOut final : public JackAudioOutput {
public:
    explicit JackAudioOut(std::shared_ptr<JackClient> client)
        : client_(std::move(client))
    {
    }
    ~JackAudioOut() override { JackAudioOut::Close(); }
    int FrameInCycle() const noexcept override
    {
        return client_->OnProcessThread() ? static_cast<int>(client_->CurrentFrame()) : -1;
    }
    std::uint32_t CauseTime() const noexcept override { return client_->CauseTime(); }
    std::uint32_t SampleRate() const noexcept override { return client_->SampleRate(); }
    int LeadTicks() const noexcept override { return client_->LeadTicks(); }
    void Close() noexcept override
    {
        if (open_.exchange(false))
            client_->CloseAudio();
    }

private:
    std::shared_ptr<JackClient> client_;
    std::atomic<bool> open_{ true };
};

} // namespace

JackMidiService::JackMidiService()
    : JackMidiService(Options{})
{
}

JackMidiService::JackMidiService(Options options)
    : options_(std::move(options))
    , counters_(std::make_shared<Counters>())
{
    // libjack reports a missing server on stderr at every attempt; no server is a normal
    // state here, and a chosen device that cannot open is reported by device control.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(&Silent);
        jack_set_info_function(&Silent);
    });
}

JackMidiService::~JackMidiService() { JackMidiService::Watch(nullptr); }

std::shared_ptr<JackClient> JackMidiService::EnsureClient(bool mayOpen) const
{
    if (client_ != nullptr && !client_->Alive())
        client_.reset(); // its open handles keep it until they are closed
    if (client_ == nullptr && mayOpen) {
        client_ = OpenClient();
        everConnected_ = everConnected_ || client_ != nullptr;
    }
    return client_;
}

std::shared_ptr<JackClient> JackMidiService::OpenClient() const
{
    auto client = std::make_shared<JackClient>(options_.ringCapacity, options_.waitForConnection, counters_);
    if (!client->Open(options_.clientName))
        return nullptr;
    return client;
}

std::shared_ptr<JackClient> JackMidiService::CallerClient() const
{
    // Once a client was open, a watched service leaves looking for its server to the
    // watch thread: the caller may be the UI thread.
    return EnsureClient(!watching_ || !everConnected_);
}

void JackMidiService::LookForServer(bool woken)
{
    bool released = false;
    bool look = false;
    {
        std::lock_guard lock(mutex_);
        if (client_ != nullptr && !client_->Alive()) {
            // Released now rather than at the next attempt: libjack must not see a client
            // opened in this process (by anyone) while a client of a dead server is open.
            client_.reset();
            JackClient::CloseDeadClients();
            released = true;
        }
        // Only the period's runs look for the server, so at most once a second; a run
        // that the shutdown woke only released the client. A server that was never there
        // is left to the next listing: a device missing at start is undefined, not waited for.
        look = !woken && everConnected_ && client_ == nullptr;
    }
    if (!look) {
        if (released)
            counters_->Notify(); // the dead client's ports are gone for good now
        return;
    }
    // Opened without the lock: the UI thread may list ports meanwhile (it finds none) and
    // must not wait for a server that is slow to answer.
    std::shared_ptr<JackClient> client = OpenClient();
    if (client == nullptr)
        return;
    {
        std::lock_guard lock(mutex_);
        if (client_ != nullptr)
            return; // another thread opened one first (before any was open); ours closes
        client_ = std::move(client);
        everConnected_ = true;
    }
    counters_->Notify();
}

void JackMidiService::Watch(MidiDeviceListener* listener)
{
    if (watch_ == nullptr)
        watch_ = std::make_unique<PeriodicTask>();
    {
        std::lock_guard lock(counters_->listenerMutex);
        counters_->listener = listener;
        counters_->watch = listener != nullptr ? watch_.get() : nullptr;
    }
    if (listener == nullptr) {
        watch_->Stop();
        std::lock_guard lock(mutex_);
        watching_ = false;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        watching_ = true;
    }
    if (!watch_->Running())
        watch_->Start(std::chrono::seconds(1), [this](bool woken) { LookForServer(woken); });
}

void JackMidiService::List(bool inputs) const
{
    std::vector<std::string>& names = inputs ? inputs_ : outputs_;
    names.clear();
    if (const auto client = CallerClient())
        names = client->Ports(inputs ? JackPortIsOutput : JackPortIsInput);
}

int JackMidiService::InputCount() const
{
    std::lock_guard lock(mutex_);
    List(true);
    return static_cast<int>(inputs_.size());
}

std::string JackMidiService::InputName(int index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(inputs_.size()))
        return {};
    return PortDisplayName("JACK", inputs_[static_cast<std::size_t>(index)]);
}

int JackMidiService::OutputCount() const
{
    std::lock_guard lock(mutex_);
    List(false);
    return static_cast<int>(outputs_.size());
}

std::string JackMidiService::OutputName(int index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(outputs_.size()))
        return {};
    return PortDisplayName("JACK", outputs_[static_cast<std::size_t>(index)]);
}

std::unique_ptr<MidiIn> JackMidiService::OpenInput(int index, MidiInputHandler& handler)
{
    std::lock_guard lock(mutex_);
    if (inputs_.empty())
        List(true);
    if (index < 0 || index >= static_cast<int>(inputs_.size()))
        return nullptr;
    const auto client = CallerClient();
    if (client == nullptr)
        return nullptr;
    const int slot = client->OpenInput(inputs_[static_cast<std::size_t>(index)], handler);
    if (slot < 0)
        return nullptr;
    return std::make_unique<JackIn>(client, slot);
}

std::unique_ptr<MidiOut> JackMidiService::OpenOutput(int index)
{
    std::lock_guard lock(mutex_);
    if (outputs_.empty())
        List(false);
    if (index < 0 || index >= static_cast<int>(outputs_.size()))
        return nullptr;
    const auto client = CallerClient();
    if (client == nullptr)
        return nullptr;
    std::uint32_t generation = 0;
    const int slot = client->OpenOutput(outputs_[static_cast<std::size_t>(index)], generation);
    if (slot < 0)
        return nullptr;
    return std::make_unique<JackOut>(client, slot, generation);
}

std::unique_ptr<JackAudioOutput> JackMidiService::OpenAudioOutput(
    const std::string& name, JackAudioRenderer& renderer, std::string& why)
{
    std::lock_guard lock(mutex_);
    const auto client = CallerClient();
    if (client == nullptr) {
        why = "no server runs";
        return nullptr;
    }
    if (!client->OpenAudio(name, renderer, why))
        return nullptr;
    return std::make_unique<JackAudioOut>(client);
}

bool JackMidiService::Connect()
{
    std::lock_guard lock(mutex_);
    return EnsureClient(true) != nullptr;
}

bool JackMidiService::Connected() const
{
    std::lock_guard lock(mutex_);
    return client_ != nullptr && client_->Alive();
}

bool JackMidiService::HoldsDeadClient() const
{
    std::lock_guard lock(mutex_);
    return client_ != nullptr && !client_->Alive();
}

std::string JackMidiService::ClientName() const
{
    std::lock_guard lock(mutex_);
    return client_ != nullptr ? client_->Name() : std::string();
}

std::uint64_t JackMidiService::DroppedMessages() const noexcept
{
    return counters_->dropped.load(std::memory_order_relaxed);
}

std::chrono::nanoseconds JackMidiService::LongestCycle() const noexcept
{
    return std::chrono::nanoseconds(counters_->longestCycleNs.load(std::memory_order_relaxed));
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
