// A MIDI device in a process of its own, as a keyboard and a sound module are: the JACK
// clients "keys" (port "out") and "synth" (port "in") on the server that
// JACK_DEFAULT_SERVER names, opened as soon as the server takes clients. keys plays a
// pass-through note (channel 10, key 60) every fourth cycle; once synth has received three
// of them the process exits with 0. It exits with 1 when the server goes away.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

jack_port_t* out = nullptr;
jack_port_t* in = nullptr;
std::atomic<int> cycles{ 0 };
std::atomic<int> received{ 0 };
std::atomic<bool> gone{ false };

int PlayKeys(jack_nframes_t frames, void*)
{
    void* buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    if (cycles.fetch_add(1) % 4 == 0) {
        const jack_midi_data_t note[3] = { 0x99, 60, 100 };
        jack_midi_event_write(buffer, 0, note, 3);
    }
    return 0;
}

int ListenSynth(jack_nframes_t frames, void*)
{
    void* buffer = jack_port_get_buffer(in, frames);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) == 0 && event.size == 3 && event.buffer[0] == 0x99
            && event.buffer[1] == 60)
            received.fetch_add(1);
    }
    return 0;
}

void Gone(void*) { gone.store(true); }

jack_client_t* Open(const char* name)
{
    for (;;) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open(
                name, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status))
            return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

int main()
{
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_client_t* keys = Open("keys");
    jack_client_t* synth = Open("synth");
    out = jack_port_register(keys, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in = jack_port_register(synth, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (out == nullptr || in == nullptr)
        return 2;
    jack_set_process_callback(keys, &PlayKeys, nullptr);
    jack_set_process_callback(synth, &ListenSynth, nullptr);
    jack_on_shutdown(keys, &Gone, nullptr);
    jack_on_shutdown(synth, &Gone, nullptr);
    if (jack_activate(keys) != 0 || jack_activate(synth) != 0)
        return 2;
    while (received.load() < 3) {
        if (gone.load())
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    jack_client_close(keys);
    jack_client_close(synth);
    return 0;
}
