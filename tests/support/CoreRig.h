// The program's core over a service and an owner of the test's, with the names tests and
// measuring tools use for its parts.
#pragma once

#include <Core.h>

#include <utility>

namespace velkor::test {

// Service may be a reference (MidiService&) to a service that outlives the rig. The
// thread that drives the rig is the core's owner thread: it runs the resets and
// reconnections the owner is asked for itself.
template <typename Service, typename Owner> struct CoreRig {
    template <typename... Args>
    explicit CoreRig(Args&&... serviceArgs)
        : service(std::forward<Args>(serviceArgs)...)
    {
    }

    Service service;
    Owner owner;
    Core core{ service, owner };
    Engine* const engine = &core.GetEngine();
    EditorModel& editor = core.Editor();
    InputRouter& router = core.Router();
    PcKeyboard& pc = core.PcKeys();
    DeviceControl& devices = core.Devices();
};

} // namespace velkor::test
