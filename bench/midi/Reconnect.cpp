// How long devices take to come back on a private JACK server: from a port's return (the
// test client opens its ports again) and from a server's return (killed with SIGKILL and
// started again under its name) to the first message at the returning port, over a
// number of rounds. The owner thread runs Reconnect whenever the service has news, as the
// window does; the longest of those calls is what the window would stall.
//
//     midi_reconnect [rounds=5]
#include "Core.h"
#include "EditorModel.h"
#include "Engine.h"
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "OwnerRequests.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace velkor;
using Clock = std::chrono::steady_clock;

namespace {

class NewsOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { }
    void RedrawField(int) noexcept override { }
    void RedrawEditor() noexcept override { }
    void DevicesChanged() noexcept override { news.fetch_add(1); }
    void ShowError(std::string_view) override { }
    std::atomic<int> news{ 0 };
};

struct Program {
    JackMidiService service;
    NewsOwner owner;
    Core core{ service, owner };
    Engine* const engine = &core.GetEngine();
    DeviceControl& devices = core.Devices();
    std::atomic<bool> stop{ false };
    std::atomic<Clock::duration> longestReconnect{ Clock::duration::zero() }; // the window's stall
    std::thread ownerThread;

    void Start(const std::string& input, const std::string& output)
    {
        for (int i = 0; i < service.InputCount(); ++i)
            if (service.InputName(i) == input) {
                Engine::Guard locked = engine->Lock();
                locked.Configuration().midiInSelection = i + 1;
            }
        for (int i = 0; i < service.OutputCount(); ++i)
            if (service.OutputName(i) == output) {
                Engine::Guard locked = engine->Lock();
                locked.Configuration().midiOutDevice = i;
            }
        devices.OpenDevices();
        devices.Watch();
        // The window's part: Reconnect on news (polled at 1 ms here, the mailbox in the
        // program wakes the UI thread at once).
        ownerThread = std::thread([this] {
            int seen = 0;
            while (!stop.load()) {
                const int now = owner.news.load();
                if (now != seen) {
                    seen = now;
                    const Clock::time_point start = Clock::now();
                    devices.Reconnect();
                    const auto took = Clock::now() - start;
                    if (took > longestReconnect.load())
                        longestReconnect.store(took);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~Program()
    {
        stop = true;
        if (ownerThread.joinable())
            ownerThread.join();
        devices.CloseDevices();
    }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// From `from` until the first message reaches the client's sink; -1 after 5 s.
double FirstMessageMs(const test::JackTestClient& client, Clock::time_point from)
{
    if (!client.WaitForReceived(1, std::chrono::seconds(5)))
        return -1;
    return Ms(Clock::now() - from);
}

void Summary(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf(
        "  %-34s min %7.1f  median %7.1f  max %7.1f ms\n", what, ms.front(), ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::JackTestServer server({ .period = 256 });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return 1;
    }
    test::JackTestClient client;
    if (!client.Open()) {
        std::fprintf(stderr, "%s\n", client.Error().c_str());
        return 1;
    }
    Program program;
    program.Start(client.OutputDevice(), client.InputDevice());
    std::printf("midi_reconnect: %d rounds, jackd dummy backend, period 256 frames at 48 kHz\n", rounds);
    std::vector<double> portMs;
    std::vector<double> serverMs;
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        // A port goes and returns.
        client.Close();
        while (program.devices.OutputState() != DeviceWatch::State::Waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!client.Open())
            return 1;
        client.Clear();
        const Clock::time_point portBack = Clock::now();
        portMs.push_back(FirstMessageMs(client, portBack));

        // The server is killed and returns (the tester's clients close first: libjack).
        client.Close();
        server.Kill();
        while (program.service.Connected() || program.service.HoldsDeadClient())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!server.Start())
            return 1;
        const Clock::time_point serverBack = Clock::now();
        if (!client.Open())
            return 1;
        client.Clear();
        serverMs.push_back(FirstMessageMs(client, serverBack));
        failed = failed || portMs.back() < 0 || serverMs.back() < 0;
        std::printf("  round %d: port back -> first message %.1f ms, server back -> first message %.1f ms\n",
            round + 1, portMs.back(), serverMs.back());
    }
    Summary("port back -> first message", portMs);
    Summary("server back -> first message", serverMs);
    std::printf("  (server back: jackd accepts clients; the program looks for it once a second)\n");
    std::printf("  longest Reconnect on the owner thread (the window's stall): %.1f ms\n",
        Ms(program.longestReconnect.load()));
    return failed ? 1 : 0;
}
