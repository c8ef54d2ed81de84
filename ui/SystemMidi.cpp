#include "SystemMidi.h"

#include <SystemMidiService.h>

namespace velkor {

std::unique_ptr<MidiService> CreateSystemMidiService()
{
    return std::make_unique<SystemMidiService>();
}

} // namespace velkor
