// A stand-in for a patchbay: a JACK client that opens, lists every port and closes again
// every 20 ms, on the server that JACK_DEFAULT_SERVER names, until it is killed. While the
// server is away its opens fail at once (it never starts one). Run as a process of its
// own: libjack must not see a client of a dead server and a new one in one process.
#include <jack/jack.h>

#include <chrono>
#include <thread>

int main()
{
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    for (;;) {
        jack_status_t status{};
        if (jack_client_t* client = jack_client_open("lister", JackNoStartServer, &status)) {
            if (const char** ports = jack_get_ports(client, nullptr, nullptr, 0))
                jack_free(ports);
            jack_client_close(client);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
