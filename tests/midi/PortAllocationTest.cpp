// The JACK process thread never allocates: neither while it relays input from inside its
// callback nor while it writes out what other threads queued. A program of its own, as it
// replaces the global operator new to count allocations made on that thread.
#include "CountingNew.h"
#include "JackMidiService.h"
#include "JackTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace velkor {
namespace {

using namespace std::chrono_literals;

class CountingRelay : public MidiInputHandler {
public:
    void OnMidiInput(ShortMsg msg) noexcept override
    {
        test::CountOnThisThread(true);
        std::lock_guard lock(mutex);
        if (out != nullptr)
            out->Send(msg);
    }
    std::mutex mutex;
    MidiOut* out = nullptr;
};

int Find(const MidiService& service, const std::string& name, bool input)
{
    const int count = input ? service.InputCount() : service.OutputCount();
    for (int i = 0; i < count; ++i)
        if ((input ? service.InputName(i) : service.OutputName(i)) == name)
            return i;
    return -1;
}

TEST(JackProcessThread, NeverAllocates)
{
    VELKOR_REQUIRE_JACKD();
    test::JackTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    test::JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    JackMidiService service;
    CountingRelay relay;
    auto out = service.OpenOutput(Find(service, client.InputDevice(), false));
    auto in = service.OpenInput(Find(service, client.OutputDevice(), true), relay);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    {
        std::lock_guard lock(relay.mutex);
        relay.out = out.get();
    }
    in->Start();
    ASSERT_TRUE(client.WaitCycles());
    client.Send({ 0x90, 60, 1 }); // marks the process thread
    ASSERT_TRUE(client.WaitForReceived(1));
    test::ResetAllocations();

    for (int i = 0; i < 200; ++i) {
        client.Send({ { { 0x90, 60, 100 }, 3 }, { { 0xF8 }, 30 }, { { 0x80, 60, 0 }, 60 } });
        {
            std::lock_guard lock(relay.mutex); // and through the ring, from this thread
            out->Send(MakeMsg(0xB0, 7, i % 128));
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(client.WaitForReceived(1 + 200 * 4, 5s)) << client.ReceivedCount();
    EXPECT_EQ(test::Allocations(), 0);

    in->Close();
    {
        std::lock_guard lock(relay.mutex);
        relay.out = nullptr;
    }
    out->Close();
}

} // namespace
} // namespace velkor
