// Sending to the built-in synthesizer allocates nothing, in C++ or in FluidSynth's C: the
// program's malloc family is interposed (glibc) and counts calls made on this thread.
#include "BuiltInSynth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
thread_local bool tCount = false;
long gCalls = 0; // only the counting thread adds to it
} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    if (tCount)
        ++gCalls;
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    if (tCount)
        ++gCalls;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    if (tCount)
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
