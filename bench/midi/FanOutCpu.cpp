// CPU per input on the play path with a wide fan-out, beside a raw JACK relay doing the same
// fan-out, in one run on a private JACK server (dummy backend, 48 kHz, synchronous).
//
//     midi_fanout_cpu [--rate INPUTS_PER_SECOND] [--seconds S] [--rounds N] [--period FRAMES]
//
// One source client sends note-ons and note-offs on the master keyboard's channel 1 at the
// given rate (default 10,000 a second), spread over every cycle, to two destinations at
// once: the program (engine, JACK service, router, device control, as the window builds
// them) with three sections over the whole keyboard and four layers each, so every input
// leaves as 12 messages; and a relay, a bare JACK client that writes each input 12 times on
// 12 channels. A sink counts what both send.
//
// CPU is read from the threads' own clocks. The relay is its process thread; the program is
// every thread of this process but the source's, the sink's, the relay's and the main
// thread: its JACK process thread, the tick thread and its client's service threads. An
// idle phase of the same length (both connected, no input) is measured before each loaded
// one and taken off, so what is printed is the cost of the inputs alone: the median of the
// rounds.
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "PortBenchRig.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace velkor;
using velkor::test::JackTestServer;

namespace {

constexpr int kFanOut = 12;

int Arg(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

int ThisThread() { return static_cast<int>(syscall(SYS_gettid)); }

// Nanoseconds of CPU a thread of this process has used (the kernel's per-thread clock).
long long ThreadCpuNs(int tid)
{
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return 0; // the thread ended
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::vector<int> Threads()
{
    std::vector<int> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                tids.push_back(std::atoi(entry->d_name));
        closedir(dir);
    }
    return tids;
}

// The three bare clients: the source, the relay and the sink.
struct Bench {
    jack_client_t* client = nullptr;
    jack_port_t* sourceOut = nullptr;
    jack_port_t* relayIn = nullptr;
    jack_port_t* relayOut = nullptr;
    jack_port_t* sinkProgram = nullptr;
    jack_port_t* sinkRelay = nullptr;
    std::atomic<bool> sending{ false };
    double perFrame = 0; // inputs per frame
    double owed = 0;
    std::uint64_t sent = 0; // process thread of the source
    std::atomic<std::uint64_t> sentTotal{ 0 };
    std::atomic<std::uint64_t> programReceived{ 0 };
    std::atomic<std::uint64_t> relayReceived{ 0 };
    std::atomic<std::uint64_t> relayDropped{ 0 };
    std::atomic<int> sourceTid{ 0 };
    std::atomic<int> relayTid{ 0 };
    std::atomic<int> sinkTid{ 0 };
};

int SourceCycle(jack_nframes_t frames, void* arg)
{
    auto& b = *static_cast<Bench*>(arg);
    b.sourceTid.store(ThisThread(), std::memory_order_relaxed);
    void* out = jack_port_get_buffer(b.sourceOut, frames);
    jack_midi_clear_buffer(out);
    if (!b.sending.load(std::memory_order_relaxed))
        return 0;
    b.owed += b.perFrame * frames;
    const auto count = static_cast<int>(b.owed);
    b.owed -= count;
    for (int i = 0; i < count; ++i) {
        // A note-on, then its note-off, over four octaves: every note is tracked and ends.
        const std::uint64_t k = b.sent++;
        const auto key = static_cast<jack_midi_data_t>(36 + (k / 2) % 48);
        const jack_midi_data_t bytes[3] = { static_cast<jack_midi_data_t>(k % 2 == 0 ? 0x90 : 0x80), key,
            static_cast<jack_midi_data_t>(k % 2 == 0 ? 100 : 0) };
        const auto frame = static_cast<jack_nframes_t>(static_cast<std::uint64_t>(i) * frames / count);
        jack_midi_event_write(out, frame, bytes, 3);
    }
    b.sentTotal.store(b.sent, std::memory_order_relaxed);
    return 0;
}

int RelayCycle(jack_nframes_t frames, void* arg)
{
    auto& b = *static_cast<Bench*>(arg);
    b.relayTid.store(ThisThread(), std::memory_order_relaxed);
    void* in = jack_port_get_buffer(b.relayIn, frames);
    void* out = jack_port_get_buffer(b.relayOut, frames);
    jack_midi_clear_buffer(out);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, i) != 0 || event.size != 3)
            continue;
        for (int c = 0; c < kFanOut; ++c) {
            const jack_midi_data_t bytes[3] = { static_cast<jack_midi_data_t>((event.buffer[0] & 0xF0) | c),
                event.buffer[1], event.buffer[2] };
            if (jack_midi_event_write(out, event.time, bytes, 3) != 0)
                b.relayDropped.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return 0;
}

int SinkCycle(jack_nframes_t frames, void* arg)
{
    auto& b = *static_cast<Bench*>(arg);
    b.sinkTid.store(ThisThread(), std::memory_order_relaxed);
    b.programReceived.fetch_add(
        jack_midi_get_event_count(jack_port_get_buffer(b.sinkProgram, frames)), std::memory_order_relaxed);
    b.relayReceived.fetch_add(
        jack_midi_get_event_count(jack_port_get_buffer(b.sinkRelay, frames)), std::memory_order_relaxed);
    return 0;
}

jack_client_t* OpenClient(const char* name, JackProcessCallback cycle, Bench& bench)
{
    jack_client_t* client = jack_client_open(name, JackNoStartServer, nullptr);
    if (client != nullptr)
        jack_set_process_callback(client, cycle, &bench);
    return client;
}

jack_port_t* Port(jack_client_t* client, const char* name, unsigned long flags)
{
    return jack_port_register(client, name, JACK_DEFAULT_MIDI_TYPE, flags, 0);
}

// CPU used by each side over one phase, in nanoseconds.
struct Cpu {
    long long program = 0;
    long long relay = 0;
};

Cpu Phase(Bench& b, bool send, int seconds, int mainTid)
{
    const std::set<int> others = { mainTid, b.sourceTid.load(), b.relayTid.load(), b.sinkTid.load() };
    const auto programNow = [&] {
        long long sum = 0;
        for (int tid : Threads())
            if (others.count(tid) == 0)
                sum += ThreadCpuNs(tid);
        return sum;
    };
    const long long program0 = programNow();
    const long long relay0 = ThreadCpuNs(b.relayTid.load());
    b.sending.store(send);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    b.sending.store(false);
    const long long program1 = programNow();
    const long long relay1 = ThreadCpuNs(b.relayTid.load());
    return { program1 - program0, relay1 - relay0 };
}

struct Options {
    int rate = 10000;
    int seconds = 1;
    int rounds = 11;
    int period = 1024;
};

// The bare clients, active and connected; false when one of them could not open.
bool OpenBench(Bench& b, int rate, jack_client_t*& source, jack_client_t*& relay, jack_client_t*& sink)
{
    source = OpenClient("fan-source", &SourceCycle, b);
    relay = OpenClient("fan-relay", &RelayCycle, b);
    sink = OpenClient("fan-sink", &SinkCycle, b);
    if (source == nullptr || relay == nullptr || sink == nullptr)
        return false;
    b.sourceOut = Port(source, "out", JackPortIsOutput);
    b.relayIn = Port(relay, "in", JackPortIsInput);
    b.relayOut = Port(relay, "out", JackPortIsOutput);
    b.sinkProgram = Port(sink, "program", JackPortIsInput);
    b.sinkRelay = Port(sink, "relay", JackPortIsInput);
    b.perFrame = static_cast<double>(rate) / jack_get_sample_rate(source);
    jack_activate(source);
    jack_activate(relay);
    jack_activate(sink);
    jack_connect(source, "fan-source:out", "fan-relay:in");
    jack_connect(relay, "fan-relay:out", "fan-sink:relay");
    return true;
}

// Every section over the whole keyboard with four layers: 12 outputs for each input.
bool OpenProgram(bench::ProgramRig& rig)
{
    {
        Engine::Guard locked = rig.engine->Lock();
        for (Section& s : locked.Keyboard().sections) {
            s.active = 1;
            s.lowKey = 0;
            s.highKey = 127;
            for (Layer& layer : s.instrument.layers)
                layer.active = 1;
        }
    }
    if (!rig.Select("JACK: fan-source:out", "JACK: fan-sink:program")) {
        std::fprintf(stderr, "the bench's ports are not listed\n");
        return false;
    }
    rig.engine->StartTicking();
    try {
        rig.devices.OpenDevices();
    } catch (const DeviceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Measure(Bench& b, const Options& o, unsigned rate)
{
    const int mainTid = ThisThread();
    std::vector<double> programs;
    std::vector<double> relays;
    std::uint64_t inputs = 0;
    std::uint64_t programOut = 0;
    std::uint64_t relayOut = 0;
    for (int round = 0; round < o.rounds; ++round) {
        const Cpu idle = Phase(b, false, o.seconds, mainTid);
        const std::uint64_t sent0 = b.sentTotal.load();
        const std::uint64_t program0 = b.programReceived.load();
        const std::uint64_t relay0 = b.relayReceived.load();
        const Cpu loaded = Phase(b, true, o.seconds, mainTid);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the last cycles
        const auto thousands = static_cast<double>(b.sentTotal.load() - sent0) / 1000.0;
        inputs += b.sentTotal.load() - sent0;
        programOut += b.programReceived.load() - program0;
        relayOut += b.relayReceived.load() - relay0;
        programs.push_back(static_cast<double>(loaded.program - idle.program) / 1e6 / thousands);
        relays.push_back(static_cast<double>(loaded.relay - idle.relay) / 1e6 / thousands);
    }
    const double program = Median(programs);
    const double relayed = Median(relays);
    std::printf("fan-out: %d inputs/s, %d rounds of %d s idle and %d s loaded, %d outputs each (period %d "
                "frames, %u Hz)\n",
        o.rate, o.rounds, o.seconds, o.seconds, kFanOut, o.period, rate);
    std::printf("  inputs %llu; outputs received: program %llu, relay %llu (relay drops %llu)\n",
        static_cast<unsigned long long>(inputs), static_cast<unsigned long long>(programOut),
        static_cast<unsigned long long>(relayOut), static_cast<unsigned long long>(b.relayDropped.load()));
    std::printf("  CPU per 1,000 inputs, median of the rounds: program %.3f ms, raw JACK relay %.3f ms, "
                "ratio %.2f\n",
        program, relayed, relayed > 0 ? program / relayed : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    o.rate = Arg(argc, argv, "--rate", o.rate);
    o.seconds = Arg(argc, argv, "--seconds", o.seconds);
    o.rounds = std::max(1, Arg(argc, argv, "--rounds", o.rounds));
    // A long period keeps JACK's own cost per cycle, which the idle phase takes off, small
    // beside the inputs' cost.
    o.period = Arg(argc, argv, "--period", o.period);
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 2;
    }
    JackTestServer server({ .period = o.period });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return 2;
    }
    Bench b;
    jack_client_t* source = nullptr;
    jack_client_t* relay = nullptr;
    jack_client_t* sink = nullptr;
    if (!OpenBench(b, o.rate, source, relay, sink)) {
        std::fprintf(stderr, "cannot open the bench's JACK clients\n");
        return 2;
    }
    int status = 2;
    {
        JackMidiService service;
        bench::ProgramRig rig(service);
        if (OpenProgram(rig)) {
            Measure(b, o, jack_get_sample_rate(source));
            status = 0;
        }
    }
    jack_client_close(sink);
    jack_client_close(relay);
    jack_client_close(source);
    return status;
}
