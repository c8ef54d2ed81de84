// What reaches the sound module of the start-up messages (every section's settings, as
// the window sends them after opening its devices), over a number of starts of the
// program's MIDI side against a test client's input port. Run it under PipeWire's JACK
// (bench/midi/pipewire_startup.sh sets PipeWire up and runs it at two quanta); on jackd
// every message arrives every time.
//
//     pipewire_startup [starts=20] [--no-wait]
//
// --no-wait opens without waiting for the connection to become live, as before.
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "PortBenchRig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace velkor;

int main(int argc, char** argv)
{
    int starts = 20;
    bool wait = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-wait") == 0)
            wait = false;
        else
            starts = std::atoi(argv[i]);
    }
    test::JackTestClient client("velkor-bench-keys", "velkor-bench-module");
    if (!client.Open()) {
        std::fprintf(stderr, "no JACK server (run under pw-jack): %s\n", client.Error().c_str());
        return 1;
    }
    constexpr std::size_t kStartup = 15; // 5 settings for each of the three sections
    int complete = 0;
    int none = 0;
    std::size_t total = 0;
    int failedOpens = 0;
    std::printf("starts %d, period %u frames at %u Hz, %s\n", starts, client.Period(), client.Rate(),
        wait ? "waiting for live connections" : "not waiting (--no-wait)");
    std::printf("  received per start:");
    for (int start = 0; start < starts; ++start) {
        JackMidiService::Options options;
        options.waitForConnection = wait;
        JackMidiService service(options);
        std::size_t got = 0;
        {
            bench::ProgramRig program(service);
            program.Select({}, client.InputDevice());
            client.Clear();
            try {
                program.devices.OpenDevices();
            } catch (const DeviceError& e) {
                if (!program.devices.OutputOpen()) {
                    ++failedOpens;
                    std::fprintf(stderr, "\nopen failed: %s\n", e.what());
                }
            }
            {
                const Engine::Guard locked = program.engine->Lock();
                ApplyAllSections(locked.Scheduler(), locked.Keyboard(), locked.Configuration());
            }
            got = client.ReceivedAfterQuiet(std::chrono::milliseconds(300)).size();
        } // closing sends the output's reset: not counted
        client.ReceivedAfterQuiet(std::chrono::milliseconds(100));
        std::printf(" %zu", got);
        std::fflush(stdout);
        total += got;
        complete += got == kStartup ? 1 : 0;
        none += got == 0 ? 1 : 0;
    }
    std::printf(
        "\n  all %zu arrived: %d of %d starts; none arrived: %d; messages %zu of %zu; failed opens %d\n",
        kStartup, complete, starts, none, total, kStartup * static_cast<std::size_t>(starts), failedOpens);
    return complete == starts ? 0 : 2;
}
