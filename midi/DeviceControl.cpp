#include "DeviceControl.h"

#include "Engine.h"
#include "InputRouter.h"
#include "OwnerThread.h"
#include "PcKeyboard.h"

#include <cassert>
#include <string>

namespace velkor {

DeviceControl::DeviceControl(
    Engine& engine, MidiService& service, InputRouter& router, PcKeyboard& pcKeyboard, OwnerThread& owner)
    : engine_(engine)
    , service_(service)
    , router_(router)
    , pcKeyboard_(pcKeyboard)
    , owner_(owner)
{
}

DeviceControl::~DeviceControl() { CloseDevices(); }

void DeviceControl::OpenDevices()
{
    if (input_ != nullptr || output_ != nullptr)
        CloseDevices();

    int inSelection = 0;
    int outDevice = -1;
    bool localControl = false;
    {
        const Engine::Guard engine = engine_.Lock();
        inSelection = engine.config.midiInSelection;
        outDevice = engine.config.midiOutDevice;
        localControl = engine.config.localControl == 1;
    }

    std::string error;
    if (inSelection >= 1) {
        input_ = service_.OpenInput(inSelection - 1, router_);
        if (input_ == nullptr)
            error = device::kInputOpenFailed;
        else
            input_->Start(); // the router ignores it all until an output is open
    }

    if (outDevice < 0) {
        error += device::kOutputNotSelected;
    } else {
        output_ = service_.OpenOutput(outDevice);
        if (output_ == nullptr) {
            error += device::kOutputOpenFailed;
            if (const std::string why = service_.OutputOpenError(); !why.empty())
                error += "\n" + why;
        } else {
            const Engine::Guard engine = engine_.Lock();
            if (localControl)
                output_->Send(device::kLocalControlOff);
            engine.scheduler.SetOutput(output_.get());
        }
    }

    if (!error.empty())
        throw DeviceError(error);
}

void DeviceControl::CloseDevices() noexcept
{
    // Closing waits for the port's threads, which take the engine lock.
    assert(!engine_.HeldByThisThread());
    if (input_ != nullptr) {
        // Waits for a running callback, which takes the engine lock: not held here.
        input_->Close();
        input_.reset();
    }
    if (output_ != nullptr) {
        {
            const Engine::Guard engine = engine_.Lock();
            if (engine.config.localControl == 1)
                output_->Send(device::kLocalControlOn);
            // From here on no other thread can reach the port.
            engine.scheduler.SetOutput(nullptr);
        }
        output_->Reset();
        output_->Close();
        output_.reset();
    }
}

void DeviceControl::ReopenDevices()
{
    CloseDevices();
    OpenDevices();
}

void DeviceControl::ResetAll()
{
    // Only a reset that was already requested when this one started clears the request:
    // a controller 121 that arrives meanwhile keeps input dropped until its own reset.
    const bool requested = router_.ResetPending();

    engine_.Flush();
    try {
        ReopenDevices();
    } catch (const DeviceError& e) {
        owner_.ShowError(e.what());
    }
    {
        const Engine::Guard engine = engine_.Lock();
        DelayScheduler& out = engine.scheduler;
        for (int c = 0; c < 16; ++c) {
            out.SendNow(device::AllNotesOff(c));
            out.SendNow(device::AllSoundOff(c));
            out.SendNow(device::ResetAllControllers(c));
        }
        engine.notes.Forget(out); // everything is silent now
        ApplyAllSections(out, engine.keyboard, engine.config);
    }
    pcKeyboard_.ClearHeld();

    if (requested)
        router_.ResetFinished();
}

} // namespace velkor
