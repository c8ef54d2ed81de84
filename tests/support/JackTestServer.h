#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A private JACK server and a test client for tests and measuring tools that play MIDI
// through real ports. Link the target jack_test_support.
//
//     TEST(Router, PlaysASplit)
//     {
//         VELKOR_REQUIRE_JACKD();                  // skips only when jackd is not installed
//         velkor::test::JackTestServer server;      // or server({.period = 64})
//         ASSERT_TRUE(server.Start()) << server.Error(); // also sets JACK_DEFAULT_SERVER
//         velkor::test::JackTestClient client;     // ports "keys:out" and "synth:in"
//         ASSERT_TRUE(client.Open()) << client.Error();
//
//         velkor::SystemMidiService service;       // started after the server: finds it
//         // The input device is client.OutputDevice() ("JACK: keys:out"), the output
//         // device client.InputDevice() ("JACK: synth:in"); find their indices by name.
//         ... open the devices ...
//         client.WaitCycles();                     // new connections take a cycle or two
//         client.Send({{{0x90, 60, 100}, 17}, {{0x80, 60, 0}, 200}}); // one cycle, frames 17 and 200
//         ASSERT_TRUE(client.WaitForReceived(2));
//         auto got = client.Received();           // bytes, frame offset, cycle of each event
//     }
//
// The test client is two JACK clients, a source ("keys") and a sink ("synth"), so that
// keys -> program -> synth is a chain and not a loop: JACK then runs all three in one
// cycle, and an event the program relays at once arrives in the cycle and at the frame
// it was sent. Received events carry the start frame of their cycle, so latency is
// received.Time() - sent.Time().
//
// The server runs with the dummy backend under a name unique to the run and is stopped
// by its process id (and by the kernel when the thread that started it ends, so a crashed
// test leaves no server behind); Start after Stop brings it back under the same name.

// In a GoogleTest body: skip when jackd is not installed (and only then).
#define VELKOR_REQUIRE_JACKD()                                                                               \
    do {                                                                                                     \
        if (!::velkor::test::JackTestServer::Installed())                                                    \
            GTEST_SKIP() << "jackd is not installed";                                                        \
    } while (false)

namespace velkor::test {

class JackTestServer {
public:
    struct Options {
        int period = 256; // frames
        int rate = 48000;
        bool realtime = false; // a real-time server needs rights that test machines lack
        // The server waits for every client to finish its cycle, so a busy machine slows
        // the test down instead of losing events; the order and frames are the same.
        bool synchronous = true;
        // Whether the server takes clients is asked by a program of JACK's own (jack_wait)
        // instead of a client of this process: libjack may hang when this process opens
        // or closes a client while the program under test opens one (a watch thread
        // looking for a server that comes back).
        bool probeElsewhere = false;
    };

    // Whether jackd is on PATH.
    static bool Installed();

    JackTestServer();
    explicit JackTestServer(Options options);
    ~JackTestServer(); // stops the server and restores JACK_DEFAULT_SERVER
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    // Starts the server and waits until a client can connect (up to 10 s; up to a minute
    // while JACK's limit of 8 servers is reached), then sets JACK_DEFAULT_SERVER to its
    // name for every JACK client the process opens later.
    bool Start();
    // SIGTERM to the server's process, waiting for it to exit (SIGKILL after 5 s).
    void Stop();
    // SIGKILL, as a crash would end it: no client is told; waits for the process to end.
    void Kill();
    bool Running() const { return pid_ > 0; }

    const std::string& Name() const { return name_; }
    int Pid() const { return pid_; }
    const Options& Settings() const { return options_; }
    const std::string& Error() const { return error_; }

private:
    bool Launch(bool& full); // StartLock held
    bool TakesClients() const; // StartLock held
    void StopProcess(); // StartLock held
    void FreeStaleSlots(); // StartLock held: the registry slots of killed servers

    Options options_;
    std::string name_;
    int pid_ = -1;
    std::string error_;
    bool hadPrevious_ = false;
    std::string previous_; // JACK_DEFAULT_SERVER before Start
};

class JackTestClient {
public:
    static constexpr std::size_t kMaxBytes = 16;

    struct Event {
        std::array<std::uint8_t, kMaxBytes> data{};
        std::uint8_t size = 0;
        std::uint32_t frame = 0; // offset within the cycle
        std::uint32_t cycleStart = 0; // frame time at the start of the cycle
        bool connected = false; // sent: the source's port had a connection in that cycle
        std::uint32_t Time() const { return cycleStart + frame; }
        std::vector<int> Bytes() const { return std::vector<int>(data.begin(), data.begin() + size); }
    };
    struct Timed {
        std::vector<std::uint8_t> bytes;
        std::uint32_t frame = 0;
    };

    explicit JackTestClient(
        std::string source = "keys", std::string sink = "synth", std::size_t capacity = 1 << 16);
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    // Opens both clients on the server that JACK_DEFAULT_SERVER names, and returns once
    // other clients can see their ports. After the server was stopped, Close this client
    // before the program lists or opens ports again: libjack (1.9.21) crashes when a
    // client of a dead server is closed after another client was opened or tried.
    bool Open();
    void Close();
    const std::string& Error() const { return error_; }

    // Full JACK port names, and the device names the program lists them under.
    std::string OutputPort() const { return source_ + ":out"; }
    std::string InputPort() const { return sink_ + ":in"; }
    std::string OutputDevice() const { return "JACK: " + OutputPort(); }
    std::string InputDevice() const { return "JACK: " + InputPort(); }

    // Waits until the source has run this many more cycles. JACK takes a new connection
    // (and with it the order in which clients run) into use at a cycle boundary: wait a
    // few cycles after connecting before asserting on frames and cycles.
    bool WaitCycles(int cycles = 3, std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    std::uint32_t Period() const;
    std::uint32_t Rate() const;
    bool Connect(const std::string& from, const std::string& to);

    // Queues events for one cycle of their own, each at its frame (ascending, below the
    // period); the next cycle that finds them sends them all. From one thread at a time.
    void Send(const std::vector<Timed>& events);
    void Send(std::vector<std::uint8_t> bytes, std::uint32_t frame = 0)
    {
        Send({ { std::move(bytes), frame } });
    }
    // Until every queued event has left.
    bool WaitSent(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    // What left the source and what reached the sink since the last Clear, oldest first.
    std::vector<Event> Sent() const;
    std::vector<Event> Received() const;
    std::vector<std::vector<int>> ReceivedBytes() const;
    std::size_t ReceivedCount() const;
    bool WaitForReceived(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;
    // Waits until nothing has arrived for quiet, then returns what arrived.
    std::vector<Event> ReceivedAfterQuiet(
        std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) const;
    void Clear();

private:
    struct Impl;
    std::string source_;
    std::string sink_;
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

// Another program on the server: a process (the program at path) that runs until Stop or
// the destructor, which kill it by its process id and wait for it.
class JackChildProcess {
public:
    explicit JackChildProcess(std::string path);
    ~JackChildProcess();
    JackChildProcess(const JackChildProcess&) = delete;
    JackChildProcess& operator=(const JackChildProcess&) = delete;
    bool Start();
    void Stop();
    // Waits up to timeout for the process to end by itself; its exit status, or -1 when it
    // is still running (or was never started).
    int WaitExit(std::chrono::milliseconds timeout);

private:
    std::string path_;
    int pid_ = -1;
};

} // namespace velkor::test
