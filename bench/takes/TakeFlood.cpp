// The program's MIDI side on a private JACK server under a dense stream, first with
// recording off, then on:
//
//     takes_flood [--rate MESSAGES_PER_SECOND] [--seconds S] [--period FRAMES]
//
// Every input note plays three sections of four layers (12 messages out). Printed for each
// run: the longest JACK process callback; with recording on also the messages the recorder
// dropped (a full ring), its writer thread's CPU, and the bytes it wrote per minute (the
// journal while recording, the finished .mid).
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "PortBenchRig.h"
#include "TakeRecorder.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace velkor;
using Clock = std::chrono::steady_clock;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

// The first match wins. A name given last, with no value after it, is never looked at, so the
// fallback applies; a value that is not a number reads as 0.
int Arg(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

// CPU seconds of this process's thread named name (Linux: /proc).
double ThreadCpu(const char* name)
{
    // The kernel counts thread time in clock ticks, and this is how many make a second.
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line != name)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The thread name in field 2 stands in parentheses and may itself hold spaces or a
        // parenthesis, so the split starts after the last one. Skipping ") " makes field 3 the
        // first word read.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long long utime = 0;
        long long stime = 0;
        // Here i is the field number as /proc numbers them: 14 is user time, 15 system time, both
        // in ticks.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::atoll(field.c_str());
            if (i == 15)
                stime = std::atoll(field.c_str());
        }
        return static_cast<double>(utime + stime) / tick;
    }
    // No thread has that name.
    return -1;
}

// Adds up the files directly in the folder that have this extension, dot included; subfolders are
// not entered. A folder that does not exist gives 0.
std::uintmax_t FolderBytes(const std::filesystem::path& folder, const char* extension)
{
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == extension)
            total += entry.file_size(error);
    return total;
}

struct Run {
    double longestUs = 0;
    std::uint64_t dropped = 0;
    double writerCpu = 0;
    std::uintmax_t journalBytes = 0;
    std::uintmax_t midBytes = 0;
    std::uint64_t outputDrops = 0;
};

// One measured run. The service and rig are built afresh, so the longest callback and output drops
// of one run do not carry into the next; the client and its server are shared. A null recorder
// means recording off, and folder is then not read.
Run Flood(JackTestClient& client, TakeRecorder* recorder, int rate, int seconds, int period,
    const std::filesystem::path& folder)
{
    JackMidiService service;
    bench::ProgramRig rig(service);
    {
        // The lock is held for this block only and released before the devices open.
        Engine::Guard locked = rig.engine->Lock();
        for (Section& section : locked.Keyboard().sections) {
            section.active = 1;
            // The full key range in every section lets each note reach all three, and with four
            // active layers each gives the 12 outputs.
            section.lowKey = 0;
            section.highKey = 127;
            for (Layer& layer : section.instrument.layers)
                layer.active = 1;
        }
    }
    // Attached before the devices open, so the recorder is in place when input starts.
    if (recorder != nullptr) {
        rig.router.RecordTakes(recorder);
        rig.devices.RecordTakes(recorder);
    }
    rig.Select(client.OutputDevice(), client.InputDevice());
    rig.engine->StartTicking();
    rig.devices.OpenDevices();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.Clear();

    constexpr int kBatchMs = 10;
    // Whole messages per 10 ms batch: 10000 a second gives 100, and so does 10050.
    const int perBatch = rate * kBatchMs / 1000;
    std::vector<JackTestClient::Timed> batch(static_cast<std::size_t>(perBatch));
    // The recorder's thread is already running, so the CPU it used before this run is subtracted
    // later.
    const double cpuBefore = recorder != nullptr ? ThreadCpu("velkor-takes") : 0;
    const Clock::time_point start = Clock::now();
    const int batches = seconds * 1000 / kBatchMs;
    for (int b = 0; b < batches; ++b) {
        for (int i = 0; i < perBatch; ++i) {
            // The index runs on across batches, so a note-on and its note-off stay paired even
            // when a batch has an odd size. Indexes 0 and 1 play and release note 36, 2 and 3 note
            // 37, up to 83 at 94 and 95; 96 starts again at 36.
            const int k = b * perBatch + i;
            const auto note = static_cast<std::uint8_t>(36 + (k / 2) % 48);
            batch[static_cast<std::size_t>(i)].bytes
                = { static_cast<std::uint8_t>(k % 2 == 0 ? 0x90 : 0x80), note, 100 };
            // Spreads the batch over one period: with 100 messages and 256 frames, message 50
            // lands on frame 128 and the last on 253, always inside the period.
            batch[static_cast<std::size_t>(i)].frame = static_cast<std::uint32_t>(i * period / perBatch);
        }
        client.Send(batch);
        // Sleeps to a time counted from the start, not for 10 ms, so late wake-ups do not add up
        // and lower the rate.
        std::this_thread::sleep_until(start + std::chrono::milliseconds((b + 1) * kBatchMs));
    }
    client.WaitSent(std::chrono::seconds(5));
    Run run;
    run.outputDrops = service.DroppedMessages();
    run.longestUs = static_cast<double>(service.LongestCycle().count()) / 1000.0;
    if (recorder != nullptr) {
        // Read while the recorder still runs; main counts the .mid files only after stopping it.
        run.journalBytes = FolderBytes(folder, ".take");
        run.writerCpu = ThreadCpu("velkor-takes") - cpuBefore;
        run.dropped = recorder->Dropped();
    }
    rig.devices.CloseDevices();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int rate = Arg(argc, argv, "--rate", 10000);
    const int seconds = Arg(argc, argv, "--seconds", 60);
    const int period = Arg(argc, argv, "--period", 256);
    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 2;
    }
    JackTestServer server({ .period = period });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return 2;
    }
    JackTestClient client("keys", "synth", std::size_t{ 1 } << 16);
    if (!client.Open()) {
        std::fprintf(stderr, "%s\n", client.Error().c_str());
        return 2;
    }
    // The process id keeps runs going on at the same time out of each other's folder.
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("velkor-takes-flood-" + std::to_string(::getpid()));

    const Run off = Flood(client, nullptr, rate, seconds, period, folder);
    TakeRecorder::Options options;
    options.folder = folder;
    options.silence = std::chrono::milliseconds(2000);
    TakeRecorder recorder(options);
    recorder.Start();
    const Run on = Flood(client, &recorder, rate, seconds, period, folder);
    // Stopped before the .mid files are measured, so that they are finished.
    recorder.Stop();
    const std::uintmax_t mid = FolderBytes(folder, ".mid");

    const double minutes = seconds / 60.0;
    std::printf("takes flood: %d input messages/s, 12 outputs each, %d s, period %d frames at %u Hz\n", rate,
        seconds, period, client.Rate());
    std::printf("  recording off: longest process callback %.1f us, output drops %llu\n", off.longestUs,
        static_cast<unsigned long long>(off.outputDrops));
    std::printf("  recording on:  longest process callback %.1f us, output drops %llu\n", on.longestUs,
        static_cast<unsigned long long>(on.outputDrops));
    // CPU seconds over the run's length: 1.2 s in a 60 s run is 2.0 %.
    std::printf("  recorder: dropped %llu, writer CPU %.2f s (%.1f %% of one core)\n",
        static_cast<unsigned long long>(on.dropped), on.writerCpu, 100.0 * on.writerCpu / seconds);
    std::printf("  written: journal %.1f MB per minute, take file %.1f MB per minute\n",
        static_cast<double>(on.journalBytes) / 1e6 / minutes, static_cast<double>(mid) / 1e6 / minutes);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // Only recorder drops fail the run; output drops are just printed. Exit code 2 is kept for a
    // server or client that could not be set up.
    return on.dropped == 0 ? 0 : 1;
}
