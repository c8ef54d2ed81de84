// CPU that the engine's tick thread uses with nothing pending and no output open, and how
// often each of the process's threads woke meanwhile. The process holds the engine alone:
// its tick thread and a main thread that sleeps. No window, no ports and no input thread
// run here, so this is not the idle CPU of the whole program (bench/ui/measure_idle.sh
// measures that).
//
//     engine_idle_cpu [SECONDS]   (30 by default)
#include "Engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <thread>

using namespace velkor;

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches (a thread going to sleep, so one wake each) per thread.
std::map<std::string, long> Wakes()
{
    std::map<std::string, long> wakes;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                wakes[task.path().filename().string()] = std::atol(line.c_str() + 24);
    }
    return wakes;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    Engine engine;
    engine.StartTicking();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the thread falls asleep
    const auto wakes0 = Wakes();
    const double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = CpuSeconds() - cpu0;
    const auto wakes1 = Wakes();
    long wakes = 0;
    for (const auto& [tid, n] : wakes1)
        if (const auto was = wakes0.find(tid); was != wakes0.end())
            wakes += n - was->second;
    engine.StopTicking();
    std::printf("engine alone (its tick thread, no window, no ports), idle for %.0f s, nothing pending: "
                "CPU %.4f %% of one core, %.2f wakes/s over its threads (the main thread's sleep counts 1)\n",
        seconds, cpu / seconds * 100, static_cast<double>(wakes) / seconds);
    return 0;
}
