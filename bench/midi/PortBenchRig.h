// The program's core as the window holds it, for the port measuring tools, on a given MIDI
// service.
#pragma once

#include "CoreRig.h"
#include "Engine.h"
#include "OwnerRequests.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace velkor::bench {

class QuietOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { resets.fetch_add(1); }
    void RedrawField(int) noexcept override { }
    void RedrawEditor() noexcept override { }
    void DevicesChanged() noexcept override { }
    void ShowError(std::string_view text) override
    {
        std::fprintf(stderr, "ERROR box: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    std::atomic<int> resets{ 0 };
};

struct ProgramRig : test::CoreRig<MidiService&, QuietOwner> {
    explicit ProgramRig(MidiService& midi)
        : CoreRig(midi)
    {
    }

    // Selects the devices by name, as the configuration file does; false when one is missing.
    bool Select(const std::string& input, const std::string& output)
    {
        int in = -1;
        int out = -1;
        for (int i = 0; i < service.InputCount(); ++i)
            if (service.InputName(i) == input)
                in = i;
        for (int i = 0; i < service.OutputCount(); ++i)
            if (service.OutputName(i) == output)
                out = i;
        Engine::Guard locked = engine->Lock();
        locked.Configuration().midiInSelection = in + 1;
        locked.Configuration().midiOutDevice = out;
        return in >= 0 && out >= 0;
    }
};

} // namespace velkor::bench
