#pragma once

// Inside the JACK backend: the program's one client of a JACK server, shared by
// JackMidiService and every port handle it gave out. One class per role, each in the files
// named after it, each with its own threading rule:
//
//   JackClient       the client's life, JACK's notifications, the client's clock and the
//                    handshake with the process callback (JackClient.cpp); the process
//                    cycle and its input loop on JACK's real-time thread (JackProcess.cpp)
//   JackInputs       the input slots, opened and closed by the owner thread
//   JackOutputs      the output slots: opened and closed by the owner thread, sent to from
//                    any thread (straight or timed), written out by the process cycle
//   JackAudioPort    the audio pair a renderer (the built-in synthesizer) plays through
//
// Threads: the owner thread (the one that opens and closes devices, normally the UI
// thread), the service's watch thread (opens and releases clients), any sending thread
// (UI, tick thread, an input's callback), JACK's notification thread (port, client and
// connection news, the server's shutdown) and JACK's process thread. The process thread
// never allocates, locks nor waits; it only reads the slot states that the owner thread
// writes, and acknowledges at the end of every cycle what the other threads asked
// (JackHandshake): a close waits for that, a second at most, instead of for a time.

#include "JackMidiService.h"

#include "JackAudioPort.h"
#include "JackHandshake.h"
#include "JackInputs.h"
#include "JackOutputs.h"
#include "JackSlotState.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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
    // A failure the user should hear of (a close JACK did not answer), kept for the
    // status strip and the log; never from the process thread.
    void Fail(std::string text) noexcept
    {
        std::lock_guard lock(listenerMutex);
        lastError = std::move(text);
    }
    std::mutex listenerMutex;
    MidiDeviceListener* listener = nullptr; // listenerMutex
    PeriodicTask* watch = nullptr; // listenerMutex
    std::string lastError; // listenerMutex
    std::string clientError; // listenerMutex: why the latest client open failed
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

    // False with the reason in why (JACK's status as text: "no server runs").
    bool Open(const std::string& name, std::string& why);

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

    // ---- The roles ------------------------------------------------------------------------
    JackInputs& Inputs() noexcept { return inputs_; }
    JackOutputs& Outputs() noexcept { return outputs_; }
    JackAudioPort& Audio() noexcept { return audio_; }
    // An output's reset, message by message (JackOutputs::SendWaiting).
    bool SendWaiting(int slot, std::uint32_t generation, ShortMsg msg) noexcept
    {
        return outputs_.SendWaiting(slot, generation, msg);
    }

    // ---- The handshake with the process callback (JackClient.cpp) -------------------------
    // Any thread but the process thread. Returns once a cycle that began after the call
    // has ended: whatever the caller changed before is seen by every later cycle, and no
    // cycle that may have missed it runs any more. False when none ended by the deadline
    // (the server stopped calling back) or the server went away.
    bool AwaitCycle(Clock::time_point deadline) noexcept;
    // Any thread but the process thread: returns once done() holds, looked at again
    // whenever the process cycle took from a ring, let a flush go or ended; false when it
    // did not hold by the deadline or the server went away.
    template <class Done> bool AwaitCycleUntil(Clock::time_point deadline, Done&& done) noexcept
    {
        while (!done()) {
            if (OnProcessThread() || !Alive() || Clock::now() >= deadline)
                return done();
            const std::uint32_t ticket = handshake_.Request(); // the cycle's end wakes it at least
            handshake_.Wait(deadline, [&] { return done() || handshake_.Acknowledged(ticket) || !Alive(); });
        }
        return true;
    }
    // The deadline of a close, a reset or a flush that waits for the process thread.
    Clock::time_point HandOffDeadline() const noexcept { return Clock::now() + WaitLimit(); }

    // ---- The client's clock (JackClient.cpp) ----------------------------------------------
    // Any thread, the process thread included.
    std::uint32_t CauseTime() const noexcept;
    std::uint32_t SampleRate() const noexcept;
    int LeadTicks() const noexcept;
    // Process thread: the frame of the input being played.
    jack_nframes_t CurrentFrame() const noexcept { return currentFrame_; }

private:
    friend class JackInputs;
    friend class JackOutputs;
    friend class JackAudioPort;

    // The names the process cycle's input loop reads the input slots by.
    using enum JackSlotState;
    using InSlot = JackInputs::Slot;
    static constexpr int kMaxPorts = JackInputs::kMaxPorts;
    static constexpr std::size_t kEarlyCapacity = JackInputs::kEarlyCapacity;

    void Drop() noexcept { counters_->dropped.fetch_add(1, std::memory_order_relaxed); }

    // JackClient.cpp. registry lock held: releases the client of a server that went away.
    void CloseDead() noexcept;
    // JACK's threads, each with cancellation off.
    static int ProcessThunk(jack_nframes_t frames, void* arg);
    static void ShutdownThunk(jack_status_t, const char*, void* arg);
    static void PortRegistered(jack_port_id_t, int, void* arg); // notification thread
    static void ClientRegistered(const char*, int, void* arg); // notification thread
    static void PortConnectChanged(jack_port_id_t, jack_port_id_t, int, void* arg); // likewise

    // For the roles, control_ held (owner thread).
    jack_port_t* SlotPort(jack_port_t*& port, const char* prefix, int slot, unsigned long flags) noexcept;
    bool WaitConnected(jack_port_t* port) noexcept;
    // After a slot was made to be left alone, whether the process thread answered (see
    // AwaitCycle). Without an answer, the slot's phase tells whether the process thread
    // is held inside that part of a cycle; if it is not, no later cycle reads the slot
    // (the slot's state was stored before the phase was looked at), and what the process
    // thread did in that part before happens before the caller goes on.
    enum class Answer {
        kAnswered,
        kStopped, // no answer; the process thread is outside the slot's part of the cycle
        kHeld, // no answer; the process thread is inside it
    };
    Answer LeftAlone(const std::atomic<std::uint32_t>& phase, Clock::time_point deadline) noexcept;
    void Fail(jack_port_t* port) noexcept; // a close of port that JACK did not answer

    // How long a close, a reset or a flush waits for the process thread to take what was
    // sent, on top of four periods (one to drain the ring, two for the close handshake, one
    // to spare): a loaded machine runs a cycle late by tens of milliseconds, not hundreds,
    // and a server that stopped calling back (killed or frozen) holds the owner thread no
    // longer than a quarter of a second, which a user hardly notices. Never more than
    // kLongestWait, whatever the period.
    static constexpr std::chrono::milliseconds kDrainWait{ 250 };
    static constexpr std::chrono::milliseconds kLongestWait{ 1000 };
    std::chrono::microseconds WaitLimit() const noexcept
    {
        return std::min<std::chrono::microseconds>(
            kDrainWait + std::chrono::microseconds(4 * periodUs_), kLongestWait);
    }

    // JackProcess.cpp, process thread.
    int Process(jack_nframes_t frames) noexcept;
    int Cycle(jack_nframes_t frames) noexcept;
    void PlayInputs(jack_nframes_t frames) noexcept; // inputs phase
    void ReadInputs(jack_nframes_t frames) noexcept; // sets pendingInputs_
    void DeliverEarliest(jack_nframes_t frames) noexcept; // clears its input's bit once done
    void DeliverEarly() noexcept; // what started inputs received before their Start
    void BeginTimed() noexcept;
    void WriteTimed(jack_nframes_t upTo) noexcept { outputs_.WriteTimed(upTo); }

    static inline thread_local const JackClient* tCycleClient = nullptr;

    const bool waitForConnection_;
    std::shared_ptr<JackMidiService::Counters> counters_;
    jack_client_t* client_ = nullptr;
    std::atomic<bool> dead_{ false };
    std::int64_t periodUs_ = 0;
    std::mutex control_; // opens and closes; never taken by the process thread
    JackHandshake handshake_;

    JackInputs inputs_{ *this };
    JackOutputs outputs_;
    JackAudioPort audio_{ *this };
    jack_nframes_t currentFrame_ = 0; // process thread only
    jack_nframes_t cycleStart_ = 0; // process thread only: frame time of this cycle's frame 0
    std::atomic<std::uint32_t> inputPhase_{ 0 }; // odd while it reads inputs and delivers
    // Process thread only: the inputs that still hold an event in this cycle.
    std::uint32_t pendingInputs_ = 0;
};

// Inline: the process cycle sends a dozen messages for a key, each straight into the port's
// buffer of the cycle (which runs, so the client is alive).
inline void JackOutputs::WriteNow(void* buffer, jack_nframes_t frame, ShortMsg msg) noexcept
{
    const int length = MsgLength(msg);
    if (length == 0)
        return;
    // Reserved and filled in place: the same event as jack_midi_event_write, without its copy.
    jack_midi_data_t* bytes = jack_midi_event_reserve(buffer, frame, static_cast<std::size_t>(length));
    if (bytes == nullptr) {
        client_.Drop();
        return;
    }
    bytes[0] = static_cast<jack_midi_data_t>(MsgStatus(msg));
    if (length > 1)
        bytes[1] = static_cast<jack_midi_data_t>(MsgData1(msg));
    if (length > 2)
        bytes[2] = static_cast<jack_midi_data_t>(MsgData2(msg));
}

inline void JackOutputs::Send(int slot, std::uint32_t generation, ShortMsg msg) noexcept
{
    Slot& s = slots_[slot];
    if (client_.OnProcessThread() && s.cycleBuffer != nullptr && s.cycleGeneration == generation) {
        WriteNow(s.cycleBuffer, client_.currentFrame_, msg);
        return;
    }
    SendQueued(slot, msg);
}

inline void JackOutputs::SendAll(int slot, std::uint32_t generation, const ShortMsg* msgs, int count) noexcept
{
    Slot& s = slots_[slot];
    if (client_.OnProcessThread() && s.cycleBuffer != nullptr && s.cycleGeneration == generation) {
        for (int i = 0; i < count; ++i)
            WriteNow(s.cycleBuffer, client_.currentFrame_, msgs[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        SendQueued(slot, msgs[i]);
}

} // namespace velkor
