// Counts every heap allocation of the thread that plays while recording is on.
#include "TakeRecorder.h"

#include <gtest/gtest.h>

#include "CountingNew.h"

#include <filesystem>

using namespace velkor;
using namespace std::chrono_literals;

TEST(TakeAllocations, ThePlayPathAllocatesNothingWhileRecording)
{
    const auto folder = std::filesystem::temp_directory_path()
        / ("velkor-takes-alloc-" + std::to_string(TakeRecorder::Now()));
    TakeRecorder::Options options;
    options.folder = folder;
    // A short interval, so that syncing falls within the counted loop and not only after it.
    options.syncInterval = 5ms;
    TakeRecorder recorder(options);
    recorder.Start();
    // Built before counting starts, because a string this long takes heap memory of its own.
    const std::string song = "A song name longer than a small string's buffer, cut to fit";

    test::ResetAllocations();
    test::CountOnThisThread(true);
    for (int i = 0; i < 20'000; ++i) {
        recorder.Input(MakeMsg(0x90, i % 128, 100), TakeRecorder::Now());
        recorder.Output(MakeMsg(0x91, i % 128, 100), TakeRecorder::Now());
        recorder.InputAtFrame(MakeMsg(0x92, i % 128, 100), static_cast<std::uint32_t>(i * 10));
        // The output frame is 480 after the input's, which is 10 ms at 48000 Hz.
        recorder.OutputAtFrame(
            MakeMsg(0x93, i % 128, 100), static_cast<std::uint32_t>(i * 10 + 480), 48000, false);
        if (i % 1000 == 0)
            recorder.Marker(song);
    }
    // Counting ends before the check and Stop, so what they allocate on this thread is left out of
    // the result.
    test::CountOnThisThread(false);
    EXPECT_EQ(test::Allocations(), 0);

    recorder.Stop();
    // With an error code, a failed clean-up doesn't throw and so can't fail the test.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}
