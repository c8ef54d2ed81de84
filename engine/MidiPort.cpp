#include "MidiPort.h"

#include "MidiBytes.h"

namespace velkor {

bool PackShortMessage(const unsigned char* bytes, std::size_t size, ShortMsg& msg) noexcept
{
    if (bytes == nullptr || size == 0 || size > 3)
        return false;
    const auto length = static_cast<std::size_t>(MsgLength(bytes[0]));
    if (length != size)
        return false; // a data byte without status, sysex, or the wrong length for the status
    msg = bytes[0];
    for (std::size_t i = 1; i < size; ++i) {
        if (bytes[i] >= midi::kStatusBit)
            return false;
        msg |= static_cast<ShortMsg>(bytes[i]) << (8 * i);
    }
    return true;
}

} // namespace velkor
