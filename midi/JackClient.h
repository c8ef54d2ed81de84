#pragma once

// Inside the JACK backend: the program's one client of a JACK server and its port slots,
// shared by JackMidiService and every port handle it gave out. Its members are defined by
// role, each file with its own threading rule:
//
//   JackClient.cpp   the client's life and the libjack workarounds it needs
//   JackSlots.cpp    port slots, opened and closed by the owner thread (the close handshake)
//   JackSend.cpp     sends from any thread, straight or timed, and the client's clock
//   JackProcess.cpp  the process cycle on JACK's real-time thread
//
// Threads: the owner thread (the one that opens and closes devices, normally the UI
// thread), the service's watch thread (opens and releases clients), any sending thread
// (UI, tick thread, an input's callback), JACK's notification thread (port, client and
// connection news, the server's shutdown) and JACK's process thread. The process thread
// never allocates, locks nor waits; it only reads the slot states that the owner thread
// writes, and the owner thread learns where the process thread is from the phase counters.

#include "JackMidiService.h"

#include "JackTimedQueue.h"
#include "MidiRing.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// One JACK client with its port slots. Shared by the service and every port handle, so a
// handle of a client whose server went away stays valid until it is closed.
class JackClient {
public:
    using Clock = std::chrono::steady_clock;

    // ---- The client's life (JackClient.cpp) ----------------------------------------------
    // Opened and destroyed by the owner or the watch thread, never by a JACK thread; both
    // take the process-wide lock under which every client of the process opens and closes.

    JackClient(std::size_t ringCapacity, bool waitForConnection,
        std::shared_ptr<JackMidiService::Counters> counters);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    bool Open(const std::string& name);

    // Only after a successful Open. Any thread.
    bool Alive() const noexcept { return !dead_.load(std::memory_order_acquire); }
    // Any thread but JACK's; takes control_.
    std::string Name();
    std::vector<std::string> Ports(unsigned long flags);

    // Releases every client of the process whose server went away (its handles then act
    // as closed). Never from a JACK callback.
    static void CloseDeadClients() noexcept;

    // Any thread: whether it is this client's process callback that runs the caller.
    bool OnProcessThread() const noexcept { return tCycleClient == this; }

    // ---- Port slots (JackSlots.cpp) -------------------------------------------------------
    // Owner thread, under control_. Opens allocate (the slot's ring and queue, at its first
    // open) and wait a bounded time for the connection; closes wait for the process thread
    // to leave the slot alone (an input's close for as long as its delivery runs). Called
    // from the process thread by mistake, a close only stops the slot and returns.

    // Returns the slot or -1.
    int OpenInput(const std::string& source, MidiInputHandler& handler);
    // Delivery starts; no lock: it only flags the open slot.
    void StartInput(int slot) noexcept { inputs_[slot].started.store(true, std::memory_order_release); }
    // Returns once no callback runs for this input any more.
    void CloseInput(int slot) noexcept;
    // Returns the slot or -1; generation tells this opening of the slot apart.
    int OpenOutput(const std::string& destination, std::uint32_t& generation);
    // What was sent leaves first (for a few periods at most), then the port is disconnected.
    void CloseOutput(int slot) noexcept;
    // Whether the slot's port still has a connection on a live server.
    bool InputConnected(int slot) noexcept;
    bool OutputConnected(int slot) noexcept;

    // The audio ports of a renderer; false with the reason in why.
    bool OpenAudio(const std::string& name, JackAudioRenderer& renderer, std::string& why);
    // Returns once Render runs no more. The ports are silent for their last cycles, so the
    // playback ends without a click.
    void CloseAudio() noexcept;

    // ---- Sends (JackSend.cpp) -------------------------------------------------------------
    // Any thread, the process thread included; never allocate nor lock. Send and SendAt
    // never wait; SendWaiting and ReleaseAll wait a bounded time, but never on the process
    // thread.

    // From inside the process callback the message goes into this cycle at the frame of
    // the input event being handled; from elsewhere into the ring.
    void Send(int slot, std::uint32_t generation, ShortMsg msg) noexcept;
    void SendQueued(int slot, ShortMsg msg) noexcept; // Send from outside the cycle
    // Like Send, but waits a little for ring space.
    void SendWaiting(int slot, std::uint32_t generation, ShortMsg msg) noexcept;

    // Delayed messages at their exact frame (JackTimedQueue).
    std::uint32_t CauseTime() const noexcept;
    std::uint32_t SampleRate() const noexcept;
    int LeadTicks() const noexcept;
    void SendAt(
        int slot, std::uint32_t generation, ShortMsg msg, std::uint32_t time, bool cancellable) noexcept;
    void CancelQueued(int slot, std::uint32_t generation) noexcept;
    void ReleaseAll(int slot, std::uint32_t generation) noexcept;

    // Process thread: the frame of the input being played.
    jack_nframes_t CurrentFrame() const noexcept { return currentFrame_; }

private:
    static constexpr int kMaxPorts = 16; // per direction and client

    // A port slot's life. The owner thread moves it Free -> Active -> (Closing) -> Detached
    // -> Free; the process thread only reads it.
    enum SlotState : int {
        kFree,
        kActive, // in use: inputs are read, outputs written
        kClosing, // output only: its buffer is still cleared every cycle, nothing is written
        kDetached, // the process thread leaves the port alone
    };

    // What an input received between its connection and its Start (the open's wait for
    // the connection takes a few cycles): delivered first once it is started, each with
    // its time, so nothing the keyboard plays from the first connection on is lost.
    struct Early {
        ShortMsg msg = 0;
        std::uint32_t time = 0;
    };
    static constexpr std::size_t kEarlyCapacity = 512; // messages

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
        // Process thread while active; cleared by the owner thread before it activates.
        std::array<Early, kEarlyCapacity> early{};
        std::size_t earlyCount = 0;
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
    struct AudioSlot {
        std::atomic<int> state{ kFree }; // kActive: rendered; kClosing: silent
        jack_port_t* left = nullptr; // set before the state becomes active, kept after a close
        jack_port_t* right = nullptr;
        JackAudioRenderer* renderer = nullptr;
    };

    static void Bytes(ShortMsg msg, jack_midi_data_t (&bytes)[3]) noexcept
    {
        bytes[0] = static_cast<jack_midi_data_t>(MsgStatus(msg));
        bytes[1] = static_cast<jack_midi_data_t>(MsgData1(msg));
        bytes[2] = static_cast<jack_midi_data_t>(MsgData2(msg));
    }
    void Drop() noexcept { counters_->dropped.fetch_add(1, std::memory_order_relaxed); }

    // JackClient.cpp. registry lock held: releases the client of a server that went away.
    void CloseDead() noexcept;
    // JACK's threads, each with cancellation off.
    static int ProcessThunk(jack_nframes_t frames, void* arg);
    static void ShutdownThunk(jack_status_t, const char*, void* arg);
    static void PortRegistered(jack_port_id_t, int, void* arg); // notification thread
    static void ClientRegistered(const char*, int, void* arg); // notification thread
    static void PortConnectChanged(jack_port_id_t, jack_port_id_t, int, void* arg); // likewise

    // JackSlots.cpp, control_ held.
    void Release(InSlot& s) noexcept; // stops an input, waits for its delivery, frees it
    jack_port_t* SlotPort(jack_port_t*& port, const char* prefix, int slot, unsigned long flags) noexcept;
    bool WaitConnected(jack_port_t* port) noexcept;
    void PrepareTimed(OutSlot& s); // slot not active
    template <class Slots> static int FreeSlot(Slots& slots) noexcept
    {
        for (int i = 0; i < kMaxPorts; ++i)
            if (slots[i].state.load(std::memory_order_acquire) == kFree)
                return i;
        return -1;
    }

    // How often a thread that waits for the process thread looks again: a period is a
    // millisecond or more (64 frames at 48 kHz take 1.3 ms), so this sees a cycle end soon
    // after it did without spinning.
    static constexpr std::chrono::microseconds kCyclePoll{ 200 };
    // How long a close, a reset or a flush waits for the process thread to take what was
    // sent, on top of four periods (one to drain the ring, two for the close handshake, one
    // to spare): a loaded machine runs a cycle late by tens of milliseconds, not hundreds,
    // and a server that stopped calling back (killed or frozen) holds the owner thread no
    // longer than a quarter of a second, which a user hardly notices.
    static constexpr std::chrono::milliseconds kDrainWait{ 250 };
    std::chrono::microseconds WaitLimit() const noexcept
    {
        return kDrainWait + std::chrono::microseconds(4 * periodUs_);
    }

    // JackProcess.cpp, process thread.
    int Process(jack_nframes_t frames) noexcept;
    int Cycle(jack_nframes_t frames) noexcept;
    void WriteOutputs(jack_nframes_t frames) noexcept; // outputs phase
    void DrainRing(OutSlot& s, void* buffer) noexcept;
    void PlayInputs(jack_nframes_t frames) noexcept; // inputs phase
    void ReadInputs(jack_nframes_t frames) noexcept; // sets pendingInputs_
    void DeliverEarliest(jack_nframes_t frames) noexcept; // clears its input's bit once done
    void DeliverEarly() noexcept; // what started inputs received before their Start
    void RenderAudio(jack_nframes_t frames) noexcept;
    void BeginTimed(jack_nframes_t frames) noexcept;
    void TakeTimed(OutSlot& s) noexcept; // outputs phase
    void WriteTimed(jack_nframes_t upTo) noexcept; // what is due up to this frame

    static inline thread_local const JackClient* tCycleClient = nullptr;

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
    // Process thread only: the inputs that still hold an event in this cycle, and the
    // outputs whose timed queue may hold a message (one bit a slot).
    std::uint32_t pendingInputs_ = 0;
    std::uint32_t timedOutputs_ = 0;
    // Outputs that SendAt queued for since the process thread last looked, from any thread.
    std::atomic<std::uint32_t> timedQueued_{ 0 };
};

// Inline: the process cycle sends a dozen messages for a key, each straight into the port's
// buffer of the cycle (which runs, so the client is alive).
inline void JackClient::Send(int slot, std::uint32_t generation, ShortMsg msg) noexcept
{
    OutSlot& s = outputs_[slot];
    if (OnProcessThread() && s.cycleBuffer != nullptr && s.cycleGeneration == generation) {
        const int length = MsgLength(msg);
        if (length == 0)
            return;
        jack_midi_data_t bytes[3];
        Bytes(msg, bytes);
        if (jack_midi_event_write(s.cycleBuffer, currentFrame_, bytes, static_cast<std::size_t>(length)) != 0)
            Drop();
        return;
    }
    SendQueued(slot, msg);
}

} // namespace velkor
