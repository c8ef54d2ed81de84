// How the control layer's JACK tests play through the program between the test client's
// ports: choose them in the configuration, then start and wait until a byte has passed.
#pragma once

#include <DeviceControl.h>
#include <Engine.h>
#include <JackTestServer.h>
#include <MidiService.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace velkor::test {

// MIDI IN from the client's source and MIDI OUT to its sink; false when either is not
// listed.
inline bool ChooseClientPorts(Engine::Guard& locked, const MidiService& service, const JackTestClient& client)
{
    Config& config = locked.Configuration();
    config.midiInSelection = 0;
    config.midiOutDevice = -1;
    for (int i = 0; i < service.InputCount(); ++i)
        if (service.InputName(i) == client.OutputDevice())
            config.midiInSelection = i + 1;
    for (int i = 0; i < service.OutputCount(); ++i)
        if (service.OutputName(i) == client.InputDevice())
            config.midiOutDevice = i;
    return config.midiInSelection >= 1 && config.midiOutDevice >= 0;
}

// Starts the tick, opens the devices and sends active sensing until it comes back through
// the program (at most 50 tries of 100 ms); what came back is then cleared. True when it
// did.
inline bool StartAndLink(Engine& engine, DeviceControl& devices, JackTestClient& client)
{
    engine.StartTicking();
    devices.OpenDevices();
    bool linked = false;
    for (int attempt = 0; attempt < 50 && !linked; ++attempt) {
        client.Send(std::vector<std::uint8_t>{ 0xFE });
        linked = client.WaitForReceived(1, std::chrono::milliseconds(100));
    }
    client.ReceivedAfterQuiet(std::chrono::milliseconds(50));
    client.Clear();
    return linked;
}

} // namespace velkor::test
