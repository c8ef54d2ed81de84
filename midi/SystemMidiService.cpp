/*
 * Joins several MIDI back ends into one run of port numbers. Counting a direction stores how many
 * ports each back end has; names and opens walk those stored counts to turn a caller's number into
 * a back end and a number within it. So a number holds only until the next count of its direction.
 * The counts, the listed flags and the back ends of the last opens share one mutex, while the list
 * of back ends is fixed at construction and needs no lock.
 */
#include "SystemMidiService.h"

#include "RtMidiService.h"
#ifdef VELKOR_HAVE_JACK
#include "JackMidiService.h"
#endif

namespace velkor {

namespace {

std::vector<std::unique_ptr<MidiService>> PlatformBackends()
{
    std::vector<std::unique_ptr<MidiService>> backends;
    backends.push_back(std::make_unique<RtMidiService>());
#ifdef VELKOR_HAVE_JACK
    backends.push_back(std::make_unique<JackMidiService>());
#endif
    return backends;
}

} // namespace

SystemMidiService::SystemMidiService()
    : SystemMidiService(PlatformBackends())
{
}

// backends_ is declared ahead of the count vectors, so it is already filled when they take its
// size. The counts start at zero, so a name asked for before the first count comes back empty.
SystemMidiService::SystemMidiService(std::vector<std::unique_ptr<MidiService>> backends)
    : backends_(std::move(backends))
    , inputCounts_(backends_.size(), 0)
    , outputCounts_(backends_.size(), 0)
{
#ifdef VELKOR_HAVE_JACK
    for (const auto& backend : backends_)
        if (auto* jack = dynamic_cast<JackMidiService*>(backend.get()); jack != nullptr && jack_ == nullptr)
            jack_ = jack;
#endif
}

SystemMidiService::~SystemMidiService() = default;

// index is rewritten on the way, even when nothing is found. With counts 3 and 2, index 4 fails 4
// < 3, becomes 1 and lands on port 1 of the second back end; index 5 becomes 2, then 0, and gives
// nullptr.
MidiService* SystemMidiService::Find(const std::vector<int>& counts, int& index) const
{
    if (index < 0)
        return nullptr;
    for (std::size_t i = 0; i < backends_.size(); ++i) {
        if (index < counts[i])
            return backends_[i].get();
        index -= counts[i];
    }
    return nullptr;
}

int SystemMidiService::InputCount() const
{
    std::lock_guard lock(mutex_);
    return ListInputs();
}

// Kept apart from InputCount because mutex_ is not recursive: OpenInput already holds it when it
// has to list.
int SystemMidiService::ListInputs() const
{
    int total = 0;
    for (std::size_t i = 0; i < backends_.size(); ++i)
        total += inputCounts_[i] = backends_[i]->InputCount();
    inputsListed_ = true;
    return total;
}

std::string SystemMidiService::InputName(int index) const
{
    std::lock_guard lock(mutex_);
    MidiService* backend = Find(inputCounts_, index);
    return backend != nullptr ? backend->InputName(index) : std::string();
}

int SystemMidiService::OutputCount() const
{
    std::lock_guard lock(mutex_);
    return ListOutputs();
}

int SystemMidiService::ListOutputs() const
{
    int total = 0;
    for (std::size_t i = 0; i < backends_.size(); ++i)
        total += outputCounts_[i] = backends_[i]->OutputCount();
    outputsListed_ = true;
    return total;
}

std::string SystemMidiService::OutputName(int index) const
{
    std::lock_guard lock(mutex_);
    MidiService* backend = Find(outputCounts_, index);
    return backend != nullptr ? backend->OutputName(index) : std::string();
}

std::unique_ptr<MidiIn> SystemMidiService::OpenInput(int index, MidiInputHandler& handler)
{
    std::lock_guard lock(mutex_);
    if (!inputsListed_)
        ListInputs();
    MidiService* backend = Find(inputCounts_, index);
    // Stored before the open, and also when null, so after an index out of range InputOpenError is
    // empty rather than the reason of an older open.
    lastInput_ = backend;
    return backend != nullptr ? backend->OpenInput(index, handler) : nullptr;
}

std::unique_ptr<MidiOut> SystemMidiService::OpenOutput(int index)
{
    std::lock_guard lock(mutex_);
    if (!outputsListed_)
        ListOutputs();
    MidiService* backend = Find(outputCounts_, index);
    lastOutput_ = backend;
    return backend != nullptr ? backend->OpenOutput(index) : nullptr;
}

void SystemMidiService::Watch(MidiDeviceListener* listener)
{
    // mutex_ is not held here, so a listener called from within a back end's Watch can count ports
    // without a deadlock.
    for (const auto& backend : backends_)
        backend->Watch(listener);
}

std::string SystemMidiService::InputOpenError() const
{
    std::lock_guard lock(mutex_);
    return lastInput_ != nullptr ? lastInput_->InputOpenError() : std::string();
}

std::string SystemMidiService::OutputOpenError() const
{
    std::lock_guard lock(mutex_);
    return lastOutput_ != nullptr ? lastOutput_->OutputOpenError() : std::string();
}

std::uint64_t SystemMidiService::DroppedMessages() const noexcept
{
    std::uint64_t dropped = 0;
    for (const auto& backend : backends_) {
        if (const auto* rtMidi = dynamic_cast<const RtMidiService*>(backend.get()))
            dropped += rtMidi->DroppedMessages();
#ifdef VELKOR_HAVE_JACK
        if (const auto* jack = dynamic_cast<const JackMidiService*>(backend.get()))
            dropped += jack->DroppedMessages();
#endif
    }
    return dropped;
}

std::string SystemMidiService::LastPortError() const
{
    std::string text;
    // The line feed goes in front of a line, and only when text already holds one, so back ends
    // with nothing to report leave no blank lines.
    const auto add = [&](const std::string& line) {
        if (!line.empty())
            text += (text.empty() ? "" : "\n") + line;
    };
    for (const auto& backend : backends_) {
        if (const auto* rtMidi = dynamic_cast<const RtMidiService*>(backend.get()))
            add(rtMidi->LastPortError());
#ifdef VELKOR_HAVE_JACK
        if (const auto* jack = dynamic_cast<const JackMidiService*>(backend.get()))
            add(jack->LastError());
#endif
    }
    return text;
}

} // namespace velkor
