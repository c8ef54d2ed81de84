// The JACK client's audio pair for a renderer: opened and closed by the owner thread under
// the client's control lock, rendered by the process cycle after its inputs were played.
// A close makes the ports silent for a cycle, then hands the pair back through the
// client's handshake, a bounded time in all.

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackClient.h"

#include <algorithm>

namespace velkor {

bool JackAudioPort::Name(jack_port_t*& port, const std::string& name) noexcept
{
    if (port == nullptr) {
        port
            = jack_port_register(client_.client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        return port != nullptr;
    }
    // Renamed rather than unregistered and registered again (see the class comment).
    return jack_port_short_name(port) == name || jack_port_rename(client_.client_, port, name.c_str()) == 0;
}

bool JackAudioPort::Open(const std::string& name, JackAudioRenderer& renderer, std::string& why)
{
    std::lock_guard lock(client_.control_);
    if (!client_.Alive()) {
        why = "its server went away";
        return false;
    }
    if (state_.load(std::memory_order_acquire) != kFree) {
        why = "another synthesizer plays through it already";
        return false;
    }
    // A port registered by an earlier open (or by this one before the other failed) is
    // kept for the next.
    if (!Name(left_, name + "_left") || !Name(right_, name + "_right")) {
        why = "the server refused the ports " + name + "_left and " + name + "_right";
        return false;
    }
    renderer_ = &renderer;
    state_.store(kActive, std::memory_order_release);
    // Heard at once: left to the first playback port, right to the second (or the
    // first again on a mono system). Without any, the ports wait for the user.
    jack_client_t* client = client_.client_;
    if (const char** playback
        = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        if (playback[0] != nullptr) {
            jack_connect(client, jack_port_name(left_), playback[0]);
            jack_connect(client, jack_port_name(right_), playback[1] != nullptr ? playback[1] : playback[0]);
        }
        jack_free(playback);
    }
    return true;
}

bool JackAudioPort::Close() noexcept
{
    std::lock_guard lock(client_.control_);
    if (client_.OnProcessThread()) {
        state_.store(kDetached, std::memory_order_seq_cst); // misuse, see JackInputs::Close
        return true;
    }
    const JackClient::Clock::time_point deadline = client_.HandOffDeadline();
    // Silent for a whole cycle: the one that saw the state change ends, the next clears.
    state_.store(kClosing, std::memory_order_seq_cst);
    if (client_.AwaitCycle(deadline))
        client_.AwaitCycle(deadline);
    state_.store(kDetached, std::memory_order_seq_cst);
    const JackClient::Answer answer = client_.LeftAlone(phase_, deadline);
    if (answer != JackClient::Answer::kAnswered && (answer == JackClient::Answer::kHeld || client_.Alive())) {
        client_.Fail(left_); // as an input's (JackInputs::Release)
        return false;
    }
    if (client_.Alive()) {
        jack_port_disconnect(client_.client_, left_); // kept for the next open
        jack_port_disconnect(client_.client_, right_);
    }
    renderer_ = nullptr;
    state_.store(kFree, std::memory_order_release);
    return true;
}

void JackAudioPort::Render(jack_nframes_t frames) noexcept
{
    phase_.fetch_add(1, std::memory_order_seq_cst);
    const JackSlotState state = state_.load(std::memory_order_seq_cst);
    if (state == kActive || state == kClosing) {
        auto* left = static_cast<float*>(jack_port_get_buffer(left_, frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(right_, frames));
        if (state == kActive) {
            renderer_->Render(client_.cycleStart_, frames, left, right);
        } else {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
        }
    }
    phase_.fetch_add(1, std::memory_order_seq_cst);
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
