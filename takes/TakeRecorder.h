#pragma once

#include "MidiRing.h"
#include "ShortMsg.h"
#include "TakeFiles.h"
#include "TakeJournal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velkor {

// Keeps every take: what arrives on MIDI IN and what leaves on MIDI OUT, each with its
// time, from the first input after a silence to the silence after the last input, as one
// Standard MIDI File a take in the takes folder ("YYYY-MM-DD HH-MM-SS.mid", the take's
// start in local time).
//
// Threads: the play path (the input port's thread, JACK's process thread, the UI thread for
// the PC keyboard, any sender under the engine lock) only pushes into pre-allocated
// lock-free rings: no allocation, no lock, no wait; a full ring drops and counts. The
// writer thread alone touches the disk: it splits takes at the silence, appends each to
// its journal (synced every syncInterval), turns a finished journal into its .mid and
// keeps the folder within keepBytes. A journal that a crash left behind becomes its .mid
// at the next Start. The owner thread calls Start, Stop and SetContext.
class TakeRecorder {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        std::filesystem::path folder;
        std::chrono::milliseconds silence{ 10'000 }; // a take ends after this long without input
        std::chrono::milliseconds syncInterval{ 1'000 }; // the journal is synced at least this often
        std::chrono::milliseconds poll{ 5 }; // how often the writer empties the rings
        std::uint64_t keepBytes = 1024ull * 1024 * 1024; // oldest takes removed beyond it
        std::size_t ringCapacity = 1u << 18; // events: two seconds of a 10,000/s x 13 stream
        AppendFileOpener open = OpenAppendFile;
    };

    explicit TakeRecorder(Options options);
    ~TakeRecorder(); // Stop
    TakeRecorder(const TakeRecorder&) = delete;
    TakeRecorder& operator=(const TakeRecorder&) = delete;

    // Owner thread. Starts the writer, which first makes the journals a crash left into
    // files and keeps the folder within its limit.
    void Start();
    // Owner thread. The take under way is finished and written; the writer ends.
    void Stop();
    bool Running() const noexcept { return accepting_.load(std::memory_order_acquire); }
    const Options& Settings() const noexcept { return options_; }

    // ---- The play path: any thread; never allocates, locks or waits. ----
    // ns: the steady clock's nanoseconds (Now()) when the message was played.
    void Input(ShortMsg msg, std::int64_t ns) noexcept { Push(msg, ns, TakeJournal::Kind::In); }
    void Output(ShortMsg msg, std::int64_t ns) noexcept { Push(msg, ns, TakeJournal::Kind::Out); }
    // The same stamped with a JACK frame time, converted at the server's rate so that a
    // delayed layer lies exactly at its delay from what caused it. current: the frame is
    // about now (an input being played, a send that leaves at once), not one ahead.
    void InputAtFrame(ShortMsg msg, std::uint32_t frame) noexcept
    {
        Push(msg, FrameToNs(frame, true), TakeJournal::Kind::In);
    }
    void OutputAtFrame(ShortMsg msg, std::uint32_t frame, std::uint32_t rate, bool current) noexcept
    {
        if (rate > 0)
            rate_.store(rate, std::memory_order_relaxed);
        Push(msg, FrameToNs(frame, current), TakeJournal::Kind::Out);
    }
    // A set-list switch: a marker in the take (cut to kMarkerText bytes).
    void Marker(std::string_view text) noexcept;
    static std::int64_t Now() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    // Owner thread: the song playing and the state's files, named in each take's conductor
    // track from the next take on.
    void SetContext(std::string song, std::vector<std::string> files);

    // ---- Status: any thread. ----
    bool Recording() const noexcept { return recording_.load(std::memory_order_acquire); }
    // How long the take under way lasts so far; 0 when none is.
    std::chrono::milliseconds TakeLength() const noexcept;
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    std::uint64_t TakesWritten() const noexcept { return takesWritten_.load(std::memory_order_acquire); }
    // Why recording stopped (a full disk), empty while all is well.
    std::string Error() const;

    // The .mid files of a folder, oldest first (their names are their times).
    static std::vector<std::filesystem::path> Takes(const std::filesystem::path& folder);
    // Every journal of folder made into its .mid (and removed); what could not be written
    // is kept. Returns how many were made.
    static int Recover(const std::filesystem::path& folder, const AppendFileOpener& open = OpenAppendFile);

    static constexpr std::size_t kMarkerText = 55;

private:
    struct Event {
        std::int64_t ns = 0;
        ShortMsg msg = 0;
        TakeJournal::Kind kind = TakeJournal::Kind::In;
    };
    struct MarkerEvent {
        std::int64_t ns = 0;
        std::uint8_t length = 0;
        std::array<char, kMarkerText> text{};
    };

    void Push(ShortMsg msg, std::int64_t ns, TakeJournal::Kind kind) noexcept;
    std::int64_t FrameToNs(std::uint32_t frame, bool current) noexcept;

    // Writer thread.
    void Run();
    void Drain();
    void Take(const Event& event);
    void TakeMarker(const MarkerEvent& marker);
    bool BeginTake(std::int64_t ns);
    void EndTake();
    void Fail(const std::string& why);
    // Oldest takes removed while the folder holds more than keepBytes; never keep.
    void KeepWithinLimit(const std::filesystem::path& keep = {});
    std::filesystem::path NewTakeName(std::int64_t ns) const;

    const Options options_;
    LockFreeRing<Event> events_;
    LockFreeRing<MarkerEvent> markers_{ 64 };

    // The frame clock's anchor: a frame and its steady time, set by whoever finds none or
    // a stale one (seqlock: odd while it is written).
    std::atomic<std::uint32_t> anchorVersion_{ 0 };
    std::atomic<std::uint32_t> anchorFrame_{ 0 };
    std::atomic<std::int64_t> anchorNs_{ 0 };
    std::atomic<std::uint32_t> rate_{ 48000 };

    std::atomic<bool> accepting_{ false }; // the writer runs: the rings are emptied
    std::atomic<bool> recording_{ false };
    std::atomic<std::int64_t> takeStartNs_{ 0 };
    std::atomic<std::uint64_t> dropped_{ 0 };
    std::atomic<std::uint64_t> takesWritten_{ 0 };

    mutable std::mutex mutex_; // the context, the error and the writer's stop
    std::condition_variable wake_;
    bool stop_ = false;
    std::string song_;
    std::vector<std::string> files_;
    std::string error_;
    std::thread writer_;

    // Writer thread only.
    TakeJournal journal_;
    std::filesystem::path journalPath_;
    std::int64_t takeStart_ = 0; // steady ns of the take's first input
    std::int64_t lastInput_ = 0;
    Clock::time_point lastSync_{};
    bool dirty_ = false;
    bool failed_ = false; // the last take failed: none starts before the next silence
};

} // namespace velkor
