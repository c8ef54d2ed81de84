#include "DeviceControl.h"

#include "Engine.h"
#include "InputRouter.h"
#include "OwnerThread.h"
#include "PcKeyboard.h"

#include <mutex>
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
        std::lock_guard lock(engine_.Mutex());
        inSelection = engine_.config.midiInSelection;
        outDevice = engine_.config.midiOutDevice;
        localControl = engine_.config.localControl == 1;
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
        } else {
            std::lock_guard lock(engine_.Mutex());
            if (localControl)
                output_->Send(device::kLocalControlOff);
            engine_.Scheduler().SetOutput(output_.get());
        }
    }

    if (!error.empty())
        throw DeviceError(error);
}

void DeviceControl::CloseDevices() noexcept
{
    if (input_ != nullptr) {
        // Waits for a running callback, which takes the engine lock: not held here.
        input_->Close();
        input_.reset();
    }
    if (output_ != nullptr) {
        {
            std::lock_guard lock(engine_.Mutex());
            if (engine_.config.localControl == 1)
                output_->Send(device::kLocalControlOn);
            // From here on no other thread can reach the port.
            engine_.Scheduler().SetOutput(nullptr);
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

    engine_.Scheduler().Flush();
    try {
        ReopenDevices();
    } catch (const DeviceError& e) {
        owner_.ShowError(e.what());
    }
    {
        std::lock_guard lock(engine_.Mutex());
        DelayScheduler& out = engine_.Scheduler();
        for (int c = 0; c < 16; ++c) {
            out.SendNow(device::AllNotesOff(c));
            out.SendNow(device::AllSoundOff(c));
            out.SendNow(device::ResetAllControllers(c));
        }
        ApplyAllSections(out, engine_.keyboard, engine_.config);
    }
    pcKeyboard_.ClearHeld();

    if (requested)
        router_.ResetFinished();
}

} // namespace velkor
