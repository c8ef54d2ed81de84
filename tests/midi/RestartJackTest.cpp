// A JACK server killed and started again, over and over, while another program lists the
// server's ports every 20 ms (as a patchbay does): every time the server is back, the
// program connects both devices again, whatever order JACK's news arrives in.
#include "JackTestServer.h"
#include "ReconnectFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace velkor;
using velkor::test::JackChildProcess;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::Program;

namespace {

using State = DeviceWatch::State;

constexpr int kRestarts = 50;

TEST(JackRestart, EveryServerReturnUnderPortListingChurnConnectsBothDevices)
{
    VELKOR_REQUIRE_JACKD();
    JackTestServer server(JackTestServer::Options{ .period = 256 });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackChildProcess churn(VELKOR_PORT_LIST_CHURN);
    ASSERT_TRUE(churn.Start());
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    Program program;
    program.Select(client.OutputDevice(), client.InputDevice());
    program.devices.OpenDevices();
    program.devices.Watch();
    ASSERT_TRUE(program.Both(State::Connected));

    for (int round = 0; round < kRestarts; ++round) {
        SCOPED_TRACE("restart " + std::to_string(round + 1));
        // The test's own clients go first: libjack (1.9.21) crashes when a second client
        // of a dead server is closed after the first.
        client.Close();
        server.Kill();
        ASSERT_TRUE(program.ReconnectUntil(
            [&] { return program.Both(State::Waiting) && !program.service.HoldsDeadClient(); },
            std::chrono::seconds(10)));
        ASSERT_TRUE(server.Start()) << server.Error();
        ASSERT_TRUE(client.Open()) << client.Error();
        ASSERT_TRUE(program.ReconnectUntil(
            [&] { return program.Both(State::Connected); }, std::chrono::seconds(90)))
            << "in " << static_cast<int>(program.devices.InputState()) << ", out "
            << static_cast<int>(program.devices.OutputState());
        // Connected means a note goes through, in and out (the new connections take
        // effect at a cycle boundary of the server's choosing).
        bool played = false;
        for (int attempt = 0; attempt < 40 && !played; ++attempt) {
            client.Clear();
            client.Send({ 0x90, 60, 100 });
            client.WaitForReceived(1, std::chrono::milliseconds(250));
            for (const auto& bytes : client.ReceivedAfterQuiet(std::chrono::milliseconds(20)))
                played = played || bytes.Bytes() == std::vector<int>{ 0x90, 60, 0x7E };
        }
        ASSERT_TRUE(played) << "no note went through the program";
    }
}

} // namespace
