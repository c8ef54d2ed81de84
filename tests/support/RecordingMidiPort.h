#pragma once

#include "MidiPort.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velkor {

// A MIDI service for tests: ports with given names whose outputs record what they are
// sent, in order, and whose inputs are played by the test. Recording never allocates
// (the log is reserved up front and stops at its capacity).
class RecordingMidiService final : public MidiService {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { Message, Reset, Close };
    struct Entry {
        Kind kind = Kind::Message;
        ShortMsg msg = 0;
        int port = 0;
        Clock::time_point at{};
    };

    explicit RecordingMidiService(std::vector<std::string> inputs = { "Test In" },
        std::vector<std::string> outputs = { "Test Out" }, std::size_t capacity = 1 << 16);
    ~RecordingMidiService() override;

    int InputCount() const override { return static_cast<int>(inputs_.size()); }
    std::string InputName(int index) const override;
    int OutputCount() const override { return static_cast<int>(outputs_.size()); }
    std::string OutputName(int index) const override;
    std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) override;
    std::unique_ptr<MidiOut> OpenOutput(int index) override;

    // Opens of these ports fail, giving why as the reason (InputOpenError, OutputOpenError).
    void SetInputFails(bool fails, std::string why = {})
    {
        inputFails_ = fails;
        inputWhy_ = std::move(why);
    }
    void SetOutputFails(bool fails, std::string why = {})
    {
        outputFails_ = fails;
        outputWhy_ = std::move(why);
    }
    std::string InputOpenError() const override { return inputFails_ ? inputWhy_ : std::string(); }
    std::string OutputOpenError() const override { return outputFails_ ? outputWhy_ : std::string(); }

    // Plays a message into every started input, on the calling thread.
    void Play(ShortMsg msg);
    // What the started inputs deliver to (for playing into them without this service).
    std::vector<MidiInputHandler*> StartedHandlers() const;

    // Everything the outputs received, oldest first.
    std::vector<Entry> Entries() const;
    // Just the messages, as {status, data1, data2} byte triples cut to their length.
    std::vector<std::vector<int>> Bytes() const;
    std::size_t MessageCount() const;
    void Clear();

    int OpenInputs() const;
    int OpenOutputs() const;
    int InputsOpened() const; // opens since construction

private:
    class In;
    class Out;
    friend class In;
    friend class Out;
    void Record(Kind kind, ShortMsg msg, int port) noexcept;

    std::vector<std::string> inputs_;
    std::vector<std::string> outputs_;
    bool inputFails_ = false;
    bool outputFails_ = false;
    std::string inputWhy_;
    std::string outputWhy_;

    mutable std::mutex mutex_;
    std::vector<Entry> log_;
    std::vector<In*> openInputs_;
    int openOutputs_ = 0;
    int inputsOpened_ = 0;
};

// Bytes of one message cut to its length, for comparing with a list of expected bytes.
std::vector<int> MessageBytes(ShortMsg msg);

} // namespace velkor
