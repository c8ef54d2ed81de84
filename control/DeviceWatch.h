#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// Which MIDI IN and MIDI OUT device the program wants, by name, and what to do about each
// when the ports of the MIDI service change: a device whose port lost it is closed and
// waited for, and a device waited for is opened again when a port of its name is listed
// that was not listed at the last look (or right after the loss, when it came back
// before anyone looked). A failed open is not tried again on the same listing: the
// device has to go and come back first, so a device that cannot open is not opened
// again at every change of the port list, only when the caller says a retry is due. Names are the service's
// listed names ("JACK: synth:in"); indices change when ports come and go, names do not. No threads, no MIDI:
// device control drives it on the owner thread, for every backend alike.
class DeviceWatch {
public:
    enum class Side { In, Out };
    enum class State {
        None, // no device chosen
        Connected, // open and connected
        Waiting, // chosen, but its port is gone or would not open
    };
    // What device control should do for one side.
    struct Plan {
        bool close = false; // close the open port: its device is gone
        int open = -1; // open this index of the listing
        bool operator==(const Plan&) const = default;
    };

    // A device was chosen (empty name: none) and has just been opened or failed to open;
    // listed tells whether its name was listed when that was tried.
    void Chose(Side side, std::string name, bool opened, bool listed = true);
    // The chosen device's port was opened again.
    void Opened(Side side);

    // The plan for one side, given whether its port is open, whether that port still has
    // its device, and the names listed now (only looked at while the side is waiting or
    // its port lost the device). The state follows: Waiting when the port must close;
    // Connected is set by Opened once the open worked. retry: an open that failed may be
    // tried again although the name was listed at the last look too (a port that is
    // listed can still refuse a connection for a while: its client not active yet).
    Plan Check(Side side, bool portOpen, bool portConnected, const std::vector<std::string>& listed,
        bool retry = false);

    State StateOf(Side side) const noexcept { return entry(side).state; }
    const std::string& Name(Side side) const noexcept { return entry(side).name; }
    // Whether any side is waiting for its device.
    bool AnyWaiting() const noexcept;
    // Whether a side waits for a device whose name was listed at the last look: its open
    // failed, and is worth trying again now and then.
    bool AnyRefused() const noexcept;
    // Whether this side waits for a device whose name was listed at the last look.
    bool Refused(Side side) const noexcept
    {
        return entry(side).state == State::Waiting && entry(side).listed;
    }

private:
    struct Entry {
        std::string name;
        State state = State::None;
        bool listed = false; // the name was listed at the last look (or an open was tried)
    };
    Entry& entry(Side side) noexcept { return entries_[side == Side::In ? 0 : 1]; }
    const Entry& entry(Side side) const noexcept { return entries_[side == Side::In ? 0 : 1]; }

    std::array<Entry, 2> entries_{};
};

} // namespace velkor
