#pragma once

#include "MidiPort.h"
#include "PeriodicTask.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkor {

// For a MIDI system that says nothing when a port goes away (RtMidi's ALSA sequencer,
// WinMM, CoreMIDI): looks at its port list now and then on a thread of its own, marks the
// open ports whose names went as lost, and tells the listener of every change of the list.
//
// Where the lister's names tell a replugged device apart from the one that went (ALSA's
// carry the client and port numbers), a device that went and came back between two looks
// is still seen as lost.
class PortListWatch {
public:
    struct Listing {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        bool operator==(const Listing&) const = default;
    };
    // The watch thread's look: what the system lists now; nothing where it went away.
    using Lister = std::function<Listing()>;

    // An open port's name as the lister gives it.
    class Presence {
    public:
        // Any thread: the port's device has gone.
        bool Lost() const noexcept { return lost_.load(std::memory_order_acquire); }

    private:
        friend class PortListWatch;
        Presence(bool input, std::string name, std::uint64_t since)
            : input_(input)
            , name_(std::move(name))
            , since_(since)
        {
        }
        const bool input_;
        const std::string name_;
        const std::uint64_t since_; // looks started before the port was opened
        std::atomic<bool> lost_{ false };
    };

    // A look every period; a reconnection takes at most a period and an open.
    static constexpr std::chrono::milliseconds kPeriod{ 500 };

    explicit PortListWatch(Lister lister, std::chrono::milliseconds period = kPeriod);
    ~PortListWatch(); // stops the thread
    PortListWatch(const PortListWatch&) = delete;
    PortListWatch& operator=(const PortListWatch&) = delete;

    // A port that was just opened under name (as the lister gives it); it is lost once a
    // look that began after this call no longer lists it. The watch keeps only a weak hold.
    std::shared_ptr<const Presence> Track(bool input, std::string name);

    // Starts looking (listener told of every change) or, with nullptr, stops; returns once
    // no look is running any more.
    void Watch(MidiDeviceListener* listener);

    // One look, as the thread takes it each period.
    void Look();

private:
    Lister lister_;
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    MidiDeviceListener* listener_ = nullptr; // mutex_
    std::vector<std::weak_ptr<Presence>> open_; // mutex_
    std::uint64_t looks_ = 0; // mutex_: looks started
    Listing last_; // the thread's (or Look's caller's) only
    PeriodicTask task_;
};

} // namespace velkor
