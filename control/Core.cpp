/*
 * Wires the engine, router, PC keyboard and device control to one another, then passes the owner's
 * calls on to them. Both public constructors end in the private one, which takes an owned or a
 * borrowed engine. CloseDevices sets closed_, which turns Reconnect into a no-op; Stop leaves that
 * flag alone.
 */
#include "Core.h"

#include <utility>

namespace velkor {

Core::Core(MidiService& midi, OwnerRequests& owner)
    : Core(std::make_unique<Engine>(), nullptr, midi, owner)
{
}

Core::Core(Engine& engine, MidiService& midi, OwnerRequests& owner)
    : Core(nullptr, &engine, midi, owner)
{
}

// Exactly one of own and given is set. Members initialise in the header's order, so engine_ is
// bound before the router, keys and devices that take it.
Core::Core(std::unique_ptr<Engine> own, Engine* given, MidiService& midi, OwnerRequests& owner)
    : ownEngine_(std::move(own))
    , engine_(given != nullptr ? *given : *ownEngine_)
    , router_(engine_, editor_, owner)
    , pcKeys_(engine_, router_)
    , devices_(engine_, midi, router_, pcKeys_, owner)
{
    router_.AttachSetList(&setList_);
    router_.AttachControls(&controls_);
    // Locked because the editor is bound to an instrument inside the engine's keyboard.
    engine_.Locked([&](Engine::Guard& locked) {
        editor_.Bind(&locked.Keyboard().CurrentSection().instrument);
        editor_.ShowInstrument(locked);
    });
}

Core::~Core() { Stop(); }

void Core::Start() { engine_.StartTicking(); }

void Core::OpenDevices() { devices_.OpenDevices(); }

void Core::Watch() { devices_.Watch(); }

void Core::CloseDevices() noexcept
{
    closed_ = true;
    devices_.CloseDevices();
}

void Core::Stop()
{
    devices_.StopWatching(); // no news reaches an owner that is going
    devices_.CloseDevices();
    engine_.StopTicking();
}

void Core::RunReset() { devices_.ResetAll(); }

bool Core::Reconnect()
{
    if (closed_)
        return false;
    devices_.Reconnect();
    return true;
}

void Core::RecordTakes(TakeRecorder* takes)
{
    router_.RecordTakes(takes);
    devices_.RecordTakes(takes);
}

} // namespace velkor
