#pragma once

namespace velkor {

// A port slot's life in the JACK client. The owner thread moves it Free -> Active ->
// (Closing) -> Detached -> Free; the process thread only reads it. A slot whose close got
// no answer from the process callback stays Detached (out of use) until its client closes.
enum class JackSlotState : int {
    kFree,
    kActive, // in use: inputs are read, outputs written, audio rendered
    kClosing, // outputs and audio: the buffer is still cleared every cycle, nothing written
    kDetached, // the process thread leaves the port alone
};

} // namespace velkor
