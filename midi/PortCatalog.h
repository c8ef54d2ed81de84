#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// The ports of one MIDI backend as last listed, for each direction: the names the system
// knows them by (what opens them again), shown to the user as "<api>: <name>" cut to
// kMaxPortNameLength. Counting lists anew; names and opens refer to the latest listing,
// and an open when that listing found nothing lists first. Shared by the RtMidi and JACK
// services; not thread-safe: the service's own mutex guards it.
class PortCatalog {
public:
    // The ports of a direction as the system has them now, in the order they are listed.
    using Lister = std::function<std::vector<std::string>(bool inputs)>;

    PortCatalog(std::string api, Lister lister);

    // Lists a direction anew; how many ports it has.
    int Count(bool inputs);
    // The name shown for the port at index of the latest listing; "" outside it.
    std::string DisplayName(bool inputs, int index) const;
    // The system's name of the port at index, for opening it; nullptr outside the listing.
    const std::string* ForOpen(bool inputs, int index);
    const std::vector<std::string>& Names(bool inputs) const { return inputs ? inputs_ : outputs_; }

private:
    std::string api_;
    Lister lister_;
    std::vector<std::string> inputs_;
    std::vector<std::string> outputs_;
};

// How a system's port names are listed: the part that stays the same from run to run, and
// the client whose ports are never listed (the program's own: opening one would loop).
struct PortNaming {
    std::string (*stable)(std::string_view systemName);
    std::string_view ownClient;

    bool Own(std::string_view stableName) const noexcept;
    // The name the port is listed under; "" for one that is not listed.
    std::string Listed(std::string_view systemName) const;
};

// ALSA's names as RtMidi gives them end in the sequencer address ("Keys:Keys MIDI 1 20:0"),
// which changes between runs: listed without it.
std::string AlsaStableName(std::string_view systemName);
// WinMM's names end in a device number that tells equal names apart ("Keys 1"): listed
// without it.
std::string WinMmStableName(std::string_view systemName);

// The listed names of a system's port list, in its order, leaving out what is not listed.
std::vector<std::string> ListedNames(const std::vector<std::string>& systemNames, const PortNaming& naming);

// Where the port listed as listed[index] is in the system's port list now (systemNames, a
// fresh look): by its listed name, taking the same occurrence when several ports share it,
// so that equal names keep their order and the first one listed finds the first one there.
// -1 when it is gone.
int FindListedPort(const std::vector<std::string>& listed, std::size_t index,
    const std::vector<std::string>& systemNames, const PortNaming& naming);

} // namespace velkor
