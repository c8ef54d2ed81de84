#include "JackMidiService.h"
#include "JackTestServer.h"
#include "RecordingMidiPort.h"
#include "SystemMidiService.h"
#include "WaitFor.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace velkor {
namespace {

using namespace std::chrono_literals;
using test::JackTestClient;
using test::JackTestServer;
using test::WaitFor;
using Bytes = std::vector<std::uint8_t>;

int FindPort(const MidiService& service, const std::string& name, bool input)
{
    const int count = input ? service.InputCount() : service.OutputCount();
    for (int i = 0; i < count; ++i)
        if ((input ? service.InputName(i) : service.OutputName(i)) == name)
            return i;
    return -1;
}

// Stands in for the program: every input message goes straight to the output under a
// lock, as the router sends under the engine lock.
class Relay : public MidiInputHandler {
public:
    void OnMidiInput(ShortMsg msg) noexcept override
    {
        std::lock_guard lock(mutex);
        ++count;
        got.push_back(msg);
        if (out != nullptr)
            out->Send(msg);
    }
    std::mutex mutex;
    MidiOut* out = nullptr;
    std::vector<ShortMsg> got; // mutex
    std::atomic<int> count{ 0 }; // read without the lock by the tests
};

class JackPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VELKOR_REQUIRE_JACKD();
        ASSERT_TRUE(server_.Start()) << server_.Error();
        ASSERT_TRUE(client_.Open()) << client_.Error();
    }

    // keys:out -> velkor:in_1 -> relay -> velkor:out_1 -> synth:in
    void OpenRelay(MidiService& service)
    {
        // The test client's ports are listed once the server has told every client of them,
        // which can take a while on a loaded machine.
        int in = -1;
        int out = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((in < 0 || out < 0) && std::chrono::steady_clock::now() < deadline) {
            in = FindPort(service, client_.OutputDevice(), true);
            out = FindPort(service, client_.InputDevice(), false);
            if (in < 0 || out < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        out_ = service.OpenOutput(out);
        in_ = service.OpenInput(in, relay_);
        ASSERT_NE(out_, nullptr);
        ASSERT_NE(in_, nullptr);
        {
            std::lock_guard lock(relay_.mutex);
            relay_.out = out_.get();
        }
        in_->Start();
        ASSERT_TRUE(client_.WaitCycles());
    }

    void CloseRelay()
    {
        if (in_ != nullptr)
            in_->Close();
        {
            std::lock_guard lock(relay_.mutex);
            relay_.out = nullptr;
        }
        if (out_ != nullptr)
            out_->Close();
        in_.reset();
        out_.reset();
    }

    void TearDown() override { CloseRelay(); }

    JackTestServer server_;
    JackTestClient client_;
    JackMidiService service_;
    Relay relay_;
    std::unique_ptr<MidiIn> in_;
    std::unique_ptr<MidiOut> out_;
};

TEST_F(JackPortTest, ListsOtherClientsPortsInNaturalOrderButNeverItsOwn)
{
    // Extra ports: natural order, and a name longer than a device name may be.
    jack_client_t* extra = jack_client_open("extra", JackNoStartServer, nullptr);
    ASSERT_NE(extra, nullptr);
    const std::string longPort(150, 'p');
    for (const std::string& name : { std::string("cap_10"), std::string("cap_2"), longPort })
        ASSERT_NE(
            jack_port_register(extra, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    // An audio port is no MIDI device.
    ASSERT_NE(jack_port_register(extra, "audio", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0), nullptr);
    // A process callback, as every real client has: jackd in --sync mode stalls a close
    // for its client timeout after a client without one was connected into the graph.
    jack_set_process_callback(
        extra, [](jack_nframes_t, void*) { return 0; }, nullptr);
    ASSERT_EQ(jack_activate(extra), 0); // JACK connects only ports of active clients

    ASSERT_NO_FATAL_FAILURE(OpenRelay(service_)); // registers velkor:in_1 and velkor:out_1
    ASSERT_EQ(service_.ClientName(), "velkor");

    std::vector<std::string> inputs;
    inputs.reserve(static_cast<std::size_t>(service_.InputCount()));
    for (int i = 0; i < service_.InputCount(); ++i)
        inputs.push_back(service_.InputName(i));
    const std::vector<std::string> expected = { "JACK: extra:cap_2", "JACK: extra:cap_10",
        ("JACK: extra:" + longPort).substr(0, 126), "JACK: keys:out" };
    EXPECT_EQ(inputs, expected);

    std::vector<std::string> outputs;
    outputs.reserve(static_cast<std::size_t>(service_.OutputCount()));
    for (int i = 0; i < service_.OutputCount(); ++i)
        outputs.push_back(service_.OutputName(i));
    EXPECT_EQ(outputs, std::vector<std::string>{ "JACK: synth:in" });

    // The cut name still opens its port.
    Relay other;
    EXPECT_NE(service_.OpenInput(2, other), nullptr);
    jack_client_close(extra);
}

// The core promise: a relay through the program adds nothing. Every message arrives in
// the cycle it was played in, at its frame, with 1, 2 or 3 bytes by its status.
TEST_F(JackPortTest, RelaysInTheSameCycleAtTheSameFrame)
{
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service_));
    const std::vector<JackTestClient::Timed> played = {
        { { 0x90, 60, 100 }, 0 }, // note on
        { { 0xC1, 5 }, 17 }, // program change: 2 bytes
        { { 0xB2, 7, 90 }, 17 }, // same frame: order kept
        { { 0xD3, 64 }, 40 }, // channel pressure
        { { 0xE4, 0, 64 }, 41 }, // pitch bend
        { { 0xF8 }, 100 }, // timing clock
        { { 0xFE }, 101 }, // active sensing
        { { 0xF1, 0x23 }, 120 }, // MTC quarter frame
        { { 0xF2, 1, 2 }, 130 }, // song position
        { { 0xFA }, 131 }, // start
        { { 0x80, 60, 0 }, 255 }, // last frame of the period
    };
    client_.Send(played);
    ASSERT_TRUE(client_.WaitForReceived(played.size())) << client_.ReceivedCount();
    const auto sent = client_.Sent();
    ASSERT_TRUE(client_.WaitCycles()) << "the process cycles stopped"; // room for anything extra
    const auto got = client_.Received();
    ASSERT_EQ(got.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(got[i].Bytes(), std::vector<int>(played[i].bytes.begin(), played[i].bytes.end())) << i;
        EXPECT_EQ(got[i].frame, played[i].frame) << i;
        EXPECT_EQ(got[i].Time(), sent[i].Time()) << i; // same cycle: 0 frames added
    }
}

// Sysex and messages without a length (stray data bytes, undefined statuses) never pass,
// neither as input nor as output.
TEST_F(JackPortTest, SysexAndMessagesWithoutLengthNeverPass)
{
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service_));
    client_.Send({ { { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }, 0 }, { { 0x90, 61, 1 }, 10 } });
    ASSERT_TRUE(client_.WaitForReceived(1));
    for (ShortMsg m :
        { MakeMsg(0xF0, 1, 2), MakeMsg(0xF7, 0), MakeMsg(0xF4, 0), MakeMsg(0xFD, 0), MakeMsg(0x40, 1, 2) })
        out_->Send(m);
    out_->Send(MakeMsg(0x90, 62, 2));
    ASSERT_TRUE(client_.WaitForReceived(2)) << "the note sent after them did not arrive";
    EXPECT_EQ(client_.ReceivedCount(), 2u); // what was sent before the last note arrived before it
    EXPECT_EQ(client_.ReceivedBytes(), (std::vector<std::vector<int>>{ { 0x90, 61, 1 }, { 0x90, 62, 2 } }));
    std::lock_guard lock(relay_.mutex);
    EXPECT_EQ(relay_.count.load(), 1); // the sysex never reached the handler
}

// Two threads standing in for the UI and the tick thread send through the ring while
// notes are relayed from the process thread: everything arrives, each thread's messages
// in their order, the ring's at frame 0.
TEST_F(JackPortTest, SendsFromOtherThreadsArriveInOrderAtFrameZero)
{
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service_));
    constexpr int kPerThread = 2000;
    auto sender = [&](int channel) {
        for (int i = 0; i < kPerThread; ++i) {
            {
                std::lock_guard lock(relay_.mutex); // the engine lock serialises senders
                out_->Send(MakeMsg(0xB0 | channel, i % 128, i / 128));
            }
            if (i % 64 == 0)
                std::this_thread::sleep_for(1ms);
        }
    };
    std::thread ui(sender, 1);
    std::thread tick(sender, 2);
    for (int i = 0; i < 20; ++i) {
        client_.Send({ { { 0x90, 60, 100 }, 33 } });
        std::this_thread::sleep_for(2ms);
    }
    ui.join();
    tick.join();
    ASSERT_TRUE(client_.WaitForReceived(2 * kPerThread + 20, 5s)) << client_.ReceivedCount();
    int next[3] = { 0, 0, 0 };
    int notes = 0;
    for (const auto& e : client_.Received()) {
        if (e.data[0] == 0x90) {
            ++notes;
            EXPECT_EQ(e.frame, 33u);
            continue;
        }
        const int channel = e.data[0] & 0x0F;
        ASSERT_TRUE(channel == 1 || channel == 2);
        EXPECT_EQ(e.data[1] + 128 * e.data[2], next[channel]++);
        EXPECT_EQ(e.frame, 0u);
    }
    EXPECT_EQ(notes, 20);
    EXPECT_EQ(next[1], kPerThread);
    EXPECT_EQ(next[2], kPerThread);
    EXPECT_EQ(service_.DroppedMessages(), 0u);
}

// A flood sent from other threads never takes the place of a played note: however much
// the ring holds, a note relayed in a cycle leaves in that cycle, at its frame.
TEST_F(JackPortTest, AFloodFromOtherThreadsNeverCrowdsOutAPlayedNote)
{
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service_));
    constexpr int kFlood = 20000; // far more than one cycle's port buffer holds
    {
        std::lock_guard lock(relay_.mutex);
        for (int i = 0; i < kFlood; ++i)
            out_->Send(MakeMsg(0xB1, i % 128, 0));
    }
    constexpr int kNotes = 10;
    for (int i = 0; i < kNotes; ++i) {
        client_.Send({ { { 0x90, std::uint8_t(60 + i), 100 }, 33 } });
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(client_.WaitForReceived(kFlood + kNotes, 10s)) << client_.ReceivedCount();
    std::vector<std::uint32_t> sentAt;
    for (const auto& e : client_.Sent())
        sentAt.push_back(e.Time());
    std::vector<std::uint32_t> arrivedAt;
    for (const auto& e : client_.Received())
        if (e.data[0] == 0x90)
            arrivedAt.push_back(e.Time());
    EXPECT_EQ(arrivedAt, sentAt);
    EXPECT_EQ(service_.DroppedMessages(), 0u);
}

// A ring that is full drops the message and counts it; sending never waits.
TEST_F(JackPortTest, FullRingDropsAndCounts)
{
    JackMidiService small({ "velkor", 16 });
    ASSERT_NO_FATAL_FAILURE(OpenRelay(small));
    constexpr int kSent = 5000;
    for (int i = 0; i < kSent; ++i)
        out_->Send(MakeMsg(0xB0, i % 128, (i / 128) % 128));
    const std::uint64_t dropped = small.DroppedMessages();
    EXPECT_GT(dropped, 0u);
    ASSERT_TRUE(client_.WaitForReceived(kSent - dropped, 2s));
    ASSERT_TRUE(client_.WaitCycles()) << "the process cycles stopped"; // room for anything extra
    const auto got = client_.Received();
    EXPECT_EQ(got.size() + dropped, static_cast<std::size_t>(kSent));
    int last = -1;
    for (const auto& e : got) { // what did arrive is in order
        const int i = e.data[1] + 128 * e.data[2];
        EXPECT_GT(i, last);
        last = i;
    }
}

TEST_F(JackPortTest, ResetLeavesBeforeTheOutputCloses)
{
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service_));
    {
        std::lock_guard lock(relay_.mutex);
        relay_.out = nullptr;
    }
    out_->Send(MakeMsg(0xB0, 122, 127)); // as local control on, before the reset
    out_->Reset();
    out_->Close();
    // The port is disconnected once Close returns, and what was sent had left before.
    jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr);
    ASSERT_NE(probe, nullptr);
    const jack_port_t* port = jack_port_by_name(probe, "velkor:out_1");
    EXPECT_TRUE(port == nullptr || jack_port_connected(port) == 0);
    jack_client_close(probe);
    const auto got = client_.ReceivedBytes();
    ASSERT_EQ(got.size(), 33u);
    EXPECT_EQ(got[0], (std::vector<int>{ 0xB0, 122, 127 }));
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(got[1 + 2 * c], (std::vector<int>{ 0xB0 | c, 64, 0 }));
        EXPECT_EQ(got[2 + 2 * c], (std::vector<int>{ 0xB0 | c, 123, 0 }));
    }
    out_->Send(MakeMsg(0x90, 1, 1)); // closed: dropped
    out_->Reset();
    ASSERT_TRUE(client_.WaitCycles()) << "the process cycles stopped";
    EXPECT_EQ(client_.ReceivedCount(), 33u);
}

// What arrives between the connection and Start is delivered at Start, first: the open
// waits a few cycles for its connection, and the keyboard may be playing meanwhile.
TEST_F(JackPortTest, InputDeliversFromStartUntilCloseWhatCameSinceItsConnection)
{
    const int in = FindPort(service_, client_.OutputDevice(), true);
    ASSERT_GE(in, 0);
    in_ = service_.OpenInput(in, relay_);
    ASSERT_NE(in_, nullptr);
    ASSERT_TRUE(client_.WaitCycles());
    client_.Send({ 0x90, 60, 1 });
    ASSERT_TRUE(client_.WaitSent());
    ASSERT_TRUE(client_.WaitCycles()) << "the process cycles stopped"; // the note's cycle has ended
    EXPECT_EQ(relay_.count, 0);
    in_->Start();
    client_.Send({ 0x90, 60, 2 });
    ASSERT_TRUE(client_.WaitSent());
    EXPECT_TRUE(WaitFor([&] { return relay_.count >= 2; }, 10s)) << "the notes were not delivered";
    in_->Close();
    const int count = relay_.count;
    EXPECT_EQ(count, 2);
    {
        std::lock_guard lock(relay_.mutex);
        EXPECT_EQ(relay_.got, (std::vector<ShortMsg>{ MakeMsg(0x90, 60, 1), MakeMsg(0x90, 60, 2) }));
    }
    client_.Send({ 0x90, 60, 3 });
    ASSERT_TRUE(client_.WaitSent());
    ASSERT_TRUE(client_.WaitCycles()) << "the process cycles stopped";
    EXPECT_EQ(relay_.count, count);
}

// Close waits for a callback that is running: once it returns, no callback runs for
// that input, now or later.
TEST_F(JackPortTest, CloseWaitsForTheRunningCallback)
{
    struct Slow : MidiInputHandler {
        void OnMidiInput(ShortMsg) noexcept override
        {
            inside.store(true);
            std::this_thread::sleep_for(100ms);
            calls.fetch_add(1);
            inside.store(false);
        }
        std::atomic<bool> inside{ false };
        std::atomic<int> calls{ 0 };
    } slow;
    const int in = FindPort(service_, client_.OutputDevice(), true);
    ASSERT_GE(in, 0);
    in_ = service_.OpenInput(in, slow);
    ASSERT_NE(in_, nullptr);
    in_->Start();
    ASSERT_TRUE(client_.WaitCycles());
    client_.Send({ 0x90, 60, 1 });
    ASSERT_TRUE(WaitFor([&] { return slow.inside.load(); }, 10s)) << "the note never reached the handler";
    in_->Close();
    EXPECT_FALSE(slow.inside.load());
    EXPECT_EQ(slow.calls.load(), 1);
    client_.Send({ 0x90, 60, 2 });
    ASSERT_TRUE(client_.WaitSent());
    ASSERT_TRUE(client_.WaitCycles()) << "the process cycles stopped";
    EXPECT_EQ(slow.calls.load(), 1);
}

// Two inputs on one source: events of both are delivered merged in frame order.
TEST_F(JackPortTest, SeveralInputsAreMergedInFrameOrder)
{
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service_));
    Relay second;
    {
        std::lock_guard lock(second.mutex);
        second.out = out_.get();
    }
    auto in2 = service_.OpenInput(FindPort(service_, client_.OutputDevice(), true), second);
    ASSERT_NE(in2, nullptr);
    in2->Start();
    ASSERT_TRUE(client_.WaitCycles());
    client_.Send({ { { 0x90, 1, 1 }, 5 }, { { 0x90, 2, 2 }, 90 }, { { 0x90, 3, 3 }, 91 } });
    ASSERT_TRUE(client_.WaitForReceived(6));
    ASSERT_TRUE(client_.WaitCycles()) << "the process cycles stopped"; // room for anything extra
    std::vector<std::uint32_t> frames;
    for (const auto& e : client_.Received())
        frames.push_back(e.frame);
    EXPECT_EQ(frames, (std::vector<std::uint32_t>{ 5, 5, 90, 90, 91, 91 }));
    in2->Close();
}

// The server goes away under open ports: the handles act as closed, nothing hangs, and
// the ports open again once a server is back.
TEST_F(JackPortTest, ServerGoneAndBack)
{
    SystemMidiService service; // the program's own service (no ALSA here: JACK only)
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service));
    client_.Send({ 0x90, 60, 1 });
    ASSERT_TRUE(client_.WaitForReceived(1));

    client_.Close();
    server_.Stop();
    for (int i = 0; i < 100; ++i) { // sends meanwhile are dropped
        std::lock_guard lock(relay_.mutex);
        out_->Send(MakeMsg(0x90, 60, 1));
    }
    EXPECT_EQ(FindPort(service, client_.OutputDevice(), true), -1);
    EXPECT_EQ(service.OpenOutput(0), nullptr);
    out_->Reset();
    CloseRelay(); // returns: the test would time out otherwise

    ASSERT_TRUE(server_.Start()) << server_.Error();
    ASSERT_TRUE(client_.Open()) << client_.Error();
    client_.Clear();
    ASSERT_NO_FATAL_FAILURE(OpenRelay(service));
    client_.Send({ { { 0x90, 64, 2 }, 77 } });
    ASSERT_TRUE(client_.WaitForReceived(1));
    EXPECT_EQ(client_.Received()[0].frame, 77u);
    EXPECT_EQ(client_.Received()[0].Bytes(), (std::vector<int>{ 0x90, 64, 2 }));
}

} // namespace
} // namespace velkor
