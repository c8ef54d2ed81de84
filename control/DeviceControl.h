#pragma once

#include "DeviceActivity.h"
#include "DeviceWatch.h"
#include "Engine.h"
#include "MidiBytes.h"
#include "MidiPort.h"
#include "PeriodicTask.h"
#include "ShortMsg.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

class InputRouter;
class OwnerRequests;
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

inline constexpr ShortMsg kLocalControlOff
    = MakeMsg(midi::kControlChange, midi::kLocalControl, 0); // B0 7A 00
inline constexpr ShortMsg kLocalControlOn
    = MakeMsg(midi::kControlChange, midi::kLocalControl, midi::kControllerOn); // B0 7A 7F
constexpr ShortMsg AllNotesOff(int channel) noexcept
{
    return MakeMsg(midi::Status(midi::kControlChange, channel), midi::kAllNotesOff, 0);
}
constexpr ShortMsg AllSoundOff(int channel) noexcept
{
    return MakeMsg(midi::Status(midi::kControlChange, channel), midi::kAllSoundOff, 0);
}
constexpr ShortMsg ResetAllControllers(int channel) noexcept
{
    return MakeMsg(midi::Status(midi::kControlChange, channel), midi::kResetAllControllers, 0);
}

} // namespace device

// Opens and closes the MIDI IN and MIDI OUT devices that Config selects, and carries out
// the Reset command. Owns both handles; the open output is handed to the scheduler (and
// so to every sender) under the engine lock and taken back under it before it is reset
// and closed.
//
// Every member runs on the owner (UI) thread WITHOUT the engine lock: closing an input
// waits for its callback, which takes the engine lock itself.
//
// Devices are wanted by name. Once Watch has been called, the service's news of ports
// that came or went reaches the owner thread (OwnerRequests::DevicesChanged), which calls
// Reconnect: a device that lost its port is closed and waited for, and a device waited
// for is opened again when a port of its name is there; a returning output is silenced
// as Reset does and every section's settings are sent to it.
class DeviceControl final : public MidiDeviceListener {
public:
    DeviceControl(Engine& engine, MidiService& service, InputRouter& router, PcKeyboard& pcKeyboard,
        OwnerRequests& owner);
    ~DeviceControl() override; // StopWatching, CloseDevices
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

    // The Reset command (button "Reset", or controller 121 through OwnerRequests::RequestReset):
    // 1. the scheduler's Flush; 2. the devices opened again, a failure shown with
    // OwnerRequests::ShowError: a device that is still the one chosen and connected stays
    // open (an input keeps receiving), and a kept output is sent what closing and opening
    // it would send (Local control on, its reset, Local control off); 3. All Notes Off,
    // All Sound Off, Reset All Controllers for channels 0..15 straight to the output, and
    // the sounding notes forgotten; 4. ApplyAllSections; 5. every PC key released. Device
    // input that arrives meanwhile waits in the router's inbox and is played after it,
    // in order.
    void ResetAll();

    // The devices the configuration named but the service did not list when it was read
    // (empty: that side was found, or none was chosen). While its selection stays
    // undefined such a side is waited for by name like a device that went away, and
    // opened by Reconnect once its port appears; choosing a device, or the PC keyboard
    // alone, forgets it.
    void ExpectMissing(const std::string& input, const std::string& output);
    bool ExpectsMissing() const noexcept { return !expected_[0].empty() || !expected_[1].empty(); }

    bool InputOpen() const noexcept { return input_ != nullptr; }
    bool OutputOpen() const noexcept { return output_ != nullptr; }

    // From now on the service tells the owner thread when ports come or go; until
    // StopWatching, which returns once no news is being handed over any more.
    void Watch();
    void StopWatching();
    // Owner thread: closes what lost its device, opens what came back (see above). A
    // device whose port is listed but refused to open is tried again once every
    // kRetryPeriod while it is listed (a timer of its own asks the owner thread), and less
    // often for each try that failed, down to once every kRetryLimit.
    void Reconnect();
    static constexpr std::chrono::seconds kRetryPeriod{ 1 };
    static constexpr std::chrono::seconds kRetryLimit{ 8 };
    // How long after a try a refused device is tried again, given the tries that failed
    // since the last open that worked: a port that is not ready yet is taken within a
    // second or two, one that never opens (an audio output with no sound card) is not
    // tried every second for hours.
    static std::chrono::steady_clock::duration RetryWait(int failedTries) noexcept;

    // The chosen devices by name and whether each is connected, waited for or not chosen.
    DeviceWatch::State InputState() const noexcept { return watch_.StateOf(DeviceWatch::Side::In); }
    DeviceWatch::State OutputState() const noexcept { return watch_.StateOf(DeviceWatch::Side::Out); }
    const std::string& InputName() const noexcept { return watch_.Name(DeviceWatch::Side::In); }
    const std::string& OutputName() const noexcept { return watch_.Name(DeviceWatch::Side::Out); }
    // Messages in and out since start; any thread may read them.
    const DeviceActivity& Activity() const noexcept { return activity_; }
    // Every message sent to MIDI OUT is kept there with its time (nullptr: nowhere).
    void RecordTakes(TakeRecorder* takes)
    {
        engine_.Locked([&](const Engine::Guard&) { countingOutput_.SetRecorder(takes); });
    }

    // MidiDeviceListener: a thread of the service; hands over to the owner thread.
    void OnDevicesChanged() noexcept override;

private:
    // A device Config chose: its name, and its index in the listing now (-1: not listed).
    struct Choice {
        std::string name;
        int index = -1;
    };

    // The names of one side, listed anew.
    std::vector<std::string> ListNames(bool inputs) const;
    // The device Config's index chose for a side (see ChosenName), looked for by name in
    // a fresh listing.
    Choice Choose(bool inputs, int configured) const;
    void Selections(int& inSelection, int& outDevice) const;
    // The name of the device Config chose for a side at index (see OpenDevices).
    std::string ChosenName(
        bool inputs, int index, const std::vector<std::string>& listed, const std::string& before) const;
    // OpenDevices for one side: opens what Config chose (input n - 1 for a selection
    // n >= 1, the output device >= 0) and returns that side's error text; "" when it
    // opened, or when no input was chosen (no output chosen is an error).
    std::string OpenChosenInput(int selection, const Choice& choice);
    std::string OpenChosenOutput(int device, const Choice& choice);
    // The Reset command's reopening: closes and opens again only what changed.
    void ReopenChanged();
    // Whether a side's open port is still the device chosen now.
    bool Keeps(DeviceWatch::Side side, bool portLive, const Choice& choice) const noexcept;
    void ResetKeptOutput() noexcept;
    // Runs the retry timer while a refused device is listed, stops it otherwise.
    void PaceRetries();
    void CloseInput() noexcept;
    // Owner thread. Opens the output at index of the latest listing and hands it to the
    // scheduler; sends Local control off when localControl is 1. False when it failed.
    bool AttachOutput(int index);
    void DetachOutput(bool reset) noexcept;
    // Engine lock. What Reset sends to silence a sound module: All Notes Off, All Sound
    // Off and Reset All Controllers on every channel.
    static void SendSilence(Engine::Guard& engine) noexcept;

    Engine& engine_;
    MidiService& service_;
    InputRouter& router_;
    PcKeyboard& pcKeyboard_;
    OwnerRequests& owner_;
    DeviceActivity activity_;
    CountingInput countingInput_; // what the input port delivers to
    CountingOutput countingOutput_; // what the scheduler sends through (engine lock)
    DeviceWatch watch_;
    bool watching_ = false;
    int lastIndex_[2] = { -1, -1 }; // Config's index of the device last opened, in and out
    std::string expected_[2]; // the names ExpectMissing gave, in and out
    std::chrono::steady_clock::time_point lastTry_[2]{}; // Reconnect's last open, in and out
    int failedTries_[2]{}; // Reconnect's opens that failed since the last that worked
    // When a refused side (0 in, 1 out) may be tried again.
    std::chrono::steady_clock::time_point NextTry(int side) const noexcept;
    // When the next refused try is due (steady clock's count), for the retry timer's thread.
    std::atomic<std::chrono::steady_clock::rep> retryDue_{ 0 };
    PeriodicTask retry_; // its job only posts DevicesChanged
    std::unique_ptr<MidiIn> input_;
    std::unique_ptr<MidiOut> output_;
};

} // namespace velkor
