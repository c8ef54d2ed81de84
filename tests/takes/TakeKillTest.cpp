// A recorder killed with SIGKILL at a table of moments (a child process that plays without
// end): the journal it leaves becomes, at the next start, a file every reader opens, holding
// exactly what was played up to the kill, the last sync's worth at most missing.
#include "TakeRecorder.h"

#include "TakeReader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace velkor;
using namespace std::chrono_literals;

namespace {

ShortMsg Nth(int i) { return MakeMsg(0x90 | (i % 16), i % 128, 1 + (i / 128) % 127); }

// The child: plays message i at i ms from its start, about 5,000 a second, until killed.
[[noreturn]] void PlayUntilKilled(const std::filesystem::path& folder)
{
    TakeRecorder::Options options;
    options.folder = folder;
    options.silence = 600'000ms;
    options.syncInterval = 10ms;
    options.poll = 1ms;
    options.idlePoll = 1ms;
    TakeRecorder recorder(options);
    recorder.Start();
    const std::int64_t base = TakeRecorder::Now();
    for (int i = 0;; ++i) {
        recorder.Input(Nth(i), base + i * 1'000'000LL);
        if (i % 50 == 49)
            std::this_thread::sleep_for(10ms);
    }
}

std::uintmax_t JournalSize(const std::filesystem::path& folder)
{
    const std::filesystem::path journal = velkor::test::JournalIn(folder);
    std::error_code error;
    const std::uintmax_t size = journal.empty() ? 0 : std::filesystem::file_size(journal, error);
    return error ? 0 : size;
}

} // namespace

TEST(TakeKill, AJournalLeftByAKillBecomesTheTakeAsPlayed)
{
    VELKOR_NEED_MIDO();
    // When the kill comes: once the journal holds this many bytes.
    const std::uintmax_t moments[] = { 1, 8 + 16, 8 + 16 * 7 + 5, 4096, 64ULL * 1024, 300ULL * 1024 };
    for (const std::uintmax_t moment : moments) {
        SCOPED_TRACE(moment);
        velkor::test::TempFolder folder;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            PlayUntilKilled(folder.Path());
        const bool reached = velkor::test::WaitFor([&] { return JournalSize(folder.Path()) >= moment; });
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(reached);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::uintmax_t left = JournalSize(folder.Path());
        const int made = TakeRecorder::Recover(folder.Path());
        const auto takes = TakeRecorder::Takes(folder.Path());
        if (left < 8 + 16) { // no whole message yet: no take
            EXPECT_EQ(made, 0);
            EXPECT_TRUE(takes.empty());
            continue;
        }
        ASSERT_EQ(takes.size(), 1u);
        EXPECT_EQ(JournalSize(folder.Path()), 0u) << "the journal is gone once its file is made";
        const velkor::test::ReadTake take = velkor::test::ReadWithMido(takes[0]);
        ASSERT_TRUE(take.ok) << take.header;
        const auto in = take.Of(1);
        EXPECT_GE(in.size(), (left - 8) / 16 - 1);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const ShortMsg msg = Nth(static_cast<int>(i));
            char bytes[16];
            std::snprintf(
                bytes, sizeof bytes, "%02x %02x %02x", MsgStatus(msg), MsgData1(msg), MsgData2(msg));
            ASSERT_EQ(in[i].value, bytes) << i;
            const long long tick = (static_cast<long long>(i) * 1920 + 500) / 1000;
            ASSERT_NEAR(in[i].tick, tick, 1) << i;
        }
    }
}
