#pragma once

#include "JackAudio.h"
#include "MidiPort.h"
#include "PeriodicTask.h"
#include "PortCatalog.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkor {

class JackClient;

// The MIDI ports of a JACK server, reached through one client of the program ("velkor"),
// which is opened when ports are first listed or opened and opened again after its server
// went away. Each open device is a port of that client ("in_1", "out_1", ...) connected
// to the chosen JACK port.
//
// Timing: the process callback reads the input ports and calls OnMidiInput right there,
// once per event, in frame order. Whatever is sent from inside that call is written into
// the output port in the same cycle at the frame of the input event that caused it, so a
// relay adds no latency. Sends from any other thread (UI, tick thread) go through a
// lock-free ring per output that the next cycle writes out at frame 0; a full ring drops
// the message and counts it. The process thread never allocates, locks nor waits.
//
// When the server goes away every open port of the old client acts as closed (sends are
// dropped, Close returns at once, Connected is false) and the next listing or open
// connects again; while a listener watches, only the watch thread does that, once a
// second, so no other thread ever waits for a dead server.
//
// Opening waits (a bounded time) until JACK reports the new connection: PipeWire's JACK
// makes connections asynchronously, and what is sent before would be lost. An input is
// read from the moment it is connected: what arrives before its Start is delivered first
// once it is started, with its own times.
class JackMidiService final : public MidiService {
public:
    struct Options {
        std::string clientName = "velkor";
        // Messages each output can hold between two cycles when sent from outside the
        // process callback; enough for a flush of the whole timing wheel.
        std::size_t ringCapacity = 32768;
        // Opens wait until the connection is live (see above); off only to measure what
        // is lost without it.
        bool waitForConnection = true;
    };

    JackMidiService();
    explicit JackMidiService(Options options);
    ~JackMidiService() override;
    JackMidiService(const JackMidiService&) = delete;
    JackMidiService& operator=(const JackMidiService&) = delete;

    // Counting lists the ports anew: JACK ports of MIDI type except the program's own, in
    // natural name order, named "JACK: <client>:<port>". Names and opens refer to the
    // latest listing. Without a server there are none.
    int InputCount() const override;
    std::string InputName(int index) const override;
    int OutputCount() const override;
    std::string OutputName(int index) const override;
    std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) override;
    std::unique_ptr<MidiOut> OpenOutput(int index) override;

    // Opens the audio outputs "<name>_left" and "<name>_right" of the program's client,
    // connected to the system's playback ports and filled by renderer in every cycle; one
    // pair at a time. nullptr without a server, with the reason in why (JACK's status as
    // text: "no server runs").
    std::unique_ptr<JackAudioOutput> OpenAudioOutput(
        const std::string& name, JackAudioRenderer& renderer, std::string& why);

    // True while the client is open and its server runs; Connect tries to open it first.
    bool Connect();
    bool Connected() const;
    // Whether the client of a server that went away is still held (the watch thread
    // releases it at once). A program that opens JACK clients of its own beside this
    // service (a test) waits for false first: libjack must not open one client while it
    // closes another.
    bool HoldsDeadClient() const;
    // The name the server gave the client ("velkor", or "velkor-01" when that is taken);
    // empty while not connected.
    std::string ClientName() const;
    // Messages dropped because an output's ring or its port buffer was full, or an input
    // received more before its Start than it keeps, since start.
    std::uint64_t DroppedMessages() const noexcept override;
    // The longest process callback so far (for measuring).
    std::chrono::nanoseconds LongestCycle() const noexcept;

    // Why the JACK client could not be opened, when that is why the last open of that
    // direction failed: JACK's status as text ("The JACK client could not be opened: no
    // server runs."); empty otherwise.
    std::string InputOpenError() const override;
    std::string OutputOpenError() const override;
    // The latest failure met after an open, for the status strip and the log: a close
    // that JACK did not answer within its bound. Empty when there was none.
    std::string LastError() const;
    // JACK's reason the latest client open failed ("no server runs" before any try).
    std::string ClientError() const;

    // JACK's port, client and connection callbacks and the server's shutdown tell the
    // listener; a server that went away is looked for again once a second on a thread
    // of the service, and the listener told when it is back.
    void Watch(MidiDeviceListener* listener) override;

    // How long an open waits for its connection to become live.
    static constexpr int kConnectWaitMs = 2000;

    struct Counters; // shared with the clients, which may outlive the service

private:
    // mutex_ held. Opens a client when there is none (or its server went away) and
    // mayOpen; the watch thread passes true, other threads only before a first client.
    std::shared_ptr<JackClient> EnsureClient(bool mayOpen) const;
    std::shared_ptr<JackClient> CallerClient() const; // mutex_ held
    std::shared_ptr<JackClient> OpenClient() const; // a new client, or nullptr: no server
    void LookForServer(bool woken); // watch thread
    std::vector<std::string> List(bool inputs) const; // mutex_ held: full JACK port names now
    std::string ClientOpenError() const; // the sentence for a device's open error

    Options options_;
    std::shared_ptr<Counters> counters_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<JackClient> client_;
    mutable PortCatalog ports_; // mutex_
    mutable bool everConnected_ = false;
    bool watching_ = false; // mutex_
    std::string inputError_; // mutex_
    std::string outputError_; // mutex_
    std::unique_ptr<PeriodicTask> watch_; // owner thread (Watch)
};

} // namespace velkor
