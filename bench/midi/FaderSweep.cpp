// A fader of the keyboard bound to section 1's volume, swept at 1,000 controller messages
// a second for 10 s on a private JACK server (dummy backend, 48 kHz, synchronous):
//
//     midi_fader_sweep [--seconds S] [--rate R] [--periods 64,256,1024]
//
// The program side is the one the window builds (engine, JACK service, editor model, router
// with the control bindings attached, PC keyboard, device control); section 1 plays four
// layers, so each fader step sends four volume messages. The fader goes up and down by one
// at each message, so every message changes the volume. Reported: messages lost (router
// inbox, output ring, or never arrived), the longest process callback, and the frames from
// each controller message to its section's first volume message (min, median, p99, max).
#include "ControlBindings.h"
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "PortBenchRig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace velkor;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

constexpr int kFader = 7;

void Print(const char* what, std::vector<long> v)
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    const auto rank = [&](double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    std::printf("  %-44s %6ld %7ld %6ld %6ld\n", what, v.front(), rank(0.5), rank(0.99), v.back());
}

// Sends the sweep, one batch a cycle, and returns how many messages it holds.
long Sweep(JackTestClient& client, int period, int seconds, int rate)
{
    // Frames between messages, carried over from cycle to cycle; the fader starts at the
    // section's volume and moves by one each time, 1..127 and back.
    const std::uint32_t spacing = client.Rate() / static_cast<std::uint32_t>(rate);
    const long total = static_cast<long>(seconds) * rate;
    long sent = 0;
    int value = 64;
    int step = 1;
    std::uint32_t next = 0; // frame of the next message within the stream
    while (sent < total) {
        std::vector<JackTestClient::Timed> batch;
        while (next < static_cast<std::uint32_t>(period) && sent + static_cast<long>(batch.size()) < total) {
            if (value + step > 127 || value + step < 1)
                step = -step;
            value += step;
            batch.push_back({ { 0xB0, kFader, static_cast<std::uint8_t>(value) }, next });
            next += spacing;
        }
        next -= static_cast<std::uint32_t>(period);
        sent += static_cast<long>(batch.size());
        client.Send(batch); // one cycle
        if (!client.WaitSent())
            break;
    }
    return total;
}

// Prints what arrived against what was sent; returns how many controller messages did not
// come back as a volume message.
long Report(int period, JackTestClient& client, double elapsed, std::uint64_t inboxDrops,
    const JackMidiService& service)
{
    const std::vector<JackTestClient::Event> got = client.ReceivedAfterQuiet();
    const std::vector<JackTestClient::Event> causes = client.Sent();
    // The i-th controller's first message is the i-th volume message on layer 1's channel.
    std::vector<long> frames;
    std::size_t arrived = 0;
    for (const JackTestClient::Event& e : got) {
        if (e.size != 3 || e.data[0] != 0xB0 || e.data[1] != kFader)
            continue;
        if (arrived < causes.size())
            frames.push_back(static_cast<long>(e.Time()) - static_cast<long>(causes[arrived].Time()));
        ++arrived;
    }
    const long lost = static_cast<long>(causes.size()) - static_cast<long>(arrived);
    std::printf(
        "\nperiod %d frames at %u Hz: %zu controller messages in %.1f s (%.0f a second), %zu received\n",
        period, client.Rate(), causes.size(), elapsed, static_cast<double>(causes.size()) / elapsed,
        got.size());
    std::printf("  %-44s %6s %7s %6s %6s\n", "frames from the controller", "min", "median", "p99", "max");
    Print("to the section's first volume message", frames);
    std::printf(
        "  lost: %ld, router inbox drops: %llu, output drops: %llu, longest process callback: %.1f us\n",
        lost, static_cast<unsigned long long>(inboxDrops),
        static_cast<unsigned long long>(service.DroppedMessages()),
        static_cast<double>(service.LongestCycle().count()) / 1000.0);
    return lost;
}

bool Measure(int period, int seconds, int rate)
{
    JackTestServer server({ .period = period });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return false;
    }
    JackTestClient client("fader", "synth", 1 << 18);
    if (!client.Open()) {
        std::fprintf(stderr, "cannot open the test client\n");
        return false;
    }
    JackMidiService service;
    bench::ProgramRig program(service);
    ControlBindings& controls = program.core.Controls();
    if (!program.Select(client.OutputDevice(), client.InputDevice())) {
        std::fprintf(stderr, "the test ports are not listed\n");
        return false;
    }
    {
        Engine::Guard locked = program.engine->Lock();
        Section& s = locked.Keyboard().sections[0];
        s.active = 1;
        s.volume = 64;
        for (Layer& layer : s.instrument.layers)
            layer.active = 1;
        controls.Bind(
            locked, ControlOf(0, BindableKind::Volume), { ControlSource::Type::Controller, 0, kFader });
    }
    program.engine->StartTicking();
    try {
        program.devices.OpenDevices();
    } catch (const DeviceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    client.WaitCycles(10); // the new connections are in use
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The fader at the section's volume first: caught up, nothing sent.
    client.Send({ { { 0xB0, kFader, 64 }, 0 } });
    client.WaitSent();
    client.ReceivedAfterQuiet(std::chrono::milliseconds(50));
    client.Clear();

    const auto start = std::chrono::steady_clock::now();
    const long total = Sweep(client, period, seconds, rate);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    client.WaitForReceived(static_cast<std::size_t>(total) * 4, std::chrono::seconds(5));

    const long lost = Report(period, client, elapsed, program.router.Dropped(), service);
    program.devices.CloseDevices();
    return lost == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    int rate = 1000;
    std::vector<int> periods = { 64, 256, 1024 };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
            rate = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--periods") == 0 && i + 1 < argc) {
            periods.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                periods.push_back(std::atoi(item.c_str()));
        } else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--rate R] [--periods 64,256,1024]\n", argv[0]);
            return 2;
        }
    }
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 2;
    }
    for (int period : periods)
        if (!Measure(period, seconds, rate))
            return 1;
    return 0;
}
