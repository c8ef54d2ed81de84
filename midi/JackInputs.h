#pragma once

#include "JackSlotState.h"
#include "MidiInputHandler.h"
#include "ShortMsg.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velkor {

class JackClient;

// The JACK client's input slots: each open MIDI IN device is a port "in_<n>" of the client
// connected to the chosen source. The owner thread opens, starts and closes them (under the
// client's control lock, JackInputs.cpp); the process cycle reads them and delivers what
// arrived (JackClient's input loop, JackProcess.cpp).
class JackInputs {
public:
    static constexpr int kMaxPorts = 16; // per client

    // What an input received between its connection and its Start (the open's wait for
    // the connection takes a few cycles): delivered first once it is started, each with
    // its time, so nothing the keyboard plays from the first connection on is lost.
    struct Early {
        ShortMsg msg = 0;
        std::uint32_t time = 0;
    };
    static constexpr std::size_t kEarlyCapacity = 512; // messages

    struct Slot {
        std::atomic<JackSlotState> state{ JackSlotState::kFree };
        std::atomic<bool> started{ false };
        jack_port_t* port = nullptr; // set before the state first becomes active, then kept
        MidiInputHandler* handler = nullptr; // likewise
        // Process thread only, within one cycle.
        void* buffer = nullptr;
        std::uint32_t count = 0;
        std::uint32_t next = 0;
        bool deliver = false;
        jack_midi_event_t event{};
        // Process thread while active; cleared by the owner thread before it activates.
        std::array<Early, kEarlyCapacity> early{};
        std::size_t earlyCount = 0;
    };

    explicit JackInputs(JackClient& client) noexcept
        : client_(client)
    {
    }
    JackInputs(const JackInputs&) = delete;
    JackInputs& operator=(const JackInputs&) = delete;

    // Owner thread. Opens wait a bounded time for the connection; returns the slot or -1.
    int Open(const std::string& source, MidiInputHandler& handler);
    // Delivery starts; no lock: it only flags the open slot.
    void Start(int slot) noexcept { slots_[slot].started.store(true, std::memory_order_release); }
    // Returns once no callback runs for this input any more: true. False when the process
    // callback did not answer within a second (a server that stopped calling back): the
    // slot is then kept out of use and the failure reported. Called from the process
    // thread by mistake, it only stops the slot.
    bool Close(int slot) noexcept;
    // Whether the slot's port still has a connection on a live server.
    bool Connected(int slot) noexcept;

    // The process cycle's view of the slots.
    Slot& operator[](int slot) noexcept { return slots_[static_cast<std::size_t>(slot)]; }
    Slot* begin() noexcept { return slots_.data(); }
    Slot* end() noexcept { return slots_.data() + slots_.size(); }

private:
    using enum JackSlotState;

    bool Release(Slot& s) noexcept; // stops an input, waits for the cycle to leave it, frees it
    bool Free(Slot& s) noexcept; // left alone by the cycle

    JackClient& client_;
    std::array<Slot, kMaxPorts> slots_{};
};

// The first free slot or -1 (owner thread, control lock held).
template <class Slots> int FreeSlot(Slots& slots) noexcept
{
    for (int i = 0; i < static_cast<int>(slots.size()); ++i)
        if (slots[i].state.load(std::memory_order_acquire) == JackSlotState::kFree)
            return i;
    return -1;
}

} // namespace velkor
