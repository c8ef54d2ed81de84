// A MIDI service whose ports come and go at the test's word, as a replugged device does:
// an open port whose device was removed is no longer Connected and sends nowhere, and
// the watching listener is told of every change on the calling thread.
#pragma once

#include <MidiPort.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkor::test {

// The service and its ports share one State through shared_ptr, so a port can outlive the service.
// Opening a port registers it in State::open, where Remove finds the ports to cut off and Play
// finds the handlers to call. One mutex guards the State and the ports' flags, and it is released
// before a listener or handler is called.
class ChangingMidiService final : public MidiService {
public:
    ChangingMidiService(std::vector<std::string> inputs, std::vector<std::string> outputs)
        : state_(std::make_shared<State>())
    {
        state_->inputs = std::move(inputs);
        state_->outputs = std::move(outputs);
    }

    // The temporary from Lock() lives to the end of the full expression, so the size is read under
    // the mutex.
    int InputCount() const override { return static_cast<int>(Lock()->inputs.size()); }
    std::string InputName(int index) const override { return At(Lock()->inputs, index); }
    int OutputCount() const override { return static_cast<int>(Lock()->outputs.size()); }
    std::string OutputName(int index) const override { return At(Lock()->outputs, index); }

    std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) override
    {
        const auto state = Lock();
        if (index < 0 || index >= static_cast<int>(state->inputs.size()))
            return nullptr;
        // The port remembers its device by name, because Add moves the indices of the devices
        // already there.
        auto port = std::make_unique<Port>(state_, state->inputs[static_cast<std::size_t>(index)], &handler);
        state->open.push_back(port.get());
        return port;
    }
    std::unique_ptr<MidiOut> OpenOutput(int index) override
    {
        const auto state = Lock();
        if (index < 0 || index >= static_cast<int>(state->outputs.size()))
            return nullptr;
        auto port = std::make_unique<OutPort>(state_, state->outputs[static_cast<std::size_t>(index)]);
        // The inner Port is registered, not the OutPort, so Remove treats inputs and outputs
        // alike. Its destructor also takes it off the list again.
        state->open.push_back(port->port.get());
        return port;
    }
    // There is one listener: a later call replaces the earlier one, and null ends the notices.
    void Watch(MidiDeviceListener* listener) override { Lock()->listener = listener; }
    std::uint64_t DroppedMessages() const noexcept override { return lost_.load(); }
    std::string LastPortError() const override { return Lock()->lostWhy; }

    // The outputs lost messages (a full ring, a refused send), with the failures' texts.
    void Lose(std::uint64_t total, std::string why)
    {
        // The text is set before the count, so whoever sees the new total and then asks for the
        // error does not get the older text. The total replaces the old one and is not added to
        // it.
        Lock()->lostWhy = std::move(why);
        lost_.store(total);
    }

    // The device goes: its open ports lose it, the listener is told.
    void Remove(const std::string& name)
    {
        // Copied under the mutex and called after its release: a listener that asks for the device
        // names again would otherwise lock a std::mutex its own thread already holds.
        MidiDeviceListener* listener = nullptr;
        {
            const auto state = Lock();
            // The name goes from both lists, with its duplicates, since a device may have an input
            // and an output of the same name.
            for (auto* list : { &state->inputs, &state->outputs })
                list->erase(std::remove(list->begin(), list->end(), name), list->end());
            for (Port* port : state->open)
                if (port->name == name)
                    port->lost = true;
            // The ports are already marked lost by now, so Connected() gives false when the
            // listener asks.
            listener = state->listener;
        }
        if (listener != nullptr)
            listener->OnDevicesChanged();
    }
    // A device (back) at the front of the list, so that indices move.
    void Add(const std::string& name, bool input)
    {
        MidiDeviceListener* listener = nullptr;
        {
            const auto state = Lock();
            auto& list = input ? state->inputs : state->outputs;
            // With inputs "A" and "B", adding "C" moves "A" from index 0 to 1. A port that was
            // lost stays lost even if its name returns: it has to be opened again.
            list.insert(list.begin(), name);
            listener = state->listener;
        }
        if (listener != nullptr)
            listener->OnDevicesChanged();
    }

    // Plays into every started input that still has its device.
    void Play(ShortMsg msg)
    {
        // Collected under the mutex and called without it, so a handler may use the service or
        // send. The handlers must stay alive until Play returns.
        std::vector<MidiInputHandler*> handlers;
        {
            const auto state = Lock();
            for (Port* port : state->open)
                if (port->handler != nullptr && port->started && !port->lost)
                    handlers.push_back(port->handler);
        }
        for (MidiInputHandler* handler : handlers)
            handler->OnMidiInput(msg);
    }
    // What reached the outputs while they had their device, oldest first.
    std::vector<ShortMsg> Sent() const { return Lock()->sent; }
    void Clear() { Lock()->sent.clear(); }

private:
    struct Port;
    struct State {
        std::mutex mutex;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        // Not owned. The pointers stay valid because each Port removes itself in its destructor.
        std::vector<Port*> open;
        std::vector<ShortMsg> sent;
        MidiDeviceListener* listener = nullptr;
        std::string lostWhy;
    };
    // The order of the members matters: they are destroyed last to first, so the mutex is unlocked
    // before the State that holds it can go.
    struct Locked {
        std::shared_ptr<State> state;
        std::unique_lock<std::mutex> lock;
        State* operator->() const { return state.get(); }
    };
    struct Port final : MidiIn {
        Port(std::shared_ptr<State> s, std::string n, MidiInputHandler* h)
            : state(std::move(s))
            , name(std::move(n))
            , handler(h)
        {
        }
        // Takes the mutex, so a port must not be destroyed by a thread that is holding a Locked.
        ~Port() override
        {
            std::lock_guard lock(state->mutex);
            state->open.erase(std::remove(state->open.begin(), state->open.end(), this), state->open.end());
        }
        void Start() override
        {
            std::lock_guard lock(state->mutex);
            started = true;
        }
        // Stops the input but leaves it registered, so Start can turn it on again and Remove can
        // still mark it lost.
        void Close() noexcept override
        {
            std::lock_guard lock(state->mutex);
            started = false;
        }
        bool Connected() const noexcept override
        {
            std::lock_guard lock(state->mutex);
            return !lost;
        }
        std::shared_ptr<State> state;
        std::string name;
        MidiInputHandler* handler;
        bool started = false; // state->mutex
        bool lost = false; // state->mutex
    };
    // Wraps a Port without a handler for its name, its lost flag and its registration, so that
    // outputs need no second list.
    struct OutPort final : MidiOut {
        OutPort(std::shared_ptr<State> s, std::string n)
            : port(std::make_unique<Port>(std::move(s), std::move(n), nullptr))
        {
        }
        void Send(ShortMsg msg) noexcept override
        {
            // Remove sets lost under this same mutex, so a message is either recorded before the
            // removal or dropped after it.
            std::lock_guard lock(port->state->mutex);
            if (!port->lost)
                port->state->sent.push_back(msg);
        }
        void Reset() noexcept override { }
        void Close() noexcept override { }
        bool Connected() const noexcept override { return port->Connected(); }
        std::unique_ptr<Port> port;
    };

    Locked Lock() const { return { state_, std::unique_lock(state_->mutex) }; }
    // Returns a copy, which stays valid after the lock is gone, and an empty string for an index
    // outside the list.
    static std::string At(const std::vector<std::string>& list, int index)
    {
        return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)]
                                                                   : std::string();
    }

    std::shared_ptr<State> state_;
    // Atomic and outside the State, so DroppedMessages() can be polled without taking the mutex.
    std::atomic<std::uint64_t> lost_{ 0 };
};

} // namespace velkor::test
