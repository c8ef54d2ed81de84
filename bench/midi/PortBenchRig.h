// The program's MIDI side as the window builds it, for the port measuring tools: engine,
// editor model, router, PC keyboard and device control on a given MIDI service.
#pragma once

#include "DeviceControl.h"
#include "EditorModel.h"
#include "Engine.h"
#include "InputRouter.h"
#include "OwnerRequests.h"
#include "PcKeyboard.h"

#include <atomic>
#include <cstdio>
#include <memory>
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

struct ProgramRig {
    explicit ProgramRig(MidiService& midi)
        : service(midi)
    {
        Engine::Guard locked = engine->Lock();
        editor.Bind(&locked.keyboard.CurrentSection().instrument);
        editor.ShowInstrument(locked);
    }
    ~ProgramRig()
    {
        devices.CloseDevices();
        engine->StopTicking();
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
        locked.config.midiInSelection = in + 1;
        locked.config.midiOutDevice = out;
        return in >= 0 && out >= 0;
    }

    MidiService& service;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    QuietOwner owner;
    EditorModel editor;
    InputRouter router{ *engine, editor, owner };
    PcKeyboard pc{ *engine, router };
    DeviceControl devices{ *engine, service, router, pc, owner };
};

} // namespace velkor::bench
