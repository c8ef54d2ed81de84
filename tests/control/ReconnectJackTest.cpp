// Devices that go and come back on a private JACK server: a port whose client closes and
// opens again, and a server killed with SIGKILL and started again under its name. The
// test thread plays the owner thread: it runs Reconnect whenever the service says so.
#include "JackTestServer.h"
#include "ReconnectFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace velkor;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

using velkor::test::ByteList;
using velkor::test::Comeback;
using velkor::test::Program;
using State = DeviceWatch::State;
using Clock = std::chrono::steady_clock;

class JackReconnect : public testing::Test {
protected:
    void SetUp() override
    {
        VELKOR_REQUIRE_JACKD();
        ASSERT_TRUE(server_.Start()) << server_.Error();
        ASSERT_TRUE(client_.Open()) << client_.Error();
        program_ = std::make_unique<Program>();
        program_->Select(client_.OutputDevice(), client_.InputDevice());
        program_->devices.OpenDevices();
        program_->devices.Watch();
        ASSERT_TRUE(program_->Both(State::Connected));
        client_.WaitCycles();
        client_.Clear();
    }
    void TearDown() override
    {
        program_.reset();
        client_.Close();
    }

    // A note played into the program arrives at the sink.
    void ExpectPlays(int key)
    {
        client_.Clear();
        client_.Send({ 0x90, static_cast<std::uint8_t>(key), 100 });
        ASSERT_TRUE(client_.WaitForReceived(1, std::chrono::seconds(5)));
        EXPECT_EQ(client_.ReceivedBytes(), (ByteList{ { 0x90, key, 0x7E } }));
    }

    JackTestServer server_{ JackTestServer::Options{ .period = 256 } };
    JackTestClient client_;
    std::unique_ptr<Program> program_;
};

TEST_F(JackReconnect, PortsThatCloseAndOpenAgainAreConnectedAndGivenEverySection)
{
    ExpectPlays(60);
    for (int round = 0; round < 2; ++round) {
        client_.Close();
        ASSERT_TRUE(program_->ReconnectUntil(
            [&] { return program_->Both(State::Waiting); }, std::chrono::seconds(5)));
        EXPECT_FALSE(program_->devices.InputOpen());
        EXPECT_FALSE(program_->devices.OutputOpen());
        EXPECT_EQ(program_->devices.OutputName(), client_.InputDevice());

        ASSERT_TRUE(client_.Open()) << client_.Error();
        client_.Clear();
        const Clock::time_point back = Clock::now();
        ASSERT_TRUE(program_->ReconnectUntil(
            [&] { return program_->Both(State::Connected); }, std::chrono::seconds(5)));
        const ByteList expected = Comeback();
        ASSERT_TRUE(client_.WaitForReceived(expected.size(), std::chrono::seconds(5)));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - back).count();
        RecordProperty("round" + std::to_string(round) + "_ms_to_sections", std::to_string(ms));
        EXPECT_EQ(client_.ReceivedBytes(), expected);
        ExpectPlays(61 + round);
    }
}

TEST_F(JackReconnect, ServerKilledAndStartedAgainIsFoundAndGivenEverySection)
{
    ExpectPlays(60);
    // The test's own clients go first: libjack (1.9.21) crashes when a second client of a
    // dead server is closed after the first, and the program releases its own at once.
    client_.Close();
    server_.Kill();
    ASSERT_TRUE(
        program_->ReconnectUntil([&] { return !program_->service.Connected(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(program_->ReconnectUntil(
        [&] { return program_->Both(State::Waiting) && !program_->service.HoldsDeadClient(); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(program_->service.Connected());

    ASSERT_TRUE(server_.Start()) << server_.Error();
    ASSERT_TRUE(client_.Open()) << client_.Error();
    client_.Clear();
    ASSERT_TRUE(
        program_->ReconnectUntil([&] { return program_->Both(State::Connected); }, std::chrono::seconds(10)));
    EXPECT_TRUE(program_->service.Connected());
    const ByteList expected = Comeback();
    ASSERT_TRUE(client_.WaitForReceived(expected.size(), std::chrono::seconds(5)));
    EXPECT_EQ(client_.ReceivedBytes(), expected);
    ExpectPlays(62);
}

} // namespace
