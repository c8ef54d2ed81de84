/*
 * Turns the status bits of a failed open into text by walking one constant table, so the table
 * alone decides which bits are named and in what order.
 */
#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackStatus.h"

#include <array>
#include <utility>

namespace velkor {

std::string JackStatusText(jack_status_t status)
{
    // The count must grow with the list: one entry too many does not compile.
    static constexpr std::array<std::pair<int, const char*>, 11> kPhrases{ {
        { JackInvalidOption, "an option of the open was invalid" },
        { JackNameNotUnique, "the client name is taken" },
        { JackServerFailed, "no server runs" },
        { JackServerError, "the server reported an error" },
        { JackNoSuchClient, "no such client" },
        { JackLoadFailure, "an internal client could not be loaded" },
        { JackInitFailure, "an internal client could not start" },
        { JackShmFailure, "the server's shared memory could not be reached" },
        { JackVersionError, "the server speaks another protocol version" },
        { JackBackendError, "the server's audio backend failed" },
        { JackClientZombie, "the server dropped the client" },
    } };
    std::string text;
    for (const auto& [bit, phrase] : kPhrases) {
        if ((status & bit) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += phrase;
    }
    // JackFailure accompanies the specific bits, so it is no table entry and counts only when no
    // phrase matched. JackFailure with JackServerStarted gives this text; JackServerStarted alone
    // leaves the result empty.
    if (text.empty() && (status & JackFailure) != 0)
        text = "the server refused the client";
    return text;
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
