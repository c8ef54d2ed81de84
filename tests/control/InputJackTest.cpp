// Played input is never lost on real ports: a message in every cycle across a reset (from
// controller 121 or from the window's button) all arrives, in order, and what a key, the
// pedal or the wheel held across the reset is released; and what the keyboard plays from
// the moment the program's input is connected at start is played.
#include "JackTestServer.h"
#include "ReconnectFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::Program;

namespace {

using Event = JackTestClient::Event;
using Clock = std::chrono::steady_clock;

// What output channel 0 holds at the end of a stream: key 60, the pedal and the wheel.
struct Held {
    bool note = false;
    bool pedal = false;
    bool wheel = false;
};

Held HeldAtEnd(const ByteList& out)
{
    Held held;
    for (const std::vector<int>& m : out) {
        if (m.empty() || (m[0] & 0x0F) != 0)
            continue;
        const int kind = m[0] & 0xF0;
        if (kind == 0x90 && m[1] == 60)
            held.note = m[2] != 0;
        else if ((kind == 0x80 && m[1] == 60) || (kind == 0xB0 && (m[1] == 123 || m[1] == 120)))
            held.note = false;
        else if (kind == 0xB0 && m[1] == 64)
            held.pedal = m[2] >= 64;
        else if (kind == 0xB0 && m[1] == 121)
            held.pedal = held.wheel = false;
        else if (kind == 0xE0)
            held.wheel = !(m[1] == 0 && m[2] == 64);
    }
    return held;
}

// The last message a reset sends: section 3's chorus.
const std::vector<int> kLastOfReset = { 0xBA, 93, 0 };

enum class Trigger { Controller121, Button };

struct ResetCase {
    int period;
    Trigger trigger;
};

std::string CaseName(const testing::TestParamInfo<ResetCase>& info)
{
    return std::string(info.param.trigger == Trigger::Button ? "Button" : "Controller121") + "At"
        + std::to_string(info.param.period);
}

class InputAcrossReset : public testing::TestWithParam<ResetCase> {
protected:
    void SetUp() override
    {
        VELKOR_REQUIRE_JACKD();
        server_ = std::make_unique<JackTestServer>(JackTestServer::Options{ .period = GetParam().period });
        ASSERT_TRUE(server_->Start()) << server_->Error();
        ASSERT_TRUE(client_.Open()) << client_.Error();
        program_ = std::make_unique<Program>();
        program_->Select(client_.OutputDevice(), client_.InputDevice());
        program_->devices.OpenDevices();
        // The new connections take effect at a cycle boundary of the server's choosing:
        // wait until an active-sensing byte makes the round trip through the program.
        bool linked = false;
        for (int attempt = 0; attempt < 50 && !linked; ++attempt) {
            client_.Send(std::vector<std::uint8_t>{ 0xFE });
            linked = client_.WaitForReceived(1, std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(linked) << "nothing came back through the program";
        client_.ReceivedAfterQuiet(std::chrono::milliseconds(50));
        client_.Clear();
    }
    void TearDown() override
    {
        program_.reset();
        client_.Close();
        server_.reset();
    }

    std::unique_ptr<JackTestServer> server_;
    JackTestClient client_;
    std::unique_ptr<Program> program_;
};

TEST_P(InputAcrossReset, EveryCycleArrivesInOrderAfterTheResetAndWhatWasHeldIsReleased)
{
    const ResetCase c = GetParam();
    // One message a cycle: the reset's cause, then on channel 1 a key, the pedal and the
    // wheel taken and let go again while the reset runs, then pass-through notes on
    // channel 10, which leave unchanged.
    std::vector<std::vector<std::uint8_t>> play;
    if (c.trigger == Trigger::Controller121)
        play.push_back({ 0xB0, 121, 0 });
    else
        play.push_back({ 0x99, 1, 1 });
    for (const std::vector<std::uint8_t>& m : std::vector<std::vector<std::uint8_t>>{ { 0x90, 60, 40 },
             { 0xB0, 64, 127 }, { 0xE0, 0, 127 }, { 0x80, 60, 64 }, { 0xB0, 64, 0 }, { 0xE0, 0, 64 } })
        play.push_back(m);
    const std::size_t firstPassThrough = play.size();
    while (play.size() < 64)
        play.push_back({ 0x99, static_cast<std::uint8_t>(play.size()), 100 });
    for (const auto& m : play)
        client_.Send(m);

    if (c.trigger == Trigger::Controller121) {
        ASSERT_GT(program_->owner.WaitResets(0, std::chrono::seconds(5)), 0);
    } else {
        for (int i = 0; i < 5000 && client_.Sent().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    program_->devices.ResetAll(); // on this thread, which owns the devices
    ASSERT_TRUE(client_.WaitSent(std::chrono::seconds(10)));
    const ByteList got = [&] {
        ByteList bytes;
        for (const Event& e : client_.ReceivedAfterQuiet(std::chrono::milliseconds(200)))
            bytes.push_back(e.Bytes());
        return bytes;
    }();

    // A message in every cycle, none skipped.
    const std::vector<Event> sent = client_.Sent();
    ASSERT_EQ(sent.size(), play.size());
    for (std::size_t i = 1; i < sent.size(); ++i)
        ASSERT_EQ(sent[i].cycleStart - sent[i - 1].cycleStart, static_cast<std::uint32_t>(c.period)) << i;

    // Every pass-through note arrived, in order.
    ByteList passed;
    ByteList wanted;
    for (const std::vector<int>& m : got)
        if (m[0] == 0x99)
            passed.push_back(m);
    for (std::size_t i = c.trigger == Trigger::Button ? 0 : firstPassThrough; i < play.size(); ++i)
        if (play[i][0] == 0x99)
            wanted.push_back(std::vector<int>(play[i].begin(), play[i].end()));
    EXPECT_EQ(passed, wanted);

    const auto resetEnd = std::find(got.begin(), got.end(), kLastOfReset);
    ASSERT_NE(resetEnd, got.end()) << "the reset sent nothing";
    if (c.trigger == Trigger::Controller121) {
        // Everything after the controller plays after the reset.
        EXPECT_EQ(std::count_if(got.begin(), resetEnd, [](const auto& m) { return m[0] == 0x99; }), 0);
    }
    const Held held = HeldAtEnd(got);
    EXPECT_FALSE(held.note) << "key 60 still sounds";
    EXPECT_FALSE(held.pedal) << "the pedal is still down";
    EXPECT_FALSE(held.wheel) << "the wheel is still bent";
    EXPECT_EQ(program_->router.Dropped(), 0u);
    EXPECT_FALSE(program_->router.ResetPending());
}

INSTANTIATE_TEST_SUITE_P(Periods, InputAcrossReset,
    testing::Values(ResetCase{ 64, Trigger::Controller121 }, ResetCase{ 256, Trigger::Controller121 },
        ResetCase{ 1024, Trigger::Controller121 }, ResetCase{ 64, Trigger::Button },
        ResetCase{ 256, Trigger::Button }, ResetCase{ 1024, Trigger::Button }),
    CaseName);

// The keyboard plays one message a cycle from before the program opens its devices: every
// message sent in a cycle in which the keyboard's port was connected is played.
TEST(InputAtStart, EverythingPlayedFromTheFirstConnectionIsPlayed)
{
    VELKOR_REQUIRE_JACKD();
    JackTestServer server(JackTestServer::Options{ .period = 128 });
    ASSERT_TRUE(server.Start()) << server.Error();
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    Program program;
    program.Select(client.OutputDevice(), client.InputDevice());
    constexpr int kCycles = 400; // a second at 128 frames
    for (int i = 0; i < kCycles; ++i)
        client.Send({ 0x99, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(1 + i / 128) });
    ASSERT_TRUE(client.WaitCycles(20));
    program.devices.OpenDevices();
    ASSERT_TRUE(client.WaitSent(std::chrono::seconds(20)));
    const std::vector<Event> got = client.ReceivedAfterQuiet(std::chrono::milliseconds(200));
    ByteList wanted;
    for (const Event& e : client.Sent())
        if (e.connected)
            wanted.push_back(e.Bytes());
    ASSERT_FALSE(wanted.empty()) << "the program never connected";
    ByteList passed;
    for (const Event& e : got)
        if (e.Bytes()[0] == 0x99)
            passed.push_back(e.Bytes());
    EXPECT_EQ(passed, wanted) << wanted.size() << " sent while connected, " << passed.size() << " played";
}

} // namespace
