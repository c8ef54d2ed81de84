#include "TakeRecorder.h"

#include "MidiBytes.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <system_error>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace velkor {

namespace {

constexpr ShortMsg kActiveSensing = midi::kActiveSensing;

// Clock, start, stop and active sensing tick on by themselves: they are kept inside a
// take but neither start one nor keep it going.
bool Played(ShortMsg msg) noexcept { return MsgStatus(msg) < midi::kRealTimeFirst; }

// A frame stamp further than this from the anchor's prediction was taken on another
// server's clock (the server was restarted): the anchor is taken again.
constexpr std::int64_t kStaleAnchorNs = 20'000'000'000;

bool IsJournal(const std::filesystem::path& path) { return path.extension() == TakeJournal::kExtension; }

} // namespace

TakeRecorder::TakeRecorder(Options options)
    : options_(std::move(options))
    , events_(options_.ringCapacity)
{
}

TakeRecorder::~TakeRecorder() { Stop(); }

void TakeRecorder::Push(ShortMsg msg, std::int64_t ns, TakeJournal::Kind kind) noexcept
{
    if (msg == kActiveSensing || !accepting_.load(std::memory_order_relaxed))
        return;
    if (!events_.TryPush({ ns, msg, kind }))
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

void TakeRecorder::Marker(std::string_view text) noexcept
{
    if (!accepting_.load(std::memory_order_relaxed))
        return;
    MarkerEvent marker;
    marker.ns = Now();
    marker.length = static_cast<std::uint8_t>(std::min(text.size(), kMarkerText));
    std::memcpy(marker.text.data(), text.data(), marker.length);
    if (!markers_.TryPush(marker))
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

std::int64_t TakeRecorder::FrameToNs(std::uint32_t frame, bool current) noexcept
{
    const std::int64_t now = Now();
    const std::int64_t rate = rate_.load(std::memory_order_relaxed);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::uint32_t version = anchorVersion_.load(std::memory_order_acquire);
        if ((version & 1) != 0)
            continue;
        // Acquire loads of what release stores wrote: a reader that saw a writer's frame or
        // time also sees its odd version below. (No fence: ThreadSanitizer cannot follow one.)
        const std::uint32_t anchorFrame = anchorFrame_.load(std::memory_order_acquire);
        const std::int64_t anchorNs = anchorNs_.load(std::memory_order_acquire);
        if (anchorVersion_.load(std::memory_order_relaxed) != version)
            continue;
        if (version == 0)
            break; // no anchor yet
        const auto frames = static_cast<std::int64_t>(static_cast<std::int32_t>(frame - anchorFrame));
        const std::int64_t ns = anchorNs + frames * 1'000'000'000 / rate;
        if (ns - now < kStaleAnchorNs && now - ns < kStaleAnchorNs)
            return ns;
        break;
    }
    if (!current)
        return now; // a time ahead cannot anchor the clock; the next current one will
    // One thread at a time writes the anchor; another that finds it busy keeps its own time.
    std::uint32_t version = anchorVersion_.load(std::memory_order_relaxed);
    if ((version & 1) == 0
        && anchorVersion_.compare_exchange_strong(version, version + 1, std::memory_order_acq_rel)) {
        anchorFrame_.store(frame, std::memory_order_release);
        anchorNs_.store(now, std::memory_order_release);
        anchorVersion_.store(version + 2, std::memory_order_release);
    }
    return now;
}

void TakeRecorder::SetContext(std::string song, std::vector<std::string> files)
{
    std::lock_guard lock(mutex_);
    song_ = std::move(song);
    files_ = std::move(files);
}

std::string TakeRecorder::Error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

std::chrono::milliseconds TakeRecorder::TakeLength() const noexcept
{
    if (!Recording())
        return std::chrono::milliseconds(0);
    const std::int64_t ns = Now() - takeStartNs_.load(std::memory_order_relaxed);
    return std::chrono::milliseconds(ns > 0 ? ns / 1'000'000 : 0);
}

std::vector<std::filesystem::path> TakeRecorder::Takes(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> takes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && entry.path().extension() == ".mid")
            takes.push_back(entry.path());
    std::sort(takes.begin(), takes.end());
    return takes;
}

int TakeRecorder::Recover(const std::filesystem::path& folder, const AppendFileOpener& open)
{
    std::vector<std::filesystem::path> journals;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && IsJournal(entry.path()))
            journals.push_back(entry.path());
    int made = 0;
    for (const std::filesystem::path& journal : journals) {
        std::filesystem::path mid = journal;
        mid.replace_extension(".mid");
        if (TakeJournal::Read(journal).records.empty()) {
            std::filesystem::remove(journal, error); // a take that never got its first message
            continue;
        }
        // A take's file only ever appears whole (written beside it, then renamed), and a new
        // take never takes a name whose file is there: a file of the journal's name is what
        // the journal was made into by a program ended before it could remove the journal.
        if (std::filesystem::exists(mid, error)) {
            std::filesystem::remove(journal, error);
            continue;
        }
        std::string why;
        if (TakeJournal::WriteSmf(journal, mid, open, why)) {
            std::filesystem::remove(journal, error);
            ++made;
        }
    }
    return made;
}

void TakeRecorder::Start()
{
    if (writer_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    writer_ = std::thread([this] { Run(); });
    accepting_.store(true, std::memory_order_release);
}

void TakeRecorder::Stop()
{
    if (!writer_.joinable())
        return;
    accepting_.store(false, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void TakeRecorder::Run()
{
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "velkor-takes"); // for top and the measuring tools
#endif
    // Off the owner thread, so that a long journal never holds up the program's start;
    // what is played meanwhile waits in the ring.
    if (!options_.folder.empty()) {
        Recover(options_.folder, options_.open);
        KeepWithinLimit();
    }
    std::unique_lock lock(mutex_);
    while (!stop_) {
        lock.unlock();
        Drain();
        const Clock::time_point now = Clock::now();
        const bool silent = Now() - lastInput_ >= std::chrono::nanoseconds(options_.silence).count();
        if (failed_ && silent)
            failed_ = false;
        if (journal_.Open()) {
            if (silent)
                EndTake();
            else if (dirty_ && now - lastSync_ >= options_.syncInterval) {
                if (!journal_.Flush())
                    Fail(journal_.Why());
                lastSync_ = now;
                dirty_ = false;
            }
        }
        lock.lock();
        // Idle, the writer still comes round well within the silence that ends a take.
        const auto idle = std::min(
            options_.idlePoll, std::chrono::duration_cast<std::chrono::milliseconds>(options_.silence) / 2);
        const auto wait = journal_.Open() ? options_.poll : std::max(options_.poll, idle);
        wake_.wait_for(lock, wait, [this] { return stop_; });
    }
    lock.unlock();
    Drain();
    if (journal_.Open())
        EndTake();
}

void TakeRecorder::Drain()
{
    // Markers first: a switch is made before the notes it lets play are sent.
    MarkerEvent marker;
    while (markers_.TryPop(marker))
        TakeMarker(marker);
    Event event;
    while (events_.TryPop(event))
        Take(event);
}

void TakeRecorder::Take(const Event& event)
{
    const bool input = event.kind == TakeJournal::Kind::In;
    if (!journal_.Open()) {
        if (!input || !Played(event.msg))
            return;
        if (failed_) {
            lastInput_ = std::max(lastInput_, event.ns); // tried again after a silence
            return;
        }
        if (!BeginTake(event.ns))
            return;
    }
    if (input && Played(event.msg))
        lastInput_ = std::max(lastInput_, event.ns);
    if (!journal_.Add(std::max<std::int64_t>(0, event.ns - takeStart_), event.kind, event.msg)) {
        Fail(journal_.Why());
        return;
    }
    dirty_ = true;
}

void TakeRecorder::TakeMarker(const MarkerEvent& marker)
{
    if (!journal_.Open())
        return;
    const std::string_view text(marker.text.data(), marker.length);
    if (!journal_.Add(std::max<std::int64_t>(0, marker.ns - takeStart_), TakeJournal::Kind::Marker, 0, text))
        Fail(journal_.Why());
    dirty_ = true;
}

std::filesystem::path TakeRecorder::NewTakeName(std::int64_t ns) const
{
    const auto wall = std::chrono::system_clock::now() - std::chrono::nanoseconds(Now() - ns);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d %H-%M-%S", &local);
    std::error_code error;
    for (int n = 1;; ++n) {
        const std::string base = n == 1 ? std::string(name) : std::string(name) + "_" + std::to_string(n);
        const std::filesystem::path path = options_.folder / base;
        std::filesystem::path mid = path;
        mid += ".mid";
        std::filesystem::path journal = path;
        journal += TakeJournal::kExtension;
        if (!std::filesystem::exists(mid, error) && !std::filesystem::exists(journal, error))
            return journal;
    }
}

bool TakeRecorder::BeginTake(std::int64_t ns)
{
    if (options_.folder.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(options_.folder, error);
    journalPath_ = NewTakeName(ns);
    if (!journal_.Create(journalPath_, options_.open)) {
        Fail(journal_.Why());
        return false;
    }
    SyncFolder(options_.folder);
    takeStart_ = ns;
    lastInput_ = ns;
    lastSync_ = Clock::now();
    {
        std::lock_guard lock(mutex_);
        error_.clear();
        if (!song_.empty())
            journal_.Add(0, TakeJournal::Kind::Text, 0, "Song: " + song_);
        for (const std::string& file : files_)
            journal_.Add(0, TakeJournal::Kind::Text, 0, "File: " + file);
    }
    takeStartNs_.store(ns, std::memory_order_relaxed);
    recording_.store(true, std::memory_order_release);
    return true;
}

void TakeRecorder::EndTake()
{
    recording_.store(false, std::memory_order_release);
    const bool flushed = journal_.Flush();
    journal_.Close();
    dirty_ = false;
    if (!flushed) {
        Fail(journal_.Why());
        return;
    }
    std::filesystem::path mid = journalPath_;
    mid.replace_extension(".mid");
    std::string why;
    if (!TakeJournal::WriteSmf(journalPath_, mid, options_.open, why)) {
        Fail(why); // the journal stays and becomes the file at the next start
        return;
    }
    std::error_code error;
    std::filesystem::remove(journalPath_, error);
    KeepWithinLimit(mid);
    takesWritten_.fetch_add(1, std::memory_order_release);
}

void TakeRecorder::Fail(const std::string& why)
{
    // The take stops here: what reached the journal is kept (made into its file at the
    // next start, if it cannot be now), and the next take tries again.
    recording_.store(false, std::memory_order_release);
    journal_.Close();
    dirty_ = false;
    failed_ = true;
    std::lock_guard lock(mutex_);
    error_ = "Takes are not recorded: " + why;
}

void TakeRecorder::KeepWithinLimit(const std::filesystem::path& keep)
{
    std::error_code error;
    std::vector<std::pair<std::filesystem::path, std::uint64_t>> takes;
    std::uint64_t total = 0;
    for (const std::filesystem::path& take : Takes(options_.folder)) {
        const std::uintmax_t size = std::filesystem::file_size(take, error);
        if (error)
            continue;
        takes.emplace_back(take, size);
        total += size;
    }
    if (journal_.Open())
        total += journal_.BytesWritten();
    // Oldest first; the take being recorded is a journal, never among them.
    for (const auto& [take, size] : takes) {
        if (total <= options_.keepBytes)
            break;
        if (take != keep && std::filesystem::remove(take, error))
            total -= size;
    }
}

} // namespace velkor
