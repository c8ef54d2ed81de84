// Sending to the built-in synthesizer allocates nothing, in C++ or in FluidSynth's C, and
// neither does rendering it inside the program's JACK client: the program's malloc family
// is interposed (glibc) and counts calls made on the counting thread, or on every thread.
#include "BuiltInSynth.h"
#ifdef VELKOR_HAVE_JACK
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "WaitFor.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>
#include <unistd.h>

extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier): the C library's own allocator entry points
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
// NOLINTEND(bugprone-reserved-identifier)
}

namespace {
thread_local bool tCount = false;
std::atomic<bool> gCountAll{ false }; // count every thread's calls
std::atomic<long> gCalls{ 0 };
bool Counting() { return tCount || gCountAll.load(std::memory_order_relaxed); }
} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    if (Counting())
        ++gCalls;
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    if (Counting())
        ++gCalls;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    if (Counting())
        ++gCalls;
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}

using namespace velkor;

TEST(BuiltInSynthSend, AllocatesNothing)
{
    const auto file
        = std::filesystem::temp_directory_path() / ("velkor-alloc-" + std::to_string(::getpid()) + ".wav");
    auto out = OpenBuiltInSynth({ {}, "file", file });
    if (!out)
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_TRUE(out->WaitReady(std::chrono::seconds(30)));

    tCount = true;
    for (int i = 0; i < 200; ++i) {
        const int ch = i % 16;
        out->Send(MakeMsg(0xB0 | ch, 0, 0));
        out->Send(MakeMsg(0xC0 | ch, i % 128));
        out->Send(MakeMsg(0xB0 | ch, 7, 100));
        out->Send(MakeMsg(0xB0 | ch, 91, 40));
        out->Send(MakeMsg(0xB0 | ch, 93, 40));
        out->Send(MakeMsg(0xB0 | ch, 64, 127));
        out->Send(MakeMsg(0x90 | ch, 36 + i % 60, 100));
        out->Send(MakeMsg(0xE0 | ch, 0, i % 128));
        out->Send(MakeMsg(0xB0 | ch, 1, i % 128));
        out->Send(MakeMsg(0xD0 | ch, 50));
        out->Send(MakeMsg(0x90 | ch, 36 + i % 60, 0));
        out->Send(MakeMsg(0xB0 | ch, 64, 0));
    }
    out->Reset();
    tCount = false;
    const long calls = gCalls;

    out->Close();
    std::filesystem::remove(file);
    EXPECT_EQ(calls, 0);
}

#ifdef VELKOR_HAVE_JACK
// Waits until the JACK clock has moved on by a few periods: the process callback has run.
bool WaitCycles(velkor::TimedOutput& clock, std::uint32_t frames)
{
    const std::uint32_t from = clock.CauseTime();
    return velkor::test::WaitFor(
        [&] {
            return static_cast<std::int32_t>(clock.CauseTime() - from) >= static_cast<std::int32_t>(frames);
        },
        std::chrono::seconds(10));
}

// What every thread allocates while the process callback renders notes, controllers and
// delayed messages: JACK's process thread is the one that works meanwhile.
TEST(BuiltInSynthOnJack, RenderingAllocatesNothing)
{
    VELKOR_REQUIRE_JACKD();
    velkor::test::JackTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    JackMidiService jack;
    std::string why;
    auto out = OpenBuiltInSynth({}, &why, &jack);
    if (!out && why.rfind("No SoundFont", 0) == 0)
        GTEST_SKIP() << why;
    ASSERT_NE(out, nullptr) << why;
    ASSERT_EQ(out->AudioOutput(), "JACK");
    ASSERT_TRUE(out->WaitReady(std::chrono::seconds(30)));
    TimedOutput* clock = out->Timed();
    ASSERT_NE(clock, nullptr);
    const std::uint32_t cycles = 4 * 256;

    const auto play = [&](int round) {
        for (int i = 0; i < 64; ++i) {
            const int ch = i % 16;
            out->Send(MakeMsg(0xC0 | ch, (i + round) % 128));
            out->Send(MakeMsg(0xB0 | ch, 7, 100));
            out->Send(MakeMsg(0xB0 | ch, 64, 127));
            out->Send(MakeMsg(0x90 | ch, 36 + i % 60, 100));
            out->Send(MakeMsg(0xE0 | ch, 0, i % 128));
            clock->SendAt(
                MakeMsg(0x90 | ch, 36 + i % 60, 0), clock->CauseTime() + clock->TicksToTime(1), false);
            if (i % 8 == 7)
                WaitCycles(*clock, 256); // spread over many cycles
        }
        WaitCycles(*clock, cycles);
        out->Reset();
        WaitCycles(*clock, cycles);
    };
    play(0); // every voice and buffer FluidSynth keeps is made by now

    gCountAll = true;
    play(1);
    gCountAll = false;
    const long calls = gCalls;
    out->Close();
    EXPECT_EQ(calls, 0);
}
#endif
