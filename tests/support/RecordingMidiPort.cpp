/*
 * Implements a MIDI service with no real device behind it. Each output forwards its sends, resets
 * and its close to Record, which appends them with port and time to one log shared by the whole
 * service. Inputs register themselves with the service when opened and take part in Play once
 * started. One mutex guards the log, the list of open inputs and the counters, and the ports lock
 * it through their reference to the service, so the service must outlive them.
 */
#include "RecordingMidiPort.h"

#include <algorithm>

namespace velkor {

class RecordingMidiService::In final : public MidiIn {
public:
    In(RecordingMidiService& service, MidiInputHandler& handler)
        : service_(service)
        , handler_(handler)
    {
    }
    ~In() override { In::Close(); }
    void Start() override
    {
        std::lock_guard lock(service_.mutex_);
        started_ = true;
    }
    void Close() noexcept override
    {
        // Safe to call twice, as happens when the destructor follows an explicit Close: the second
        // pass finds nothing to erase.
        std::lock_guard lock(service_.mutex_);
        auto& open = service_.openInputs_;
        open.erase(std::remove(open.begin(), open.end(), this), open.end());
        started_ = false;
    }
    bool started_ = false;
    RecordingMidiService& service_;
    MidiInputHandler& handler_;
};

class RecordingMidiService::Out final : public MidiOut {
public:
    Out(RecordingMidiService& service, int port)
        : service_(service)
        , port_(port)
    {
    }
    ~Out() override { Out::Close(); }
    void Send(ShortMsg msg) noexcept override
    {
        if (open_)
            service_.Record(Kind::Message, msg, port_);
    }
    void Reset() noexcept override
    {
        if (open_)
            service_.Record(Kind::Reset, 0, port_);
    }
    void Close() noexcept override
    {
        if (!open_)
            return;
        // Cleared first, so a later Close, including the destructor's, neither logs a second Close
        // entry nor lowers the count again. Record takes the mutex itself and the mutex is not
        // recursive, so the lock below must come after that call.
        open_ = false;
        service_.Record(Kind::Close, 0, port_);
        std::lock_guard lock(service_.mutex_);
        --service_.openOutputs_;
    }

private:
    RecordingMidiService& service_;
    int port_;
    bool open_ = true;
};

RecordingMidiService::RecordingMidiService(
    std::vector<std::string> inputs, std::vector<std::string> outputs, std::size_t capacity)
    : inputs_(std::move(inputs))
    , outputs_(std::move(outputs))
{
    log_.reserve(capacity);
}

RecordingMidiService::~RecordingMidiService() = default;

std::string RecordingMidiService::InputName(int index) const
{
    return index >= 0 && index < InputCount() ? inputs_[index] : std::string();
}

std::string RecordingMidiService::OutputName(int index) const
{
    return index >= 0 && index < OutputCount() ? outputs_[index] : std::string();
}

std::unique_ptr<MidiIn> RecordingMidiService::OpenInput(int index, MidiInputHandler& handler)
{
    if (inputFails_ || index < 0 || index >= InputCount())
        return nullptr;
    // Declared before the lock so that, should push_back throw, the lock is released before the
    // input is destroyed; its Close takes the same mutex.
    auto in = std::make_unique<In>(*this, handler);
    std::lock_guard lock(mutex_);
    openInputs_.push_back(in.get());
    ++inputsOpened_;
    return in;
}

std::unique_ptr<MidiOut> RecordingMidiService::OpenOutput(int index)
{
    if (outputFails_ || index < 0 || index >= OutputCount())
        return nullptr;
    {
        std::lock_guard lock(mutex_);
        ++openOutputs_;
    }
    return std::make_unique<Out>(*this, index);
}

std::vector<MidiInputHandler*> RecordingMidiService::StartedHandlers() const
{
    std::vector<MidiInputHandler*> targets;
    std::lock_guard lock(mutex_);
    for (In* in : openInputs_)
        if (in->started_)
            targets.push_back(&in->handler_);
    return targets;
}

void RecordingMidiService::Play(ShortMsg msg)
{
    // Runs over a snapshot with the mutex released, so a handler may send to an output of this
    // service, which locks in Record, without deadlock. The handlers must stay alive until the
    // loop ends.
    for (MidiInputHandler* handler : StartedHandlers())
        handler->OnMidiInput(msg);
}

void RecordingMidiService::Record(Kind kind, ShortMsg msg, int port) noexcept
{
    // Taken before the lock, so waiting for the mutex does not count as latency; entries from
    // different threads can therefore stand slightly out of time order.
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    // A full log drops further entries silently, because growing it would allocate inside a
    // noexcept call.
    if (log_.size() < log_.capacity())
        log_.push_back({ kind, msg, port, now });
}

std::vector<RecordingMidiService::Entry> RecordingMidiService::Entries() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::vector<int>> RecordingMidiService::Bytes() const
{
    std::vector<std::vector<int>> out;
    for (const Entry& e : Entries())
        if (e.kind == Kind::Message)
            out.push_back(MessageBytes(e.msg));
    return out;
}

std::size_t RecordingMidiService::MessageCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(log_.begin(), log_.end(), [](const Entry& e) { return e.kind == Kind::Message; }));
}

void RecordingMidiService::Clear()
{
    std::lock_guard lock(mutex_);
    // Keeps the reserved capacity, so recording goes on without allocating; the port counters are
    // untouched.
    log_.clear();
}

int RecordingMidiService::InputsOpened() const
{
    std::lock_guard lock(mutex_);
    return inputsOpened_;
}

int RecordingMidiService::OpenInputs() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(openInputs_.size());
}

int RecordingMidiService::OpenOutputs() const
{
    std::lock_guard lock(mutex_);
    return openOutputs_;
}

std::vector<int> MessageBytes(ShortMsg msg)
{
    const int length = MsgLength(msg);
    std::vector<int> bytes = { MsgStatus(msg), MsgData1(msg), MsgData2(msg) };
    // With a length of 2, {0xC0, 73, 0} becomes {0xC0, 73}; a length of zero or less keeps all
    // three bytes.
    bytes.resize(static_cast<std::size_t>(length > 0 ? length : 3));
    return bytes;
}

} // namespace velkor
