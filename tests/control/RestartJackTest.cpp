// A JACK server killed and started again, over and over, while another program lists the
// server's ports every 20 ms (as a patchbay does): every time the server is back, with the
// devices (a process of their own) opening their clients as soon as it takes them, the
// program connects both devices again and a note goes through, whatever order JACK's news
// arrives in.
#include "JackTestServer.h"
#include "ReconnectFixture.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <string>
#include <vector>

using namespace velkor;
using velkor::test::JackChildProcess;
using velkor::test::JackTestServer;
using velkor::test::Program;

namespace {

using State = DeviceWatch::State;

constexpr int kRestarts = 50;
const std::string kKeys = "JACK: keys:out";
const std::string kSynth = "JACK: synth:in";

// Whether the server lets another client in now, for a failure's message.
std::string ServerTakesAClient()
{
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("restart-probe", JackNoStartServer, &status);
    if (probe == nullptr)
        return "the server takes no client (status " + std::to_string(static_cast<int>(status)) + ")";
    jack_client_close(probe);
    return "the server takes a client";
}

// Every input and output the program lists, for a failure's message.
std::vector<std::string> Listed(Program& program)
{
    const int inputs = program.service.InputCount();
    const int outputs = program.service.OutputCount();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(inputs) + static_cast<std::size_t>(outputs));
    for (int i = 0; i < inputs; ++i)
        names.push_back("in " + program.service.InputName(i));
    for (int i = 0; i < outputs; ++i)
        names.push_back("out " + program.service.OutputName(i));
    return names;
}

TEST(JackRestart, EveryServerReturnUnderPortListingChurnConnectsBothDevices)
{
    VELKOR_REQUIRE_JACKD();
    JackTestServer server(
        JackTestServer::Options{ .period = 256, .synchronous = false, .probeElsewhere = true });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackChildProcess churn(VELKOR_PORT_LIST_CHURN);
    ASSERT_TRUE(churn.Start());
    JackChildProcess device(VELKOR_TEST_DEVICE);
    Program program;
    ASSERT_TRUE(device.Start());
    ASSERT_TRUE(program.ReconnectUntil(
        [&] {
            program.Select(kKeys, kSynth);
            const Engine::Guard locked = program.engine->Lock();
            return locked.Configuration().midiOutDevice >= 0 && locked.Configuration().midiInSelection >= 1;
        },
        std::chrono::seconds(90))) // the device's clients join the graph late beside the churn
        << "the device " << (device.WaitExit(std::chrono::milliseconds(0)) < 0 ? "runs" : "has ended")
        << "; listed: " << testing::PrintToString(Listed(program)) << "; the program's client: \""
        << program.service.ClientName() << "\", " << program.service.ClientError() << "; "
        << ServerTakesAClient();
    // The device's ports may be listed a moment before its clients take connections (a
    // loaded machine): the first open then fails with its message, as it would for a
    // player, and the watch tries again.
    try {
        program.devices.OpenDevices();
    } catch (const DeviceError&) {
    }
    program.devices.Watch();
    ASSERT_TRUE(
        program.ReconnectUntil([&] { return program.Both(State::Connected); }, std::chrono::seconds(90)));
    int exit = -1;
    program.ReconnectUntil([&] { return (exit = device.WaitExit(std::chrono::milliseconds(0))) >= 0; },
        std::chrono::seconds(10));
    ASSERT_EQ(exit, 0) << "no note went through the program";

    for (int round = 0; round < kRestarts; ++round) {
        SCOPED_TRACE("restart " + std::to_string(round + 1));
        server.Kill();
        ASSERT_TRUE(program.ReconnectUntil(
            [&] { return program.Both(State::Waiting) && !program.service.HoldsDeadClient(); },
            std::chrono::seconds(10)));
        ASSERT_TRUE(server.Start()) << server.Error();
        ASSERT_TRUE(device.Start());
        ASSERT_TRUE(
            program.ReconnectUntil([&] { return program.Both(State::Connected); }, std::chrono::seconds(90)))
            << "in " << static_cast<int>(program.devices.InputState()) << ", out "
            << static_cast<int>(program.devices.OutputState());
        // Connected means a note goes through, in and out. The device's own clients may still
        // be on their way into the server's graph (jackd can take tens of seconds for that
        // beside a client that lists ports all the time), so the note gets as long as the
        // connection did.
        exit = -1;
        program.ReconnectUntil([&] { return (exit = device.WaitExit(std::chrono::milliseconds(0))) >= 0; },
            std::chrono::seconds(90));
        ASSERT_EQ(exit, 0) << "no note went through the program: " << program.devices.Activity().in.load()
                           << " in, " << program.devices.Activity().out.load() << " out";
    }
}

} // namespace
