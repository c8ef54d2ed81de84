// A stand-in for a patchbay: a JACK client on the server that JACK_DEFAULT_SERVER names
// that lists every port every 20 ms, until it is killed. When the server goes away it
// closes its client and opens a new one as soon as a server takes clients again (it never
// starts one). Run as a process of its own: libjack must not see a client of a dead
// server and a new one in one process.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<bool> gone{ false };

void Gone(void*) { gone.store(true); }

} // namespace

int main()
{
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    jack_client_t* client = nullptr;
    for (;;) {
        if (client != nullptr && gone.load()) {
            jack_client_close(client);
            client = nullptr;
        }
        if (client == nullptr) {
            jack_status_t status{};
            gone.store(false);
            client = jack_client_open("patchbay", JackNoStartServer, &status);
            if (client != nullptr) {
                jack_on_shutdown(client, &Gone, nullptr);
                jack_activate(client);
            }
        }
        if (client != nullptr)
            if (const char** ports = jack_get_ports(client, nullptr, nullptr, 0))
                jack_free(ports);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
