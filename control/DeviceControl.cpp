#include "DeviceControl.h"

#include "Engine.h"
#include "InputRouter.h"
#include "OwnerRequests.h"
#include "PcKeyboard.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace velkor {

namespace {

using Side = DeviceWatch::Side;
using Clock = std::chrono::steady_clock;

// The name a configuration holds for a device that is not one ("*UNDEFINED*",
// "*FIRST_START*") or none at all.
bool RealName(const DeviceNameText& text) { return text[0] != '\0' && text[0] != '*'; }

std::string Text(const DeviceNameText& text) { return std::string(text.data()); }

// Where name is listed now; the configured index when the service names nothing there.
int FindIndex(const std::vector<std::string>& listed, const std::string& name, int configured)
{
    if (name.empty())
        return configured;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i] == name)
            return static_cast<int>(i);
    return -1;
}

// The retry timer's tick may come a little before the moment it was meant for.
constexpr std::chrono::milliseconds kEarlyTick{ 100 };

} // namespace

DeviceControl::DeviceControl(
    Engine& engine, MidiService& service, InputRouter& router, PcKeyboard& pcKeyboard, OwnerRequests& owner)
    : engine_(engine)
    , service_(service)
    , router_(router)
    , pcKeyboard_(pcKeyboard)
    , owner_(owner)
    , countingInput_(router, activity_.in)
    , countingOutput_(activity_.out)
{
}

DeviceControl::~DeviceControl()
{
    StopWatching();
    CloseDevices();
}

std::vector<std::string> DeviceControl::ListNames(bool inputs) const
{
    std::vector<std::string> names;
    const int count = inputs ? service_.InputCount() : service_.OutputCount();
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back(inputs ? service_.InputName(i) : service_.OutputName(i));
    return names;
}

std::string DeviceControl::ChosenName(
    bool inputs, int index, const std::vector<std::string>& listed, const std::string& before) const
{
    // The configuration's name when it is listed now; otherwise the device last opened
    // for that side, unless another index was chosen since; otherwise the name that the
    // index had in the listing before this one (what the index was chosen from).
    std::string stored;
    engine_.Locked([&](const Engine::Guard& engine) {
        const DeviceNameText& name
            = inputs ? engine.Configuration().midiInName : engine.Configuration().midiOutName;
        if (RealName(name))
            stored = Text(name);
    });
    if (!stored.empty() && std::find(listed.begin(), listed.end(), stored) != listed.end())
        return stored;
    const Side side = inputs ? Side::In : Side::Out;
    if (index == lastIndex_[inputs ? 0 : 1] && !watch_.Name(side).empty())
        return watch_.Name(side);
    return before;
}

DeviceControl::Choice DeviceControl::Choose(bool inputs, int configured) const
{
    // Ports may have come and gone since the configuration was read: the device is
    // opened by its name, wherever the listing has it now.
    const std::string before = inputs ? service_.InputName(configured) : service_.OutputName(configured);
    const std::vector<std::string> listed = ListNames(inputs);
    Choice choice;
    choice.name = ChosenName(inputs, configured, listed, before);
    choice.index = FindIndex(listed, choice.name, configured);
    return choice;
}

void DeviceControl::Selections(int& inSelection, int& outDevice) const
{
    engine_.Locked([&](const Engine::Guard& engine) {
        inSelection = engine.Configuration().midiInSelection;
        outDevice = engine.Configuration().midiOutDevice;
    });
}

Clock::duration DeviceControl::RetryWait(int failedTries) noexcept
{
    const int doublings = std::clamp(failedTries - 1, 0, 8);
    return std::min<Clock::duration>(kRetryPeriod * (1 << doublings), kRetryLimit);
}

Clock::time_point DeviceControl::NextTry(int side) const noexcept
{
    return lastTry_[side] + RetryWait(failedTries_[side]);
}

void DeviceControl::OpenDevices()
{
    failedTries_[0] = failedTries_[1] = 0; // a device chosen anew is tried again soon
    if (input_ != nullptr || output_ != nullptr)
        CloseDevices();
    int inSelection = 0;
    int outDevice = -1;
    Selections(inSelection, outDevice);
    // The output first: what the keyboard plays as soon as the input is connected has
    // somewhere to go.
    const std::string outError
        = OpenChosenOutput(outDevice, outDevice >= 0 ? Choose(false, outDevice) : Choice{});
    const std::string error
        = OpenChosenInput(inSelection, inSelection >= 1 ? Choose(true, inSelection - 1) : Choice{})
        + outError;
    PaceRetries();
    if (!error.empty())
        throw DeviceError(error);
}

void DeviceControl::ExpectMissing(const std::string& input, const std::string& output)
{
    expected_[0] = input;
    expected_[1] = output;
    if (!input.empty() && input_ == nullptr)
        watch_.Chose(Side::In, input, false, false);
    if (!output.empty() && output_ == nullptr)
        watch_.Chose(Side::Out, output, false, false);
}

std::string DeviceControl::OpenChosenInput(int selection, const Choice& choice)
{
    if (selection < 1) {
        // Undefined (the configured device was not there) waits for that device by name;
        // the PC keyboard alone chooses none.
        if (selection == 0)
            expected_[0].clear();
        watch_.Chose(Side::In, expected_[0], false, false);
        return {};
    }
    expected_[0].clear();
    lastIndex_[0] = choice.index >= 0 ? choice.index : selection - 1;
    if (choice.index >= 0)
        input_ = service_.OpenInput(choice.index, countingInput_);
    std::string error;
    if (input_ == nullptr) {
        error = device::kInputOpenFailed;
        if (const std::string why = choice.index >= 0 ? service_.InputOpenError() : std::string();
            !why.empty())
            error += why + "\n";
    } else {
        input_->Start(); // the router ignores it all until an output is open
        engine_.Locked(
            [&](const Engine::Guard& engine) { engine.Configuration().midiInSelection = choice.index + 1; });
    }
    watch_.Chose(Side::In, choice.name, input_ != nullptr, choice.index >= 0);
    return error;
}

std::string DeviceControl::OpenChosenOutput(int device, const Choice& choice)
{
    if (device < 0) {
        watch_.Chose(Side::Out, expected_[1], false, false);
        return std::string(device::kOutputNotSelected);
    }
    expected_[1].clear();
    lastIndex_[1] = choice.index >= 0 ? choice.index : device;
    const bool opened = choice.index >= 0 && AttachOutput(choice.index);
    std::string error;
    if (!opened) {
        error = device::kOutputOpenFailed;
        if (const std::string why = choice.index >= 0 ? service_.OutputOpenError() : std::string();
            !why.empty())
            error += "\n" + why;
    } else {
        engine_.Locked(
            [&](const Engine::Guard& engine) { engine.Configuration().midiOutDevice = choice.index; });
    }
    watch_.Chose(Side::Out, choice.name, opened, choice.index >= 0);
    return error;
}

bool DeviceControl::AttachOutput(int index)
{
    output_ = service_.OpenOutput(index);
    if (output_ == nullptr)
        return false;
    engine_.Locked([&](const Engine::Guard& engine) {
        if (engine.Configuration().localControl == 1)
            output_->Send(device::kLocalControlOff);
        countingOutput_.SetPort(output_.get());
        engine.Scheduler().SetOutput(&countingOutput_);
    });
    return true;
}

void DeviceControl::DetachOutput(bool reset) noexcept
{
    if (output_ == nullptr)
        return;
    engine_.Locked([&](const Engine::Guard& engine) {
        if (reset && engine.Configuration().localControl == 1)
            output_->Send(device::kLocalControlOn);
        // From here on no other thread can reach the port.
        engine.Scheduler().SetOutput(nullptr);
        countingOutput_.SetPort(nullptr);
    });
    if (reset)
        output_->Reset();
    output_->Close();
    output_.reset();
}

void DeviceControl::CloseInput() noexcept
{
    // Closing waits for the port's threads, which take the engine lock.
    assert(!engine_.HeldByThisThread());
    if (input_ != nullptr) {
        // Waits for a running callback, which takes the engine lock: not held here.
        input_->Close();
        input_.reset();
    }
}

void DeviceControl::CloseDevices() noexcept
{
    CloseInput();
    DetachOutput(true);
}

void DeviceControl::ReopenDevices()
{
    CloseDevices();
    OpenDevices();
}

void DeviceControl::SendSilence(Engine::Guard& engine) noexcept
{
    DelayScheduler& out = engine.Scheduler();
    for (int c = 0; c < midi::kChannelCount; ++c) {
        out.SendNow(device::AllNotesOff(c));
        out.SendNow(device::AllSoundOff(c));
        out.SendNow(device::ResetAllControllers(c));
    }
}

bool DeviceControl::Keeps(Side side, bool portLive, const Choice& choice) const noexcept
{
    return portLive && choice.index >= 0 && choice.name == watch_.Name(side)
        && watch_.StateOf(side) == DeviceWatch::State::Connected;
}

void DeviceControl::ResetKeptOutput() noexcept
{
    // What closing and opening it again would have sent.
    engine_.Locked([&](const Engine::Guard& engine) {
        if (engine.Configuration().localControl == 1)
            output_->Send(device::kLocalControlOn);
        output_->Reset();
        if (engine.Configuration().localControl == 1)
            output_->Send(device::kLocalControlOff);
    });
}

void DeviceControl::ReopenChanged()
{
    int inSelection = 0;
    int outDevice = -1;
    Selections(inSelection, outDevice);
    const Choice in = inSelection >= 1 ? Choose(true, inSelection - 1) : Choice{};
    const Choice out = outDevice >= 0 ? Choose(false, outDevice) : Choice{};
    // A device that is still the one chosen stays open: an input closed and opened again
    // loses whatever is played meanwhile.
    const bool keepIn = inSelection >= 1 && Keeps(Side::In, input_ != nullptr && input_->Connected(), in);
    const bool keepOut = outDevice >= 0 && Keeps(Side::Out, output_ != nullptr && output_->Connected(), out);
    if (!keepIn)
        CloseInput();
    if (keepOut)
        ResetKeptOutput();
    else
        DetachOutput(true);
    const std::string outError = keepOut ? std::string() : OpenChosenOutput(outDevice, out);
    const std::string error = (keepIn ? std::string() : OpenChosenInput(inSelection, in)) + outError;
    engine_.Locked([&](const Engine::Guard& engine) {
        if (keepIn)
            engine.Configuration().midiInSelection = (lastIndex_[0] = in.index) + 1; // its index now
        if (keepOut)
            engine.Configuration().midiOutDevice = lastIndex_[1] = out.index;
    });
    if (!error.empty())
        throw DeviceError(error);
}

void DeviceControl::ResetAll()
{
    // Input waits from here until the reset is done, and is played after it in order.
    router_.ResetStarted();
    engine_.Flush();
    try {
        ReopenChanged();
    } catch (const DeviceError& e) {
        owner_.ShowError(e.what());
    }
    engine_.Locked([&](Engine::Guard& engine) {
        SendSilence(engine);
        engine.Notes().Forget(engine.Scheduler()); // everything is silent now
        ApplyAllSections(engine.Scheduler(), engine.Keyboard(), engine.Configuration());
    });
    pcKeyboard_.ClearHeld();
    router_.ResetFinished();
}

void DeviceControl::Watch()
{
    if (watching_)
        return;
    watching_ = true;
    service_.Watch(this);
    PaceRetries();
}

void DeviceControl::StopWatching()
{
    if (!watching_)
        return;
    watching_ = false;
    retry_.Stop();
    service_.Watch(nullptr);
}

void DeviceControl::OnDevicesChanged() noexcept { owner_.DevicesChanged(); }

void DeviceControl::Reconnect()
{
    // Input: a port that lost its source delivers nothing; close it and wait for the name.
    const bool inConnected = input_ != nullptr && input_->Connected();
    const bool inNeeds
        = watch_.StateOf(Side::In) == DeviceWatch::State::Waiting || (input_ != nullptr && !inConnected);
    const Clock::time_point now = Clock::now();
    const DeviceWatch::Plan in = watch_.Check(Side::In, input_ != nullptr, inConnected,
        inNeeds ? ListNames(true) : std::vector<std::string>{}, now + kEarlyTick >= NextTry(0));
    if (in.close) {
        input_->Close(); // waits for a running callback: the engine lock is not held here
        input_.reset();
    }
    if (in.open >= 0) {
        lastTry_[0] = now;
        input_ = service_.OpenInput(in.open, countingInput_);
        failedTries_[0] = input_ != nullptr ? 0 : failedTries_[0] + 1;
        if (input_ != nullptr) {
            input_->Start();
            watch_.Opened(Side::In);
            lastIndex_[0] = in.open;
            engine_.Locked([&](const Engine::Guard& engine) {
                engine.Configuration().midiInSelection = in.open + 1; // the device's index now
            });
        }
    }

    const bool outConnected = output_ != nullptr && output_->Connected();
    const bool outNeeds
        = watch_.StateOf(Side::Out) == DeviceWatch::State::Waiting || (output_ != nullptr && !outConnected);
    const DeviceWatch::Plan out = watch_.Check(Side::Out, output_ != nullptr, outConnected,
        outNeeds ? ListNames(false) : std::vector<std::string>{}, now + kEarlyTick >= NextTry(1));
    if (out.close)
        DetachOutput(false); // nothing would reach the device
    const bool attached = out.open >= 0 && AttachOutput(out.open);
    if (out.open >= 0) {
        lastTry_[1] = now;
        failedTries_[1] = attached ? 0 : failedTries_[1] + 1;
    }
    if (attached) {
        watch_.Opened(Side::Out);
        // As at start: a module that was switched off or replugged plays whatever it
        // held before, so it is silenced as Reset does and given every section again.
        lastIndex_[1] = out.open;
        engine_.Locked([&](Engine::Guard& engine) {
            engine.Configuration().midiOutDevice = out.open;
            SendSilence(engine);
            ApplyAllSections(engine.Scheduler(), engine.Keyboard(), engine.Configuration());
        });
    }
    PaceRetries();
}

void DeviceControl::PaceRetries()
{
    // A device that is listed but refused to open is tried again, for as long as it is
    // listed: a port can be there before its client takes connections (registered, not yet
    // active), and the news of it may all have come by then. The timer ticks once a
    // period and asks the owner thread only when a side's try is due: every look lists
    // the ports, and a MIDI system that was never there is looked for at each listing.
    Clock::time_point due = Clock::time_point::max();
    if (watch_.Refused(Side::In))
        due = NextTry(0);
    if (watch_.Refused(Side::Out))
        due = std::min(due, NextTry(1));
    retryDue_.store(due.time_since_epoch().count(), std::memory_order_relaxed);
    if (watching_ && watch_.AnyRefused()) {
        if (!retry_.Running())
            retry_.Start(kRetryPeriod, [this](bool) {
                const Clock::time_point now = Clock::now() + kEarlyTick;
                if (now.time_since_epoch().count() >= retryDue_.load(std::memory_order_relaxed))
                    owner_.DevicesChanged();
            });
    } else if (retry_.Running()) {
        retry_.Stop();
    }
}

} // namespace velkor
