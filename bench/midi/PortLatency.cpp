// Latency in frames that the program adds to immediate messages, beside a direct JACK
// connection measured on the same messages in the same run.
//
//     midi_port_latency [--messages N] [--periods 64,256] [--no-rtmidi] [--async] [--realtime]
//
// On a private JACK server (dummy backend, 48 kHz, synchronous unless --async,
// real-time scheduling only with --realtime) a test source plays note
// on / note off alternately, one message per cycle at a random frame, into three paths:
//   direct  keys:out -> direct:in
//   velkor  keys:out -> velkor (router, engine, JACK backend, as the window builds it) -> synth:in
//   rtmidi  keys:out -> a relay on RtMidi's JACK API -> rtsink:in (for comparison)
// and each message's arrival is compared with the frame it left at. "same frame" counts
// messages that kept their frame offset in the cycle.
#include "JackTestServer.h"
#include "PortBenchRig.h"
#include "SystemMidiService.h"

#ifdef VELKOR_BENCH_RTMIDI
#include <RtMidi.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace velkor;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

// One row of the printed table. Each message either adds one entry to latency or one to lost, so
// the two together make up the number of messages sent.
struct Path {
    const char* name;
    JackTestClient* sink;
    std::vector<long> latency; // frames
    // Counts equal offsets within the cycle, not zero latency: with a period of 256, a message
    // sent at offset 10 and arriving at offset 10 one cycle later has a latency of 256 and still
    // counts.
    int sameFrame = 0;
    int lost = 0;
};

struct Stats {
    long min = 0, median = 0, p99 = 0, max = 0;
};

// Takes its own copy because it sorts, so the caller's values keep their message order. An empty
// input gives all zeros, which in the table looks like a perfect path unless the lost column is
// read too.
Stats Summarise(std::vector<long> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const auto rank = [&](double q) {
        // Nearest rank: adding 0.999999 before truncating rounds up, and the rank counts from 1.
        // With 1000 values p99 is rank 990, index 989; with 5 values the median is 2.5 rounded up
        // to rank 3, the middle one. The clamp keeps the index inside the vector.
        std::size_t k = static_cast<std::size_t>(q * static_cast<double>(v.size()) + 0.999999);
        return v[std::min(v.size(), std::max<std::size_t>(k, 1)) - 1];
    };
    s.min = v.front();
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.max = v.back();
    return s;
}

// The first note message (note on or off) that reached a sink.
const JackTestClient::Event* FirstNote(const std::vector<JackTestClient::Event>& events)
{
    // The result points into the caller's vector and is good only while that vector lives.
    for (const auto& e : events)
        if (e.size >= 1 && ((e.data[0] & 0xF0) == 0x80 || (e.data[0] & 0xF0) == 0x90))
            return &e;
    return nullptr;
}

#ifdef VELKOR_BENCH_RTMIDI
// Input callback of RtMidi's JACK API: straight to its JACK output.
void RtRelay(double, std::vector<unsigned char>* message, void* user)
{
    // The user pointer is the RtMidiOut given to setCallback, so that object has to outlive the
    // input that calls this.
    if (message != nullptr && !message->empty())
        static_cast<RtMidiOut*>(user)->sendMessage(message->data(), message->size());
}
#endif

// Runs one period on a server of its own and prints its table. False means that the setup failed;
// lost messages are only reported, and a failing RtMidi merely leaves out its row.
bool Measure(int period, int messages, bool withRtMidi, bool synchronous, bool realtime)
{
    // Declared first so that it is destroyed last: on every return the program and the test
    // clients go before the server they are connected to.
    JackTestServer server({ .period = period, .realtime = realtime, .synchronous = synchronous });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return false;
    }
    // Only this client sends. The other two serve as sinks, and their own output ports stay
    // unused.
    JackTestClient client("keys", "synth");
    JackTestClient direct("direct-keys", "direct");
    JackTestClient rtSink("rt-keys", "rtsink");
    if (!client.Open() || !direct.Open() || !rtSink.Open()) {
        std::fprintf(stderr, "cannot open the test clients\n");
        return false;
    }
    // The direct sink hangs on the same output port that feeds the program, so one send is
    // measured on both paths.
    client.Connect(client.OutputPort(), direct.InputPort());

    SystemMidiService service;
    bench::ProgramRig program(service);
    if (!program.Select(client.OutputDevice(), client.InputDevice())) {
        std::fprintf(stderr, "the test ports are not listed\n");
        return false;
    }
    program.engine->StartTicking();
    try {
        program.devices.OpenDevices();
    } catch (const DeviceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }

    // The order matters: the loop below takes index 0 as the direct path and index 1 as the
    // program's, and needs the direct result first to subtract it.
    std::vector<Path> paths = { { "direct JACK connection", &direct, {} },
        { "velkor (router, engine, JACK port)", &client, {} } };
#ifdef VELKOR_BENCH_RTMIDI
    std::unique_ptr<RtMidiIn> rtIn;
    std::unique_ptr<RtMidiOut> rtOut;
    if (withRtMidi) {
        try {
            // Created before the input because the callback is handed its raw pointer.
            rtOut = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "rtmidi-relay-out");
            rtIn = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "rtmidi-relay");
            // Drops SysEx but lets timing and active sensing through.
            rtIn->ignoreTypes(true, false, false);
            rtIn->setCallback(&RtRelay, rtOut.get());
            rtIn->openVirtualPort("in");
            rtOut->openVirtualPort("out");
            // The row is added only when both connections stand; otherwise every message would
            // wait out the full timeout and count as lost.
            if (client.Connect(client.OutputPort(), "rtmidi-relay:in")
                && client.Connect("rtmidi-relay-out:out", rtSink.InputPort()))
                paths.push_back({ "relay through RtMidi's JACK API", &rtSink, {} });
            else
                std::fprintf(stderr, "RtMidi's JACK ports were not found; no RtMidi path\n");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "RtMidi's JACK API: %s\n", e.what());
        }
    }
#else
    (void)withRtMidi;
#endif

    client.WaitCycles(10); // the new connections are in use
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Differences taken message by message, so their median need not equal the difference of the
    // two medians.
    std::vector<long> added;
    // The fixed seed repeats the same sequence of frames on each run.
    std::mt19937 random(12345);
    for (int i = 0; i < messages; ++i) {
        // Emptied before each send, so that the first note found in a log belongs to this message.
        for (Path& p : paths)
            p.sink->Clear();
        client.Clear();
        const std::uint32_t frame = static_cast<std::uint32_t>(random() % static_cast<unsigned>(period));
        // A note-on and its note-off share a key: messages 0 and 1 use 48, 2 and 3 use 49, up to
        // 71 for 46 and 47, then 48 again.
        const std::uint8_t key = static_cast<std::uint8_t>(48 + (i / 2) % 24);
        client.Send({ { i % 2 == 0 ? std::vector<std::uint8_t>{ 0x90, key, 100 }
                                   : std::vector<std::uint8_t>{ 0x80, key, 0 },
            frame } });
        client.WaitSent();
        const auto sent = client.Sent();
        // Hides the client of the same name. While it is -1 the direct copy has not arrived, and
        // the program's latency is recorded without an entry in added.
        long direct = -1;
        for (Path& p : paths) {
            const JackTestClient::Event* got = nullptr;
            // At most 1000 polls 200 us apart, so at least 200 ms before a message is given up.
            // Polling delay does not enter the result, which comes from the times logged with the
            // events.
            for (int wait = 0; wait < 1000 && got == nullptr; ++wait) {
                const auto events = p.sink->Received();
                got = FirstNote(events);
                if (got != nullptr) {
                    // Read inside this pass because got points into events. Both times are made
                    // signed before subtracting.
                    const long frames = static_cast<long>(got->Time()) - static_cast<long>(sent.at(0).Time());
                    p.latency.push_back(frames);
                    p.sameFrame += got->frame == sent[0].frame ? 1 : 0;
                    if (&p == &paths[0])
                        direct = frames;
                    else if (&p == &paths[1] && direct >= 0)
                        added.push_back(frames - direct);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (got == nullptr)
                ++p.lost;
        }
    }

    std::printf(
        "\nperiod %d frames at %u Hz, %s server, %d messages (note on / note off, one per cycle at a random "
        "frame)\n",
        period, client.Rate(), synchronous ? "synchronous" : "asynchronous", messages);
    if (realtime)
        std::printf("  (real-time scheduling requested)\n");
    std::printf("  %-36s %6s %7s %6s %6s %12s %5s\n", "path (frames after leaving the source)", "min",
        "median", "p99", "max", "same frame", "lost");
    for (const Path& p : paths) {
        const Stats s = Summarise(p.latency);
        // The figure after the slash is the number of messages that arrived, not the number sent.
        std::printf("  %-36s %6ld %7ld %6ld %6ld %7d/%-4zu %5d\n", p.name, s.min, s.median, s.p99, s.max,
            p.sameFrame, p.latency.size(), p.lost);
    }
    const Stats a = Summarise(added);
    std::printf(
        "  %-36s %6ld %7ld %6ld %6ld\n", "added by velkor over direct", a.min, a.median, a.p99, a.max);
    std::printf("  program output drops: %llu\n", static_cast<unsigned long long>(service.DroppedMessages()));

#ifdef VELKOR_BENCH_RTMIDI
    if (rtIn != nullptr)
        rtIn->closePort();
    // Input first: its callback uses the output until it is gone.
    rtIn.reset();
    rtOut.reset();
#endif
    program.devices.CloseDevices();
    return true;
}

} // namespace

// Exits with 0 when every period was measured, 1 when a setup failed, and 2 for bad arguments or a
// missing jackd. Losses do not change the code.
int main(int argc, char** argv)
{
    int messages = 1000;
    std::vector<int> periods = { 64, 256 };
    bool rtmidi = true;
    bool synchronous = true;
    bool realtime = false;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value fails this test and ends in the usage message.
        if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc) {
            messages = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--periods") == 0 && i + 1 < argc) {
            periods.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                periods.push_back(std::atoi(item.c_str()));
        } else if (std::strcmp(argv[i], "--no-rtmidi") == 0) {
            rtmidi = false;
        } else if (std::strcmp(argv[i], "--async") == 0) {
            synchronous = false;
        } else if (std::strcmp(argv[i], "--realtime") == 0) {
            realtime = true;
        } else {
            std::fprintf(stderr,
                "usage: %s [--messages N] [--periods 64,256] [--no-rtmidi] [--async] [--realtime]\n",
                argv[0]);
            return 2;
        }
    }
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 2;
    }
    // The first period that fails ends the run, leaving later ones unmeasured.
    for (int period : periods)
        if (!Measure(period, messages, rtmidi, synchronous, realtime))
            return 1;
    return 0;
}
