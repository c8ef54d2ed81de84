#pragma once

#include "MidiPort.h"
#include "ShortMsg.h"

#include <memory>
#include <stdexcept>
#include <string_view>

namespace velkor {

class Engine;
class InputRouter;
class OwnerThread;
class PcKeyboard;

// A device operation failed; what() is the text shown to the user, unchanged.
class DeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace device {

inline constexpr std::string_view kInputOpenFailed = "Can't open selected MIDI IN device.\n";
inline constexpr std::string_view kOutputNotSelected = "MIDI OUT device isn't selected.";
inline constexpr std::string_view kOutputOpenFailed = "Can't open selected MIDI OUT device.";

inline constexpr ShortMsg kLocalControlOff = MakeMsg(0xB0, 122, 0); // B0 7A 00
inline constexpr ShortMsg kLocalControlOn = MakeMsg(0xB0, 122, 127); // B0 7A 7F
constexpr ShortMsg AllNotesOff(int channel) noexcept { return MakeMsg(0xB0 | (channel & 0x0F), 123, 0); }
constexpr ShortMsg AllSoundOff(int channel) noexcept { return MakeMsg(0xB0 | (channel & 0x0F), 120, 0); }
constexpr ShortMsg ResetAllControllers(int channel) noexcept
{
    return MakeMsg(0xB0 | (channel & 0x0F), 121, 0);
}

} // namespace device

// Opens and closes the MIDI IN and MIDI OUT devices that Config selects, and carries out
// the Reset command. Owns both handles; the open output is handed to the scheduler (and
// so to every sender) under the engine lock and taken back under it before it is reset
// and closed.
//
// Every member runs on the owner (UI) thread WITHOUT the engine lock: closing an input
// waits for its callback, which takes the engine lock itself.
class DeviceControl {
public:
    DeviceControl(Engine& engine, MidiService& service, InputRouter& router, PcKeyboard& pcKeyboard,
        OwnerThread& owner);
    ~DeviceControl(); // CloseDevices
    DeviceControl(const DeviceControl&) = delete;
    DeviceControl& operator=(const DeviceControl&) = delete;

    // Opens Config's midiInSelection (n >= 1: input n - 1) and midiOutDevice (>= 0), then
    // sends Local control off when localControl is 1. Throws DeviceError listing every
    // problem found; whatever did open stays open. Anything still open is closed first.
    void OpenDevices();
    // Input: stop, discard and close. Output: Local control on when localControl is 1 (its
    // value now), reset, close. Never fails.
    void CloseDevices() noexcept;
    // CloseDevices, then OpenDevices; throws as OpenDevices does.
    void ReopenDevices();

    // The Reset command (button "Reset", or controller 121 through OwnerThread::RequestReset):
    // 1. the scheduler's Flush; 2. ReopenDevices, a failure shown with OwnerThread::ShowError;
    // 3. All Notes Off, All Sound Off, Reset All Controllers for channels 0..15 straight
    // to the output, and the sounding notes forgotten; 4. ApplyAllSections; 5. every PC key
    // released. Then the input that waited while the reset was pending is played.
    void ResetAll();

    bool InputOpen() const noexcept { return input_ != nullptr; }
    bool OutputOpen() const noexcept { return output_ != nullptr; }

private:
    Engine& engine_;
    MidiService& service_;
    InputRouter& router_;
    PcKeyboard& pcKeyboard_;
    OwnerThread& owner_;
    std::unique_ptr<MidiIn> input_;
    std::unique_ptr<MidiOut> output_;
};

} // namespace velkor
