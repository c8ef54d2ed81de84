// Floods the program's MIDI input through a private JACK server and checks that it keeps
// running, that what it cannot pass on is counted, and that after the Reset command no
// note is left sounding.
//
//     midi_flood [--rate MESSAGES_PER_SECOND] [--seconds S] [--period FRAMES] [--hammer 1]
//                [--outputs 2|12]
//
// With --outputs 2 (the default) a master-keyboard note plays two layers of section 1, the
// second 5 ticks late; with --outputs 12 it plays three sections over the whole keyboard with
// four layers each, the second layer of each 5 ticks late. The first line printed says which.
//
// The program side is the one the window builds: engine, JACK service, editor model,
// router, PC keyboard and device control; this thread plays the owner (UI) thread and
// commits an editor edit every 100 ms while the flood runs. With --hammer 1 a second thread
// plays a UI thread that commits the editor as fast as it can instead. Printed: the longest
// JACK process callback, and how often the callback found the engine lock busy (it never
// waits for it: the message waits in the router's inbox).
#include "Core.h"
#include "EditorModel.h"
#include "Engine.h"
#include "JackMidiService.h"
#include "JackTestServer.h"
#include "OwnerRequests.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace velkor;
using Clock = std::chrono::steady_clock;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

class CountingOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { resets.fetch_add(1); }
    void RedrawField(int) noexcept override { redraws.fetch_add(1); }
    void RedrawEditor() noexcept override { }
    void DevicesChanged() noexcept override { }
    void ShowError(std::string_view text) override
    {
        std::fprintf(stderr, "ERROR: %.*s\n", int(text.size()), text.data());
    }
    std::atomic<int> resets{ 0 };
    std::atomic<long> redraws{ 0 };
};

// Notes still sounding after a stream of received events: note-ons not yet ended by their
// note-off, All Notes Off or All Sound Off on their channel.
int Sounding(const std::vector<JackTestClient::Event>& events)
{
    std::array<std::array<bool, 128>, 16> on{};
    for (const JackTestClient::Event& e : events) {
        if (e.size < 3)
            continue;
        const int status = e.data[0];
        const int ch = status & 0x0F;
        const int kind = status & 0xF0;
        const int d1 = e.data[1] & 0x7F;
        const int d2 = e.data[2] & 0x7F;
        if (kind == 0x90)
            on[ch][d1] = d2 != 0;
        else if (kind == 0x80)
            on[ch][d1] = false;
        else if (kind == 0xB0 && (d1 == 123 || d1 == 120))
            on[ch].fill(false);
    }
    int n = 0;
    for (const auto& channel : on)
        n += static_cast<int>(std::count(channel.begin(), channel.end(), true));
    return n;
}

int Arg(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int rate = Arg(argc, argv, "--rate", 100000);
    const int seconds = Arg(argc, argv, "--seconds", 10);
    const int period = Arg(argc, argv, "--period", 256);
    const bool hammer = Arg(argc, argv, "--hammer", 0) != 0;
    const bool twelve = Arg(argc, argv, "--outputs", 2) == 12;
    constexpr int kBatchMs = 10;
    const int perBatch = rate * kBatchMs / 1000;

    if (!JackTestServer::Installed()) {
        std::fprintf(stderr, "jackd is not installed\n");
        return 2;
    }
    JackTestServer server({ .period = period });
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", server.Error().c_str());
        return 2;
    }
    // Large enough for every event of the default flood, so nothing is cleared meanwhile.
    constexpr std::size_t kLogCapacity = std::size_t{ 1 } << 22;
    JackTestClient client("keys", "synth", kLogCapacity);
    if (!client.Open()) {
        std::fprintf(stderr, "%s\n", client.Error().c_str());
        return 2;
    }

    JackMidiService service;
    CountingOwner owner;
    Core core(service, owner);
    Engine* const engine = &core.GetEngine();
    EditorModel& editor = core.Editor();
    InputRouter& router = core.Router();
    DeviceControl& devices = core.Devices();
    {
        // The second layer of each playing section 5 ticks late, so the tick thread and the
        // timing wheel carry part of the flood's notes.
        Engine::Guard locked = engine->Lock();
        for (int s = 0; s < (twelve ? kSectionCount : 1); ++s) {
            Section& section = locked.Keyboard().sections[static_cast<std::size_t>(s)];
            section.active = 1;
            if (twelve) {
                section.lowKey = 0;
                section.highKey = 127;
            }
            for (int l = 0; l < (twelve ? kLayerCount : 2); ++l)
                section.instrument.layers[static_cast<std::size_t>(l)].active = 1;
            section.instrument.layers[1].delay = 5;
        }
        editor.Bind(&locked.Keyboard().CurrentSection().instrument);
        editor.ShowInstrument(locked);
        for (int i = 0; i < service.InputCount(); ++i)
            if (service.InputName(i) == client.OutputDevice())
                locked.Configuration().midiInSelection = i + 1;
        for (int i = 0; i < service.OutputCount(); ++i)
            if (service.OutputName(i) == client.InputDevice())
                locked.Configuration().midiOutDevice = i;
    }
    engine->StartTicking();
    try {
        devices.OpenDevices();
    } catch (const DeviceError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.Clear();

    // Each batch leaves in one cycle of its own: notes on and off on the master keyboard,
    // a controller, a pass-through note and timing clock.
    std::vector<JackTestClient::Timed> batch(static_cast<std::size_t>(perBatch));
    double worstUiMs = 0;
    std::atomic<bool> flooding{ true };
    std::atomic<long> commits{ 0 };
    std::thread editing;
    if (hammer)
        editing = std::thread([&] {
            for (int n = 0; flooding.load(std::memory_order_relaxed); ++n) {
                const std::string text = std::to_string(n % 3);
                // A commit and a re-show, as a field losing the focus does; without the
                // apply, whose sends would only measure how full the output gets.
                Engine::Guard locked = engine->Lock();
                editor.SetText(editor::kLayers[0].transpose, text);
                editor.CommitInstrument(locked);
                editor.ShowInstrument(locked);
                commits.fetch_add(1, std::memory_order_relaxed);
            }
        });
    const Clock::time_point start = Clock::now();
    const int batches = seconds * 1000 / kBatchMs;
    for (int b = 0; b < batches; ++b) {
        for (int i = 0; i < perBatch; ++i) {
            const int k = b * perBatch + i;
            const int note = 36 + (k / 2) % 48;
            auto& t = batch[static_cast<std::size_t>(i)];
            switch (k % 5) {
            case 0:
                t.bytes = { 0x90, static_cast<std::uint8_t>(note), 100 };
                break;
            case 1:
                t.bytes = { 0x80, static_cast<std::uint8_t>(note), 0 };
                break;
            case 2:
                t.bytes = { 0xB0, 1, static_cast<std::uint8_t>(k % 128) };
                break;
            case 3:
                t.bytes = { 0x99, static_cast<std::uint8_t>(note), 90 };
                break;
            default:
                t.bytes = { 0xF8 };
                break;
            }
            t.frame = static_cast<std::uint32_t>(i * period / perBatch);
        }
        client.Send(batch);
        if (!hammer && b % (100 / kBatchMs) == 0) {
            // The UI thread edits the instrument meanwhile.
            const Clock::time_point before = Clock::now();
            {
                Engine::Guard locked = engine->Lock();
                editor.SetText(editor::kLayers[0].transpose, std::to_string(b % 3));
                editor.CommitAndApply(locked, true);
            }
            worstUiMs = std::max(
                worstUiMs, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds((b + 1) * kBatchMs));
    }
    client.WaitSent(std::chrono::seconds(5));
    flooding = false;
    if (editing.joinable())
        editing.join();
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // No waiting for the delayed layer's last notes: the reset flushes them first.
    const std::size_t sent = client.Sent().size();
    const std::size_t received = client.ReceivedCount();
    if (std::max(sent, received) >= kLogCapacity)
        std::printf("  (the test client's log is full: counts are lower bounds)\n");
    client.Clear();

    const Clock::time_point resetStart = Clock::now();
    devices.ResetAll();
    const double resetMs = std::chrono::duration<double, std::milli>(Clock::now() - resetStart).count();
    const std::vector<JackTestClient::Event> after
        = client.ReceivedAfterQuiet(std::chrono::milliseconds(500));
    const int sounding = Sounding(after);

    std::uint64_t poolDrops = 0;
    {
        Engine::Guard locked = engine->Lock();
        poolDrops = locked.Scheduler().Dropped();
    }
    std::printf("flood: %d messages/s for %d s (period %d frames, %u Hz), %.2f s wall\n", rate, seconds,
        period, client.Rate(), floodSeconds);
    std::printf("  a master-keyboard note plays %s\n",
        twelve ? "12 outputs: 3 sections x 4 layers, 3 of them 5 ticks late"
               : "2 outputs: 2 layers of section 1, the second 5 ticks late");
    std::printf("  requested %lld, left the test source %zu, reached the test sink before the reset %zu\n",
        static_cast<long long>(batches) * perBatch, sent, received);
    std::printf("  program output drops (ring or port buffer full): %llu\n",
        static_cast<unsigned long long>(service.DroppedMessages()));
    std::printf("  timing wheel drops (pool full): %llu\n", static_cast<unsigned long long>(poolDrops));
    if (hammer)
        std::printf("  UI-thread commits under the engine lock, as fast as it can: %ld\n", commits.load());
    else
        std::printf("  UI-thread edit under the engine lock, worst: %.3f ms\n", worstUiMs);
    std::printf(
        "  longest process callback: %.1f us; engine lock found busy by it: %llu times (never waited)\n",
        static_cast<double>(service.LongestCycle().count()) / 1000.0,
        static_cast<unsigned long long>(router.Deferred()));
    std::printf("  input dropped (router inbox full): %llu, malformed: %llu\n",
        static_cast<unsigned long long>(router.Dropped()),
        static_cast<unsigned long long>(router.Malformed()));
    std::printf(
        "  ResetAll: %.1f ms; from its start %zu messages (flushed delayed layer included), notes sounding "
        "after it: %d\n",
        resetMs, after.size(), sounding);
    std::printf("  still running: input %s, output %s\n", devices.InputOpen() ? "open" : "closed",
        devices.OutputOpen() ? "open" : "closed");

    devices.CloseDevices();
    engine->StopTicking();
    return sounding == 0 ? 0 : 1;
}
