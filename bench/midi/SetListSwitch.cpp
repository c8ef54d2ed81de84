// Frames from a footswitch press to the last message of the new song's state, on a private
// JACK server (dummy backend, 48 kHz, synchronous).
//
//     midi_setlist_switch [--switches N] [--periods 64,1024]
//
// The program side is the one the window builds (engine, JACK service, editor model,
// router with the set list attached, PC keyboard, device control) playing a set list of two
// songs; a test client presses the next-song controller (127, then 0 a cycle later) at a
// random frame of a cycle, then the previous-song one, and so on. For each switch the
// arrival of the new state's first and last message (every section's settings, 15 messages)
// is compared with the press: frames after it, and how many switches left entirely in the
// press's own cycle.
#include "JackTestServer.h"
#include "MessageSink.h"
#include "PortBenchRig.h"
#include "RecordingMidiPort.h"
#include "SetListPlayer.h"
#include "SystemMidiService.h"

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

constexpr int kNext = 80;
constexpr int kPrevious = 81;

struct Counting final : MessageSink {
    void SendOrSchedule(ShortMsg, int) noexcept override { ++count; }
    std::size_t count = 0;
};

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

bool Measure(int period, int switches)
{
    JackTestServer server({ .period = period });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return false;
    }
    JackTestClient client("footswitch", "synth");
    if (!client.Open()) {
        std::fprintf(stderr, "cannot open the test client\n");
        return false;
    }

    SystemMidiService service;
    bench::ProgramRig program(service);
    SetListPlayer& setList = program.core.SetList();
    if (!program.Select(client.OutputDevice(), client.InputDevice())) {
        std::fprintf(stderr, "the test ports are not listed\n");
        return false;
    }
    std::size_t stateMessages = 0;
    {
        std::vector<SetListEntry> songs(2);
        for (int i = 0; i < 2; ++i) {
            for (Section& s : songs[static_cast<std::size_t>(i)].state.sections) {
                s.active = 1;
                s.instrument.layers[0].program = 10 + i;
            }
        }
        Engine::Guard locked = program.engine->Lock();
        Counting counting;
        ApplyAllSections(counting, songs[1].state, locked.Configuration());
        stateMessages = counting.count;
        setList.Replace(locked, songs, SetListPlayer::kNone, SetListPlayer::kNone);
        setList.SetControls(locked, { kNext, kPrevious, 0 });
        setList.Select(locked, 0);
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
    client.ReceivedAfterQuiet(std::chrono::milliseconds(50));

    std::vector<long> first;
    std::vector<long> last;
    int sameCycle = 0;
    int lost = 0;
    std::mt19937 random(4321);
    for (int i = 0; i < switches; ++i) {
        client.Clear();
        const int controller = i % 2 == 0 ? kNext : kPrevious;
        const auto frame = static_cast<std::uint32_t>(random() % static_cast<unsigned>(period));
        client.Send({ { { 0xB0, static_cast<std::uint8_t>(controller), 127 }, frame } });
        client.WaitSent();
        const JackTestClient::Event press = client.Sent().at(0);
        if (!client.WaitForReceived(stateMessages, std::chrono::seconds(2))) {
            ++lost;
        } else {
            const std::vector<JackTestClient::Event> got = client.Received();
            first.push_back(static_cast<long>(got.front().Time()) - static_cast<long>(press.Time()));
            const JackTestClient::Event& end = got.at(stateMessages - 1);
            last.push_back(static_cast<long>(end.Time()) - static_cast<long>(press.Time()));
            sameCycle += end.cycleStart == press.cycleStart ? 1 : 0;
        }
        client.Send({ { { 0xB0, static_cast<std::uint8_t>(controller), 0 }, 0 } }); // the release
        client.WaitSent();
    }

    std::printf("\nperiod %d frames at %u Hz, %d switches of %zu messages each, press at a random frame\n",
        period, client.Rate(), switches, stateMessages);
    std::printf("  %-44s %6s %7s %6s %6s\n", "frames after the press", "min", "median", "p99", "max");
    Print("first message of the new state", first);
    Print("last message of the new state", last);
    std::printf("  all in the press's cycle: %d/%zu, lost: %d, output drops: %llu\n", sameCycle, last.size(),
        lost, static_cast<unsigned long long>(service.DroppedMessages()));
    program.devices.CloseDevices();
    return lost == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int switches = 500;
    std::vector<int> periods = { 64, 1024 };
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--switches") == 0 && i + 1 < argc) {
            switches = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--periods") == 0 && i + 1 < argc) {
            periods.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                periods.push_back(std::atoi(item.c_str()));
        } else {
            std::fprintf(stderr, "usage: %s [--switches N] [--periods 64,1024]\n", argv[0]);
            return 2;
        }
    }
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 2;
    }
    for (int period : periods)
        if (!Measure(period, switches))
            return 1;
    return 0;
}
