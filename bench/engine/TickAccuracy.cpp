// Schedules delays of 1, 100 and 1000 ticks on the running tick thread against an output
// that stamps arrival times, and prints how far each message left outside its nominal
// window [d x 10 ms, (d + 1) x 10 ms] and the drift of the tick clock over 10 s.
#include "Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace velkor;
using Clock = std::chrono::steady_clock;

namespace {

class StampingOut final : public MidiOut {
public:
    StampingOut() { arrivals.reserve(1 << 16); }
    void Send(ShortMsg msg) noexcept override
    {
        if (arrivals.size() < arrivals.capacity())
            arrivals.push_back({ msg, Clock::now() });
    }
    void Reset() noexcept override { }
    void Close() noexcept override { }
    struct Arrival {
        ShortMsg msg;
        Clock::time_point at;
    };
    std::vector<Arrival> arrivals; // written under the engine lock
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main()
{
    auto engine = std::make_unique<Engine>();
    StampingOut out;
    {
        Engine::Guard locked = engine->Lock();
        locked.Scheduler().SetOutput(&out);
    }
    engine->StartTicking();

    // Each message carries its index; scheduled at random phases of the tick.
    struct Sent {
        int delay;
        Clock::time_point at;
    };
    std::vector<Sent> sent;
    const int delays[] = { 1, 100, 1000 };
    std::mt19937 random(1);
    std::uniform_int_distribution<int> phase(0, 9999);
    const Clock::time_point begin = Clock::now();
    for (int round = 0; round < 100; ++round) {
        for (int d : delays) {
            Engine::Guard locked = engine->Lock();
            const int index = static_cast<int>(sent.size());
            sent.push_back({ d, Clock::now() });
            locked.Scheduler().SendOrSchedule(MakeMsg(0x90, index & 0x7F, (index >> 7) & 0x7F), d);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
    }
    // Last message due at about 1 s + 10 s.
    std::this_thread::sleep_until(begin + std::chrono::seconds(12));
    engine->StopTicking();

    std::printf("%-6s %6s %12s %12s %14s %14s\n", "delay", "count", "min ms", "max ms", "early max ms",
        "late max ms");
    for (int d : delays) {
        double lo = 1e9, hi = -1e9, early = 0, late = 0;
        int count = 0;
        for (const auto& a : out.arrivals) {
            const int index = MsgData1(a.msg) | (MsgData2(a.msg) << 7);
            if (sent[index].delay != d)
                continue;
            const double t = Ms(a.at - sent[index].at);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
            early = std::max(early, d * 10.0 - t);
            late = std::max(late, t - (d + 1) * 10.0);
            ++count;
        }
        std::printf("%-6d %6d %12.3f %12.3f %14.3f %14.3f\n", d, count, lo, hi, std::max(0.0, early),
            std::max(0.0, late));
    }

    // Drift: the tick clock against the wall clock. Messages scheduled in the same tick
    // with delay 1000 arrive 1001 ticks on; compare the first one's arrival with the time of
    // a delay-1 message of the same tick: 1000 ticks apart should be exactly 10 s.
    double drift = 0;
    int pairs = 0;
    for (std::size_t round = 0; round + 2 < sent.size(); round += 3) {
        const StampingOut::Arrival *one = nullptr, *thousand = nullptr;
        for (const auto& a : out.arrivals) {
            const std::size_t index = static_cast<std::size_t>(MsgData1(a.msg) | (MsgData2(a.msg) << 7));
            if (index == round)
                one = &a;
            if (index == round + 2)
                thousand = &a;
        }
        if (one != nullptr && thousand != nullptr) {
            drift = std::max(drift, std::abs(Ms(thousand->at - one->at) - 9990.0));
            ++pairs;
        }
    }
    std::printf("accumulated drift over 999 ticks (9.99 s), worst of %d pairs: %.3f ms\n", pairs, drift);
    std::printf("tick-thread restarts after stalls: %llu\n",
        static_cast<unsigned long long>(engine->Scheduler().Restarts()));
    return 0;
}
