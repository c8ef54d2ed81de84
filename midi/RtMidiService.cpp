#include "RtMidiService.h"

#ifdef VELKOR_HAVE_RTMIDI

#include "ChannelSilence.h"
#include "PortCallbackGate.h"

#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#if defined(__linux__)
#include <unistd.h>
#endif

namespace velkor {

namespace {

constexpr const char* kClientName = "velkor";

constexpr RtMidi::Api kApi =
#if defined(__linux__)
    RtMidi::LINUX_ALSA;
#elif defined(_WIN32)
    RtMidi::WINDOWS_MM;
#elif defined(__APPLE__)
    RtMidi::MACOSX_CORE;
#else
    RtMidi::RTMIDI_DUMMY;
#endif

bool ApiPresent()
{
#if defined(__linux__)
    // RtMidi's ALSA constructor throws without the sequencer device, after ALSA and RtMidi
    // have both printed to stderr; no need to go through that at every listing.
    if (access("/dev/snd/seq", F_OK) != 0)
        return false;
#endif
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return kApi != RtMidi::RTMIDI_DUMMY && std::find(apis.begin(), apis.end(), kApi) != apis.end();
}

// RtMidi reports errors through this once it is set, instead of throwing or printing.
void KeepError(RtMidiError::Type type, const std::string& text, void* user)
{
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING && user != nullptr)
        *static_cast<std::string*>(user) = text;
}

// An open port's errors and warnings (a send that failed is only a warning to RtMidi).
void ReportPortError(RtMidiError::Type type, const std::string& text, void* user)
{
    if (type != RtMidiError::DEBUG_WARNING && user != nullptr)
        static_cast<RtMidiPortErrors*>(user)->Report(text);
}

// Hands a port's later reports to errors (the object must outlive the port's callbacks).
template <class Port> void ReportLater(Port& port, RtMidiPortErrors& errors)
{
    port.setErrorCallback(&ReportPortError, &errors);
}

// What a throw out of RtMidi said, for a close that cannot pass it on.
void KeepThrown(RtMidiErrors& errors) noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        errors.Keep(e.what());
    } catch (...) {
        errors.Keep("RtMidi failed without saying why");
    }
}

// How the names are listed: without the parts that change between runs, never the
// program's own ports.
#if defined(__linux__)
constexpr PortNaming kNaming{ &AlsaStableName, kClientName };
#else
constexpr PortNaming kNaming{ &WinMmStableName, kClientName };
#endif

// The names of every port of an RtMidi object, in its numbering.
template <class Port> std::vector<std::string> SystemNames(Port& port)
{
    std::vector<std::string> names;
    const unsigned int count = port.getPortCount();
    names.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
        names.push_back(port.getPortName(i));
    return names;
}

// The name the watch compares: on ALSA with the client and port numbers, which change when
// a device is plugged in again; elsewhere the listed name (WinMM's numbers are list
// positions, which move when another device goes).
std::string WatchName(const std::string& name)
{
#if defined(__linux__)
    return name;
#else
    return kNaming.stable(name);
#endif
}

template <class Port> std::vector<std::string> ListWatchNames(Port& port)
{
    std::vector<std::string> names;
    for (const std::string& name : SystemNames(port))
        if (!name.empty() && !kNaming.Own(kNaming.stable(name)))
            names.push_back(WatchName(name));
    return names;
}

using Presence = PortListWatch::Presence;

class RtIn final : public MidiIn {
public:
    RtIn(std::unique_ptr<RtMidiIn> port, MidiInputHandler& handler, std::shared_ptr<RtMidiErrors> errors)
        : errors_(std::move(errors))
        , port_(std::move(port))
        , handler_(handler)
    {
    }
    ~RtIn() override { RtIn::Close(); }

    // Before the port opens, so that nothing arrives before the gate is ready.
    static void Prepare(RtMidiIn& port, RtIn* self)
    {
        port.ignoreTypes(true, false, false); // drop sysex; pass timing clock and active sensing
        port.setCallback(&RtIn::Received, self);
    }

    void Start() override { started_.store(true, std::memory_order_release); }

    void Close() noexcept override
    {
        if (port_ == nullptr)
            return;
        gate_.Shut();
        try {
            port_->cancelCallback();
            port_->closePort(); // stops and joins RtMidi's input thread
        } catch (...) {
            KeepThrown(errors_.Service());
        }
        port_.reset();
    }

    void OpenGate() noexcept { gate_.Open(); }
    RtMidiPortErrors& Errors() noexcept { return errors_; }
    void Track(std::shared_ptr<const Presence> presence) noexcept { presence_ = std::move(presence); }
    bool Connected() const noexcept override { return presence_ == nullptr || !presence_->Lost(); }

private:
    static void Received(double, std::vector<unsigned char>* message, void* user)
    {
        auto* self = static_cast<RtIn*>(user);
        if (message == nullptr || message->empty() || !self->gate_.Enter())
            return;
        const std::vector<unsigned char>& m = *message;
        ShortMsg msg = 0;
        if (self->started_.load(std::memory_order_acquire)) {
            if (PackShortMessage(m.data(), m.size(), msg))
                self->handler_.OnMidiInput(msg);
            else if (m[0] != midi::kSysExStart && m[0] != midi::kSysExEnd)
                self->handler_.OnMalformedInput();
        }
        self->gate_.Leave();
    }

    RtMidiPortErrors errors_; // before port_: outlives its callbacks
    std::unique_ptr<RtMidiIn> port_;
    MidiInputHandler& handler_;
    std::shared_ptr<const Presence> presence_;
    PortCallbackGate gate_;
    std::atomic<bool> started_{ false };
};

class RtOut final : public MidiOut {
public:
    RtOut(std::unique_ptr<RtMidiOut> port, std::shared_ptr<const Presence> presence,
        std::unique_ptr<RtMidiPortErrors> errors)
        : errors_(std::move(errors))
        , port_(std::move(port))
        , presence_(std::move(presence))
    {
    }
    bool Connected() const noexcept override { return !presence_->Lost(); }
    ~RtOut() override { RtOut::Close(); }

    void Send(ShortMsg msg) noexcept override
    {
        const int length = MsgLength(msg);
        if (port_ == nullptr || length == 0)
            return;
        const unsigned char bytes[3] = { static_cast<unsigned char>(MsgStatus(msg)),
            static_cast<unsigned char>(MsgData1(msg)), static_cast<unsigned char>(MsgData2(msg)) };
        // A send that fails reports to the port's error callback (or, should RtMidi throw
        // after all, here): the message is lost and counted, the text kept.
        const std::uint64_t reported = errors_->Reported();
        try {
            port_->sendMessage(bytes, static_cast<std::size_t>(length));
        } catch (...) {
            KeepThrown(errors_->Service());
            errors_->Service().CountDrop();
            return;
        }
        if (errors_->Reported() != reported)
            errors_->Service().CountDrop();
    }

    void Reset() noexcept override
    {
        SilenceAllChannels([this](ShortMsg msg) noexcept { Send(msg); });
    }

    void Close() noexcept override
    {
        if (port_ == nullptr)
            return;
        try {
            port_->closePort();
        } catch (...) {
            KeepThrown(errors_->Service());
        }
        port_.reset();
    }

private:
    std::unique_ptr<RtMidiPortErrors> errors_; // before port_: outlives its callbacks
    std::unique_ptr<RtMidiOut> port_;
    std::shared_ptr<const Presence> presence_;
};

} // namespace

// The objects that list the ports; each is a client of the MIDI system without ports.
struct RtMidiService::Probe {
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
    std::string error;
};

RtMidiService::RtMidiService()
    : ports_(ApiName(), [this](bool inputs) { return List(inputs); })
    , watch_(std::make_unique<PortListWatch>(
          [probe = std::shared_ptr<Probe>()]() mutable { return LookAtPorts(probe); }))
{
}

RtMidiService::~RtMidiService() { watch_->Watch(nullptr); }

PortListWatch::Listing RtMidiService::LookAtPorts(std::shared_ptr<Probe>& probe)
{
    PortListWatch::Listing listing;
    if (!ApiPresent())
        return listing;
    try {
        if (probe == nullptr) {
            auto made = std::make_shared<Probe>();
            made->in = std::make_unique<RtMidiIn>(kApi, kClientName);
            made->out = std::make_unique<RtMidiOut>(kApi, kClientName);
            made->in->setErrorCallback(&KeepError, &made->error);
            made->out->setErrorCallback(&KeepError, &made->error);
            probe = std::move(made);
        }
        listing.inputs = ListWatchNames(*probe->in);
        listing.outputs = ListWatchNames(*probe->out);
    } catch (const std::exception&) {
        probe.reset(); // the system went away: nothing is listed
        listing = {};
    }
    return listing;
}

const char* RtMidiService::ApiName() noexcept
{
#if defined(__linux__)
    return "ALSA";
#elif defined(_WIN32)
    return "WinMM";
#elif defined(__APPLE__)
    return "CoreMIDI";
#else
    return "MIDI";
#endif
}

std::vector<std::string> RtMidiService::List(bool inputs) const
{
    std::vector<std::string> names;
    if (!ApiPresent()) {
        lastError_ = "This system offers no " + std::string(ApiName()) + " MIDI.";
        return names;
    }
    try {
        if (probe_ == nullptr) {
            // Throws where the system is missing (no /dev/snd/seq): then nothing is listed,
            // and the next listing tries again.
            auto probe = std::make_unique<Probe>();
            probe->in = std::make_unique<RtMidiIn>(kApi, kClientName);
            probe->out = std::make_unique<RtMidiOut>(kApi, kClientName);
            probe->in->setErrorCallback(&KeepError, &probe->error);
            probe->out->setErrorCallback(&KeepError, &probe->error);
            probe_ = std::move(probe);
        }
        names = ListedNames(inputs ? SystemNames(*probe_->in) : SystemNames(*probe_->out), kNaming);
        lastError_.clear();
    } catch (const std::exception& e) {
        probe_.reset();
        lastError_ = e.what();
    }
    return names;
}

int RtMidiService::InputCount() const
{
    std::lock_guard lock(mutex_);
    return ports_.Count(true);
}

std::string RtMidiService::InputName(int index) const
{
    std::lock_guard lock(mutex_);
    return ports_.DisplayName(true, index);
}

int RtMidiService::OutputCount() const
{
    std::lock_guard lock(mutex_);
    return ports_.Count(false);
}

std::string RtMidiService::OutputName(int index) const
{
    std::lock_guard lock(mutex_);
    return ports_.DisplayName(false, index);
}

std::unique_ptr<MidiIn> RtMidiService::OpenInput(int index, MidiInputHandler& handler)
{
    std::lock_guard lock(mutex_);
    inputError_.clear();
    if (ports_.ForOpen(true, index) == nullptr)
        return nullptr;
    std::string error;
    try {
        auto port = std::make_unique<RtMidiIn>(kApi, kClientName);
        port->setErrorCallback(&KeepError, &error);
        const int number = FindListedPort(
            ports_.Names(true), static_cast<std::size_t>(index), SystemNames(*port), kNaming);
        if (number < 0)
            return nullptr;
        RtMidiIn& raw = *port;
        std::string watched = WatchName(raw.getPortName(static_cast<unsigned int>(number)));
        auto in = std::make_unique<RtIn>(std::move(port), handler, errors_);
        RtIn::Prepare(raw, in.get());
        in->OpenGate();
        raw.openPort(static_cast<unsigned int>(number), "in");
        if (!raw.isPortOpen()) {
            lastError_ = inputError_ = error;
            return nullptr; // ~RtIn shuts the gate and releases the object
        }
        ReportLater(raw, in->Errors()); // the local text goes out of scope
        in->Track(watch_->Track(true, std::move(watched)));
        return in;
    } catch (const std::exception& e) {
        lastError_ = inputError_ = e.what();
        return nullptr;
    }
}

std::unique_ptr<MidiOut> RtMidiService::OpenOutput(int index)
{
    std::lock_guard lock(mutex_);
    outputError_.clear();
    if (ports_.ForOpen(false, index) == nullptr)
        return nullptr;
    std::string error;
    try {
        auto port = std::make_unique<RtMidiOut>(kApi, kClientName);
        port->setErrorCallback(&KeepError, &error);
        const int number = FindListedPort(
            ports_.Names(false), static_cast<std::size_t>(index), SystemNames(*port), kNaming);
        if (number < 0)
            return nullptr;
        std::string watched = WatchName(port->getPortName(static_cast<unsigned int>(number)));
        port->openPort(static_cast<unsigned int>(number), "out");
        if (!port->isPortOpen()) {
            lastError_ = outputError_ = error;
            return nullptr;
        }
        auto errors = std::make_unique<RtMidiPortErrors>(errors_);
        ReportLater(*port, *errors); // the local text goes out of scope
        return std::make_unique<RtOut>(
            std::move(port), watch_->Track(false, std::move(watched)), std::move(errors));
    } catch (const std::exception& e) {
        lastError_ = outputError_ = e.what();
        return nullptr;
    }
}

bool RtMidiService::Available() const
{
    std::lock_guard lock(mutex_);
    return probe_ != nullptr;
}

std::string RtMidiService::LastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string RtMidiService::InputOpenError() const
{
    std::lock_guard lock(mutex_);
    return inputError_;
}

std::string RtMidiService::OutputOpenError() const
{
    std::lock_guard lock(mutex_);
    return outputError_;
}

void RtMidiService::Watch(MidiDeviceListener* listener) { watch_->Watch(listener); }

std::uint64_t RtMidiService::DroppedMessages() const noexcept { return errors_->Dropped(); }

std::string RtMidiService::LastPortError() const { return errors_->Last(); }

} // namespace velkor

#else // no RtMidi: the platform API is missing

namespace velkor {

struct RtMidiService::Probe { };

RtMidiService::RtMidiService()
    : ports_(ApiName(), [this](bool inputs) { return List(inputs); })
{
}
RtMidiService::~RtMidiService() = default;
void RtMidiService::Watch(MidiDeviceListener*) { }
const char* RtMidiService::ApiName() noexcept { return "MIDI"; }
std::vector<std::string> RtMidiService::List(bool) const { return {}; }
int RtMidiService::InputCount() const { return 0; }
std::string RtMidiService::InputName(int) const { return {}; }
int RtMidiService::OutputCount() const { return 0; }
std::string RtMidiService::OutputName(int) const { return {}; }
std::unique_ptr<MidiIn> RtMidiService::OpenInput(int, MidiInputHandler&) { return nullptr; }
std::unique_ptr<MidiOut> RtMidiService::OpenOutput(int) { return nullptr; }
bool RtMidiService::Available() const { return false; }
std::string RtMidiService::LastError() const { return "The program was built without RtMidi."; }
std::string RtMidiService::InputOpenError() const { return {}; }
std::string RtMidiService::OutputOpenError() const { return {}; }
std::uint64_t RtMidiService::DroppedMessages() const noexcept { return 0; }
std::string RtMidiService::LastPortError() const { return {}; }

} // namespace velkor

#endif
