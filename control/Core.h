#pragma once

#include "ControlBindings.h"
#include "DeviceControl.h"
#include "EditorModel.h"
#include "Engine.h"
#include "InputRouter.h"
#include "OwnerRequests.h"
#include "PcKeyboard.h"
#include "SetListPlayer.h"

#include <memory>

namespace velkor {

class MidiService;
class TakeRecorder;

// The program without its window: the engine, the input router, device control, the set
// list, the controls bound to the keyboard, the editor's field model and the PC keyboard,
// wired to one another over a MIDI service and an owner. The window holds one and shows
// it; tests and benchmarks build one in a line.
//
// Threads. Every member runs on the owner thread (the one that opens and closes devices,
// the window's UI thread), without the engine lock. The owner hands the core's requests
// from the input and the service's threads (OwnerRequests::RequestReset, DevicesChanged)
// back to that thread, where it calls RunReset or Reconnect.
//
// Life: constructed, the editor shows the current section's instrument and nothing plays
// yet; Start runs the tick thread; OpenDevices, then Watch; Stop (or the destructor) stops
// watching, closes the devices and stops the tick thread, in that order.
class Core {
public:
    // Plays on an engine of its own.
    Core(MidiService& midi, OwnerRequests& owner);
    // Plays on the engine given, which outlives the core.
    Core(Engine& engine, MidiService& midi, OwnerRequests& owner);
    ~Core(); // Stop
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    Engine& GetEngine() noexcept { return engine_; }
    EditorModel& Editor() noexcept { return editor_; }
    SetListPlayer& SetList() noexcept { return setList_; }
    ControlBindings& Controls() noexcept { return controls_; }
    InputRouter& Router() noexcept { return router_; }
    PcKeyboard& PcKeys() noexcept { return pcKeys_; }
    DeviceControl& Devices() noexcept { return devices_; }

    // The tick thread that sends what the timing wheel holds.
    void Start();
    // Opens the devices the configuration chose; throws DeviceError as
    // DeviceControl::OpenDevices does, whatever did open stays open.
    void OpenDevices();
    // From now on ports that come or go are followed (see DeviceControl::Watch).
    void Watch();
    // Closes the devices for good: ports that come back later are left closed, while the
    // tick thread and the news of ports go on until Stop.
    void CloseDevices() noexcept;
    // Stops watching, closes the devices and stops the tick thread. Never fails.
    void Stop();

    // Owner thread, after OwnerRequests::RequestReset: the reset controller 121 asked
    // for (DeviceControl::ResetAll). Input that came meanwhile plays after it, in order.
    void RunReset();
    // Owner thread, after OwnerRequests::DevicesChanged: closes what lost its port and
    // opens what came back; false (and nothing done) once CloseDevices has run.
    bool Reconnect();

    // Every input message and every message sent to MIDI OUT kept with its time (nullptr:
    // nowhere). Set before input plays.
    void RecordTakes(TakeRecorder* takes);

private:
    Core(std::unique_ptr<Engine> own, Engine* given, MidiService& midi, OwnerRequests& owner);

    std::unique_ptr<Engine> ownEngine_; // empty when the engine was given
    Engine& engine_;
    EditorModel editor_;
    SetListPlayer setList_; // reached by the router under the engine lock
    ControlBindings controls_; // reached by the router under the engine lock
    InputRouter router_;
    PcKeyboard pcKeys_;
    DeviceControl devices_;
    bool closed_ = false; // CloseDevices ran: nothing opens again
};

} // namespace velkor
