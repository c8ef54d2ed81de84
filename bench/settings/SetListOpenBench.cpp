// Opening a set list of 100 songs, each a full all-in-one state with its three instruments
// in use: the .vks read, every .vka read and parsed. Time per open, and the heap it takes:
//   heap_peak_bytes  most bytes held at once during one open, the set list's entries included
//   kept_bytes       what the opened set list holds afterwards (its entries' states and names)
//   allocations      heap allocations per open
// The files are in the page cache after the first open, so the time is parsing, not the disk.
#include "AllInOneFile.h"
#include "SetListFile.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <unistd.h>

namespace {

// Heap bytes in use by the whole program, as malloc counts them.
std::atomic<long> gLive{ 0 };
std::atomic<long> gPeak{ 0 };
std::atomic<long> gAllocations{ 0 };

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    const long live = gLive.fetch_add(static_cast<long>(malloc_usable_size(p)))
        + static_cast<long>(malloc_usable_size(p));
    long peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) { }
    gAllocations.fetch_add(1);
    return p;
}

void Free(void* p) noexcept
{
    if (p == nullptr)
        return;
    gLive.fetch_sub(static_cast<long>(malloc_usable_size(p)));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

using namespace velkor;
namespace fs = std::filesystem;

constexpr int kSongs = 100;

// A folder with kSongs songs and the set list naming them, removed at the end.
struct Show {
    fs::path folder;
    fs::path list;

    Show()
    {
        folder = fs::temp_directory_path() / ("velkor-setlist-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "songs");
        std::ofstream vks(folder / "show.vks", std::ios::binary);
        vks << "VELKOR SETLIST V1.0\r\n";
        for (int i = 0; i < kSongs; ++i) {
            MasterKeyboard song;
            for (Section& s : song.sections) {
                s.active = 1;
                for (Layer& l : s.instrument.layers) {
                    l.active = 1;
                    l.program = i % 128;
                }
                SetText(s.instrument.name, "Instrument for song " + std::to_string(i));
            }
            const std::string name = "song " + std::to_string(i) + ".vka";
            SaveAllInOne(folder / "songs" / name, song);
            vks << "songs/" << name << "\tSong number " << i << "\r\n";
        }
        list = folder / "show.vks";
    }
    ~Show()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void OpenSetListOf100Songs(benchmark::State& state)
{
    const Show show;
    long peak = 0;
    long kept = 0;
    long allocations = 0;
    for ([[maybe_unused]] auto _ : state) {
        const long before = gLive.load();
        gPeak.store(before);
        const long allocationsBefore = gAllocations.load();
        std::vector<SetListEntry> entries = LoadSetListEntries(show.list, LoadSetList(show.list));
        benchmark::DoNotOptimize(entries.data());
        peak = gPeak.load() - before;
        kept = gLive.load() - before;
        allocations = gAllocations.load() - allocationsBefore;
        if (entries.size() != kSongs || !entries.back().Loaded())
            state.SkipWithError("the set list did not load");
    }
    state.counters["heap_peak_bytes"] = static_cast<double>(peak);
    state.counters["kept_bytes"] = static_cast<double>(kept);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["songs"] = kSongs;
}
BENCHMARK(OpenSetListOf100Songs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
