// Devices that go and come back on a private JACK server: a port whose client closes and
// opens again, and a server killed with SIGKILL and started again under its name. The
// test thread plays the owner thread: it runs Reconnect whenever the service says so.
#include "DeviceControl.h"
#include "EditorModel.h"
#include "Engine.h"
#include "InputRouter.h"
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "OwnerRequests.h"
#include "PcKeyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using namespace velkor;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

using Clock = std::chrono::steady_clock;
using ByteList = std::vector<std::vector<int>>;
using State = DeviceWatch::State;

// Counts the service's news; the test thread waits for it.
class NewsOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { }
    void RedrawField(int) noexcept override { }
    void RedrawEditor() noexcept override { }
    void DevicesChanged() noexcept override
    {
        {
            std::lock_guard lock(mutex_);
            ++news_;
        }
        changed_.notify_all();
    }
    void ShowError(std::string_view) override { }

    // Waits for news after `seen`, up to timeout; returns the count now.
    int WaitNews(int seen, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return news_ > seen; });
        return news_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int news_ = 0;
};

struct Program {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    JackMidiService service;
    NewsOwner owner;
    EditorModel editor;
    InputRouter router{ *engine, editor, owner };
    PcKeyboard pc{ *engine, router };
    DeviceControl devices{ *engine, service, router, pc, owner };
    int seen = 0;

    Program()
    {
        Engine::Guard locked = engine->Lock();
        editor.Bind(&locked.keyboard.CurrentSection().instrument);
        editor.ShowInstrument(locked);
    }
    ~Program() { devices.CloseDevices(); }

    void Select(const std::string& input, const std::string& output)
    {
        for (int i = 0; i < service.InputCount(); ++i)
            if (service.InputName(i) == input)
                engine->Lock().config.midiInSelection = i + 1;
        for (int i = 0; i < service.OutputCount(); ++i)
            if (service.OutputName(i) == output)
                engine->Lock().config.midiOutDevice = i;
    }

    // The owner thread's loop: Reconnect on every piece of news until done() holds.
    bool ReconnectUntil(const std::function<bool()>& done, std::chrono::seconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            const int now = owner.WaitNews(seen, left);
            if (now == seen)
                continue;
            seen = now;
            devices.Reconnect();
        }
        return true;
    }
    bool Both(State state) const { return devices.InputState() == state && devices.OutputState() == state; }
};

// What a returning output gets: the silence of Reset, then every section's settings.
ByteList Comeback()
{
    ByteList expected;
    for (int c = 0; c < 16; ++c)
        for (int controller : { 123, 120, 121 })
            expected.push_back({ 0xB0 + c, controller, 0 });
    for (int ch : { 0, 5, 10 }) {
        const ByteList apply = { { 0xC0 + ch, 0 }, { 0xE0 + ch, 0, 64 }, { 0xB0 + ch, 7, 64 },
            { 0xB0 + ch, 91, 0 }, { 0xB0 + ch, 93, 0 } };
        expected.insert(expected.end(), apply.begin(), apply.end());
    }
    return expected;
}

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
