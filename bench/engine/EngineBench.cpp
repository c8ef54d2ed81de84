// ns per master-keyboard note-on over three sections of four layers (12 messages), with and
// without note tracking, ns per delayed SendOrSchedule, and ns per set-list switch.
#include "Engine.h"
#include "SetListPlayer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace velkor;

// An output that only counts, so the figure is the engine's own cost.
class CountingOut final : public MidiOut {
public:
    void Send(ShortMsg msg) noexcept override
    {
        sum += msg;
        ++count;
    }
    void Reset() noexcept override { }
    void Close() noexcept override { }
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
};

std::unique_ptr<Engine> LayeredEngine(CountingOut& out)
{
    auto engine = std::make_unique<Engine>();
    {
        Engine::Guard locked = engine->Lock();
        locked.Scheduler().SetOutput(&out);
        for (Section& s : locked.Keyboard().sections) {
            s.active = 1;
            for (Layer& l : s.instrument.layers)
                l.active = 1;
        }
    }
    return engine;
}

void NoteOnTwelveMessages(benchmark::State& state)
{
    CountingOut out;
    auto engine = LayeredEngine(out);
    int note = 0;
    for ([[maybe_unused]] auto _ : state) {
        Engine::Guard locked = engine->Lock();
        locked.Keyboard().NoteOn(locked.Scheduler(), 36 + (note++ & 31), 100);
    }
    benchmark::DoNotOptimize(out.sum);
    state.counters["msgs/note"] = static_cast<double>(out.count) / static_cast<double>(state.iterations());
}
BENCHMARK(NoteOnTwelveMessages);

// The same through the note tracking that the input router uses: a press of a key that is
// up, as played. Every 32 presses the keys are let go again with the timer stopped, so the
// figure is the note-on alone and no key stays down.
void TrackedNoteOnTwelveMessages(benchmark::State& state)
{
    CountingOut out;
    auto engine = LayeredEngine(out);
    constexpr int kKeys = 32;
    int note = 0;
    for ([[maybe_unused]] auto _ : state) {
        {
            Engine::Guard locked = engine->Lock();
            locked.Notes().KeyboardNoteOn(
                locked.Scheduler(), locked.Keyboard(), InputSource::MasterKeyboard, 0, 36 + note, 100);
        }
        if (++note == kKeys) {
            state.PauseTiming();
            Engine::Guard locked = engine->Lock();
            for (int key = 0; key < kKeys; ++key)
                locked.Notes().KeyboardNoteOff(
                    locked.Scheduler(), locked.Keyboard(), InputSource::MasterKeyboard, 0, 36 + key, 0);
            note = 0;
            state.ResumeTiming();
        }
    }
    {
        Engine::Guard locked = engine->Lock(); // the last keys, after the timing
        for (int key = 0; key < note; ++key)
            locked.Notes().KeyboardNoteOff(
                locked.Scheduler(), locked.Keyboard(), InputSource::MasterKeyboard, 0, 36 + key, 0);
    }
    benchmark::DoNotOptimize(out.sum);
    state.counters["held at end"] = engine->Notes().SoundingCount();
}
BENCHMARK(TrackedNoteOnTwelveMessages);

// A tracked press and its release (24 messages).
void TrackedNoteOnAndOff(benchmark::State& state)
{
    CountingOut out;
    auto engine = LayeredEngine(out);
    int note = 0;
    for ([[maybe_unused]] auto _ : state) {
        Engine::Guard locked = engine->Lock();
        const int key = 36 + (note++ & 31);
        locked.Notes().KeyboardNoteOn(
            locked.Scheduler(), locked.Keyboard(), InputSource::MasterKeyboard, 0, key, 100);
        locked.Notes().KeyboardNoteOff(
            locked.Scheduler(), locked.Keyboard(), InputSource::MasterKeyboard, 0, key, 0);
    }
    benchmark::DoNotOptimize(out.sum);
}
BENCHMARK(TrackedNoteOnAndOff);

void SendOrScheduleDelayed(benchmark::State& state)
{
    CountingOut out;
    auto engine = LayeredEngine(out);
    std::int64_t n = 0;
    for ([[maybe_unused]] auto _ : state) {
        Engine::Guard locked = engine->Lock();
        DelayScheduler& sched = locked.Scheduler();
        sched.SendOrSchedule(MakeMsg(0x90, 60, 100), 1 + static_cast<int>(n % 1000));
        // Drain a slot now and then so the pool never fills (counted in the figure).
        if ((++n & 15) == 0)
            sched.Tick();
    }
    Engine::Guard locked = engine->Lock();
    state.counters["dropped"] = static_cast<double>(locked.Scheduler().Dropped());
}
BENCHMARK(SendOrScheduleDelayed);

// A set-list switch as the router makes it under the lock: the records kept for the song
// left, the next song's state copied in, every section's settings sent (here for all twelve
// layers in use).
void SetListSwitch(benchmark::State& state)
{
    CountingOut out;
    auto engine = LayeredEngine(out);
    SetListPlayer setList;
    {
        std::vector<SetListEntry> songs(2);
        Engine::Guard locked = engine->Lock();
        songs[0].state = songs[1].state = locked.Keyboard();
        setList.Replace(locked, songs, SetListPlayer::kNone, SetListPlayer::kNone);
        setList.Select(locked, 0);
    }
    out.count = 0;
    int song = 0;
    for ([[maybe_unused]] auto _ : state) {
        Engine::Guard locked = engine->Lock();
        setList.Select(locked, song ^= 1);
    }
    benchmark::DoNotOptimize(out.sum);
    state.counters["msgs/switch"] = static_cast<double>(out.count) / static_cast<double>(state.iterations());
}
BENCHMARK(SetListSwitch);

} // namespace

BENCHMARK_MAIN();
