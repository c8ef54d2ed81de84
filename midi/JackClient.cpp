// The JACK client's life: open, close, release after its server went away, the callbacks
// JACK calls it back through, and the workarounds for libjack (1.9.21) that all of it needs;
// the handshake with the process callback that closes and flushes wait for, and the
// client's clock that timed sends are stamped with.
//
// Threads: a client is opened and destroyed by the owner thread or the service's watch
// thread, never by a JACK thread: both take the process-wide registry lock, which may
// wait for another client's open or close (a server that is slow to answer). The callbacks
// run on JACK's threads with cancellation off; the notification ones may take the
// listener's lock, the process one only runs the cycle (JackProcess.cpp). Name and Ports
// take control_ and may allocate: never from a JACK thread. The handshake's waits are
// bounded and never run on the process thread; the clock may be read from any thread.

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "JackClient.h"
#include "JackCycleOrder.h"
#include "JackStatus.h"
#include "PortNames.h"

#include <algorithm>
#include <type_traits>
#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace velkor {

namespace {

// Every jack_client_open and jack_client_close of the process runs under it.
std::mutex registryMutex;
std::vector<JackClient*> registry; // open clients of the process

// libjack ends a client's threads with asynchronous cancellation when it closes the client
// of a server that went away, wherever those threads are. Inside one of our callbacks that
// would unwind through noexcept code (std::terminate) or leave a lock held, so every
// callback runs with cancellation off and lets a pending one act only once it is done.
template <class Callback> auto WithoutCancellation(Callback&& callback)
{
#if defined(_WIN32)
    return callback();
#else
    int old = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    struct Restore { // not a destructor: a cancellation must not start inside one
        int state;
        void operator()() const { pthread_setcancelstate(state, nullptr); }
    } restore{ old };
    if constexpr (std::is_void_v<decltype(callback())>) {
        callback();
        restore();
    } else {
        auto result = callback();
        restore();
        return result;
    }
#endif
}

} // namespace

// The sample rate assumed without a server: only an output whose server went away, which
// sends nothing, converts delays with it.
constexpr std::uint32_t kRateWithoutServer = 48000;
// The lead added for a tick that comes late (a loaded machine): two more ticks.
constexpr std::uint64_t kLateTickUs = 2 * JackSendQueue::kTickUs;

JackClient::JackClient(
    std::size_t ringCapacity, bool waitForConnection, std::shared_ptr<JackMidiService::Counters> counters)
    : waitForConnection_(waitForConnection)
    , counters_(std::move(counters))
    , outputs_(*this, ringCapacity)
{
}

JackClient::~JackClient()
{
    // The registry lock is held across the close: libjack must never open one client
    // while it closes another (its process-wide state goes when the last one closes).
    std::lock_guard registryLock(registryMutex);
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    std::lock_guard lock(control_);
    if (client_ != nullptr)
        jack_client_close(client_); // deactivates first: no callback runs after this
}

bool JackClient::Open(const std::string& name, std::string& why)
{
    std::lock_guard lock(registryMutex);
    // libjack (1.9.21) corrupts its state when a client is opened while a client whose
    // server went away is still open: closing that one later crashes. So every dead
    // client of the process is closed first; its handles then act as closed.
    for (JackClient* other : registry)
        if (other->dead_.load(std::memory_order_acquire))
            other->CloseDead();
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        why = JackStatusText(status);
        return false;
    }
    registry.push_back(this);
    jack_set_process_callback(client_, &JackClient::ProcessThunk, this);
    jack_on_info_shutdown(client_, &JackClient::ShutdownThunk, this);
    // Ports and clients that come and go, and connections made or broken: the
    // listener looks at what it waits for (on its own thread, not this one).
    jack_set_port_registration_callback(client_, &JackClient::PortRegistered, this);
    jack_set_client_registration_callback(client_, &JackClient::ClientRegistered, this);
    jack_set_port_connect_callback(client_, &JackClient::PortConnectChanged, this);
    if (jack_activate(client_) != 0) {
        why = "the server did not take the client into its graph";
        return false; // the destructor closes
    }
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    const jack_nframes_t period = jack_get_buffer_size(client_);
    if (rate > 0)
        periodUs_ = static_cast<std::int64_t>(period) * 1000000 / rate;
    return true;
}

void JackClient::CloseDeadClients() noexcept
{
    std::lock_guard lock(registryMutex);
    for (JackClient* client : registry)
        if (client->dead_.load(std::memory_order_acquire))
            client->CloseDead();
}

void JackClient::CloseDead() noexcept
{
    std::lock_guard lock(control_);
    if (client_ != nullptr)
        jack_client_close(client_);
    client_ = nullptr;
}

std::string JackClient::Name()
{
    std::lock_guard lock(control_);
    return Alive() && client_ != nullptr ? jack_get_client_name(client_) : std::string();
}

std::vector<std::string> JackClient::Ports(unsigned long flags)
{
    std::lock_guard lock(control_);
    std::vector<std::string> names;
    if (!Alive() || client_ == nullptr)
        return names;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (ports == nullptr)
        return names;
    for (const char** p = ports; *p != nullptr; ++p) {
        jack_port_t* port = jack_port_by_name(client_, *p);
        if (port != nullptr && jack_port_is_mine(client_, port))
            continue; // never offer the program's own ports: that would loop
        names.emplace_back(*p);
    }
    jack_free(ports);
    std::sort(names.begin(), names.end(), PortNameLess);
    return names;
}

int JackClient::ProcessThunk(jack_nframes_t frames, void* arg)
{
    const JackCycle cycle;
    return WithoutCancellation([&] { return static_cast<JackClient*>(arg)->Process(frames); });
}

void JackClient::ShutdownThunk(jack_status_t, const char*, void* arg)
{
    WithoutCancellation([&] {
        auto* self = static_cast<JackClient*>(arg);
        self->dead_.store(true, std::memory_order_release);
        self->handshake_.Wake(); // whoever waits for a cycle stops waiting
        self->counters_->ServerGone();
    });
}

void JackClient::PortRegistered(jack_port_id_t, int, void* arg)
{
    WithoutCancellation([&] { static_cast<JackClient*>(arg)->counters_->Notify(); });
}

void JackClient::ClientRegistered(const char*, int, void* arg)
{
    WithoutCancellation([&] { static_cast<JackClient*>(arg)->counters_->Notify(); });
}

void JackClient::PortConnectChanged(jack_port_id_t, jack_port_id_t, int, void* arg)
{
    WithoutCancellation([&] {
        auto* self = static_cast<JackClient*>(arg);
        self->handshake_.Wake(); // an open waiting for its connection looks again
        self->counters_->Notify();
    });
}

bool JackClient::AwaitCycle(Clock::time_point deadline) noexcept
{
    if (OnProcessThread() || !Alive())
        return false;
    const std::uint32_t ticket = handshake_.Request();
    handshake_.Wait(deadline, [&] { return handshake_.Acknowledged(ticket) || !Alive(); });
    return handshake_.Acknowledged(ticket);
}

JackClient::Answer JackClient::LeftAlone(
    const std::atomic<std::uint32_t>& phase, Clock::time_point deadline) noexcept
{
    if (AwaitCycle(deadline))
        return Answer::kAnswered;
    return (phase.load(std::memory_order_seq_cst) & 1u) == 0 ? Answer::kStopped : Answer::kHeld;
}

void JackClient::Fail(jack_port_t* port) noexcept
{
    try {
        counters_->Fail(std::string("JACK did not answer within a second: the port ")
            + jack_port_short_name(port) + " was closed without it and stays out of use");
    } catch (const std::bad_alloc&) {
        counters_->Fail({}); // the text could not be made; the caller still learns of it
    }
}

// A connection that jack_connect made is live for this client once the server has told it
// so (PipeWire reports it a little later, jackd at once): looked at again at every piece of
// connection news and at the end of every cycle (the server takes a new connection into
// use at a cycle's boundary).
bool JackClient::WaitConnected(jack_port_t* port) noexcept
{
    if (!waitForConnection_)
        return true;
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(JackMidiService::kConnectWaitMs);
    while (jack_port_connected(port) <= 0) {
        if (!Alive() || Clock::now() >= deadline)
            return false;
        const std::uint32_t ticket = handshake_.Request();
        handshake_.Wait(deadline,
            [&] { return handshake_.Acknowledged(ticket) || jack_port_connected(port) > 0 || !Alive(); });
    }
    // Whatever is sent now leaves in a cycle that runs with the connection: two cycles on.
    // A server that runs none meanwhile keeps what is sent in the ring.
    if (AwaitCycle(deadline))
        AwaitCycle(deadline);
    return Alive();
}

// The slot's port, registered at its first open and kept until the client closes: libjack
// (1.9.21) walks a client's port list on its notification thread for every latency
// change, such as the one a vanished device causes, and an unregister on another thread
// at that moment changes the list under it (a crash).
jack_port_t* JackClient::SlotPort(
    jack_port_t*& port, const char* prefix, int slot, unsigned long flags) noexcept
{
    if (port == nullptr) {
        const std::string name = prefix + std::to_string(slot + 1);
        port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
    }
    return port;
}

// The clock: delayed messages are stamped in the client's frame time. The tick thread (or
// whoever schedules) hands each over ahead of its time (LeadTicks), and the process cycle
// writes each at its frame.

std::uint32_t JackClient::CauseTime() const noexcept
{
    if (!Alive() || client_ == nullptr)
        return 0;
    return OnProcessThread() ? cycleStart_ + currentFrame_ : jack_frame_time(client_);
}

std::uint32_t JackClient::SampleRate() const noexcept
{
    return Alive() && client_ != nullptr ? jack_get_sample_rate(client_) : kRateWithoutServer;
}

int JackClient::LeadTicks() const noexcept
{
    if (!Alive() || client_ == nullptr)
        return 1;
    const std::uint64_t rate = jack_get_sample_rate(client_);
    const std::uint64_t period = jack_get_buffer_size(client_);
    if (rate == 0)
        return 1;
    // A message must be queued before the cycle that holds its frame starts, which can be
    // a whole period before that frame; kLateTickUs more cover a late tick.
    const std::uint64_t leadUs = period * 1000000 / rate + kLateTickUs;
    return static_cast<int>((leadUs + JackSendQueue::kTickUs - 1) / JackSendQueue::kTickUs) + 1;
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
