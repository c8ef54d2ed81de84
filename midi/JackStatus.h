#pragma once

#include <jack/types.h>

#include <string>

namespace velkor {

// What a failed jack_client_open reported, for the user: one phrase per failure bit, in
// the order JACK defines them, joined by ", " ("no server runs", "the client name is
// taken, the server reported an error"). Bits that report no failure (the server was
// started) are left out; a bare JackFailure says the server refused the client.
std::string JackStatusText(jack_status_t status);

} // namespace velkor
