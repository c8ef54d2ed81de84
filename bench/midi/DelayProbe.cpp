// How exactly delayed layers leave on JACK: a two-client probe on a private server.
//
//     midi_delay_probe [--notes N] [--periods 64,256,1024] [--delays 1,100,1000]
//
// A test source (keys:out) plays note-ons at random frames, one per cycle, into the
// program (router, engine, timing wheel and JACK backend, as the window builds it), whose
// only layer is delayed by d ticks; a test sink (synth:in) records the frame each one
// arrives at. The error of each is its arrival minus (its key's frame + d x 10 ms in
// frames); printed as min, median and max per period and delay.
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "PortBenchRig.h"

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

std::vector<int> List(const char* text)
{
    std::vector<int> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(std::atoi(item.c_str()));
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    int notes = 40;
    std::vector<int> periods = { 64, 256, 1024 };
    std::vector<int> delays = { 1, 100, 1000 };
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--notes") == 0)
            notes = std::clamp(std::atoi(argv[i + 1]), 1, 100);
        else if (std::strcmp(argv[i], "--periods") == 0)
            periods = List(argv[i + 1]);
        else if (std::strcmp(argv[i], "--delays") == 0)
            delays = List(argv[i + 1]);
    }
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 1;
    }
    std::mt19937 random(20261222);
    std::printf(
        "%-7s %-6s %6s %6s %8s %6s %5s\n", "period", "delay", "notes", "min", "median", "max", "lost");
    for (const int period : periods) {
        JackTestServer server({ .period = period });
        if (!server.Start()) {
            std::fprintf(stderr, "%s\n", server.Error().c_str());
            return 1;
        }
        JackTestClient client;
        if (!client.Open()) {
            std::fprintf(stderr, "%s\n", client.Error().c_str());
            return 1;
        }
        {
            JackMidiService jack;
            bench::ProgramRig rig(jack);
            if (!rig.Select(client.OutputDevice(), client.InputDevice())) {
                std::fprintf(stderr, "the test ports are not listed\n");
                return 1;
            }
            rig.engine->StartTicking();
            rig.devices.OpenDevices();
            client.WaitCycles(10);
            for (const int delay : delays) {
                {
                    Engine::Guard locked = rig.engine->Lock();
                    auto& layers = locked.Keyboard().sections[0].instrument.layers;
                    for (std::size_t l = 0; l < layers.size(); ++l) {
                        layers[l].active = l == 0 ? 1 : 0;
                        layers[l].delay = delay;
                    }
                }
                client.ReceivedAfterQuiet(std::chrono::milliseconds(200));
                client.Clear();
                std::uniform_int_distribution<int> frame(0, period - 1);
                std::uniform_int_distribution<int> gap(3, 17); // ms: keys land anywhere in a tick
                for (int n = 0; n < notes; ++n) {
                    client.Send({ 0x90, static_cast<std::uint8_t>(36 + n), 100 },
                        static_cast<std::uint32_t>(frame(random)));
                    client.WaitSent();
                    std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
                }
                const auto wait = std::chrono::milliseconds(delay * 10 + 2000);
                client.WaitForReceived(static_cast<std::size_t>(notes), wait);
                const std::vector<JackTestClient::Event> sent = client.Sent();
                const std::vector<JackTestClient::Event> got = client.Received();
                std::vector<long> errors;
                for (const auto& r : got) {
                    if ((r.data[0] & 0xF0) != 0x90)
                        continue;
                    for (const auto& s : sent)
                        if (s.data[1] == r.data[1]) {
                            const std::uint32_t due
                                = s.Time() + static_cast<std::uint32_t>(delay) * client.Rate() / 100;
                            errors.push_back(static_cast<std::int32_t>(r.Time() - due));
                        }
                }
                std::sort(errors.begin(), errors.end());
                const int lost = notes - static_cast<int>(errors.size());
                if (errors.empty()) {
                    std::printf("%-7d %-6d %6d %6s %8s %6s %5d\n", period, delay, notes, "-", "-", "-", lost);
                } else {
                    std::printf("%-7d %-6d %6zu %6ld %8ld %6ld %5d\n", period, delay, errors.size(),
                        errors.front(), errors[errors.size() / 2], errors.back(), lost);
                }
                std::fflush(stdout);
                // Every note ends before the next round, so the notes are fresh again.
                for (int n = 0; n < notes; ++n)
                    client.Send({ 0x80, static_cast<std::uint8_t>(36 + n), 0 });
                client.WaitSent();
                client.WaitForReceived(static_cast<std::size_t>(notes) * 2, wait);
            }
        }
        client.Close();
    }
    std::printf("errors in frames at 48 kHz: arrival - (key + delay x 10 ms)\n");
    return 0;
}
