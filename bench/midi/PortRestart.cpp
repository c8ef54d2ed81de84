// The JACK server stopped while the program runs, and started again: the program must
// not crash or hang, every send meanwhile is dropped, and ReopenDevices opens the ports
// again once the server is back.
//
//     midi_port_restart [--rounds N] [--period FRAMES]
//
// The program side is the one the window builds (SystemMidiService, router, engine with a
// delayed layer, so the tick thread keeps sending, and device control). Each round plays
// a note through, stops the server (SIGTERM to its process) while a UI thread keeps
// committing edits and the tick thread keeps sending, waits until the program has
// noticed, tries ReopenDevices without a server, starts the server again, reopens and
// plays a note through again. Every step is timed.
#include "JackTestServer.h"
#include "PortBenchRig.h"
#include "SystemMidiService.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace velkor;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

int Arg(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

// Plays a note and returns the frames it took to the sink, or -1 when it did not arrive.
// Other messages (the UI thread's) arrive meanwhile.
long PlayThrough(JackTestClient& client, std::uint8_t key)
{
    client.WaitCycles(4);
    client.Clear();
    client.Send({ { { 0x90, key, 100 }, 10 } });
    if (!client.WaitSent())
        return -1;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < deadline) {
        for (const auto& e : client.Received())
            if (e.data[0] == 0x90 && e.data[1] >= key
                && e.data[1] <= key + 2) // the UI edits the transposition
                return static_cast<long>(e.Time()) - static_cast<long>(client.Sent().at(0).Time());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = Arg(argc, argv, "--rounds", 5);
    const int period = Arg(argc, argv, "--period", 256);
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 2;
    }
    JackTestServer server({ .period = period });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return 2;
    }
    JackTestClient client;
    if (!client.Open()) {
        std::fprintf(stderr, "%s\n", client.Error().c_str());
        return 2;
    }

    SystemMidiService service;
    bench::ProgramRig program(service);
    {
        Engine::Guard locked = program.engine->Lock();
        Layer& delayed = locked.Keyboard().sections[0].instrument.layers[1];
        delayed.active = 1;
        delayed.delay = 3; // the tick thread sends this layer's notes
        program.editor.ShowInstrument(locked);
    }
    if (!program.Select(client.OutputDevice(), client.InputDevice())) {
        std::fprintf(stderr, "the test ports are not listed\n");
        return 2;
    }
    program.engine->StartTicking();
    program.devices.OpenDevices();

    // The UI thread's part: an edit committed and sent every 2 ms all along.
    std::atomic<bool> stop{ false };
    std::atomic<long> edits{ 0 };
    std::thread ui([&] {
        while (!stop.load()) {
            {
                Engine::Guard locked = program.engine->Lock();
                program.editor.SetText(editor::kLayers[0].transpose, std::to_string(edits.load() % 3));
                program.editor.CommitAndApply(locked, true);
            }
            edits.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    int failures = 0;
    std::printf(
        "server stop and start, %d rounds, period %d frames; the UI thread commits an edit every 2 ms\n",
        rounds, period);
    std::printf("  %5s %7s %8s %11s %12s %6s %9s %13s %6s\n", "round", "before", "stop ms", "noticed ms",
        "reopen down", "ms", "start ms", "reopen up ms", "after");
    for (int round = 1; round <= rounds; ++round) {
        const long before = PlayThrough(client, static_cast<std::uint8_t>(60 + round));

        // The test client is closed right after its server, before the program tries to
        // connect again: libjack must not see a reconnection attempt while a client of a
        // dead server is still open in the process.
        const Clock::time_point stopping = Clock::now();
        server.Stop();
        const double stopMs = Ms(stopping);
        const Clock::time_point stopped = Clock::now();
        client.Close();
        while (service.OutputCount() > 0 && Ms(stopped) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double noticed = Ms(stopped);

        std::string downText = "opened?!";
        const Clock::time_point downStart = Clock::now();
        try {
            program.devices.ReopenDevices();
        } catch (const DeviceError& e) {
            downText = e.what();
            for (char& c : downText)
                if (c == '\n')
                    c = '|';
        }
        const double downMs = Ms(downStart);

        const Clock::time_point started = Clock::now();
        if (!server.Start() || !client.Open()) {
            std::fprintf(stderr, "restart failed: %s %s\n", server.Error().c_str(), client.Error().c_str());
            return 1;
        }
        const double startMs = Ms(started);
        const Clock::time_point reopenStart = Clock::now();
        bool reopened = true;
        try {
            program.Select(client.OutputDevice(), client.InputDevice());
            program.devices.ReopenDevices();
        } catch (const DeviceError& e) {
            reopened = false;
            std::fprintf(stderr, "ReopenDevices after the restart: %s\n", e.what());
        }
        const double upMs = Ms(reopenStart);
        const long after = PlayThrough(client, static_cast<std::uint8_t>(70 + round));
        if (before < 0 || after < 0 || !reopened)
            ++failures;
        std::printf("  %5d %7ld %8.1f %11.1f %12s %6.1f %9.1f %13.1f %6ld\n", round, before, stopMs, noticed,
            downText == "Can't open selected MIDI IN device.|Can't open selected MIDI OUT device."
                ? "both fail"
                : "??",
            downMs, startMs, upMs, after);
        if (downText != "Can't open selected MIDI IN device.|Can't open selected MIDI OUT device.")
            std::printf("        reopen without a server said: %s\n", downText.c_str());
    }
    stop.store(true);
    ui.join();
    std::printf("  before/after: frames from the source to the sink for a note played through (-1: lost)\n");
    std::printf(
        "  stop: SIGTERM until jackd exited; noticed: from then until the program lists no JACK port\n");
    std::printf(
        "  reopen down: ReopenDevices without a server (both opens fail, no hang); up: after the restart\n");
    std::printf("  UI edits meanwhile: %ld; program output drops: %llu; %s\n", edits.load(),
        static_cast<unsigned long long>(service.DroppedMessages()),
        failures == 0 ? "all rounds passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
