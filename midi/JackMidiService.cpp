// The JACK service: which client is current, opened again by the watch thread after its
// server went away, the port listing, and the handles of open ports.
//
// Threads: listing and opening may come from any thread and run one at a time under
// mutex_; an open waits for its connection (kConnectWaitMs at most). Once a watched
// service's server went away, only the watch thread (LookForServer) opens a client again,
// and outside mutex_, so a listing on the UI thread never waits for a server that is slow
// to answer. A handle's sends may come from any thread (JackOutputs), its close from the
// owner thread only (JackInputs, JackOutputs, JackAudioPort).

#include "JackMidiService.h"

#ifdef VELKOR_HAVE_JACK

#include "ChannelSilence.h"
#include "JackClient.h"
#include "JackSendQueue.h"

namespace velkor {

namespace {

// How often the watch thread looks for a server that went away: a server that is back
// is found within a second, and a server that stays away costs one failed open a second.
constexpr std::chrono::seconds kLookForServerPeriod{ 1 };

void Silent(const char*) { }

// The handles of open ports: each keeps its client alive until it is closed.

class JackIn final : public MidiIn {
public:
    JackIn(std::shared_ptr<JackClient> client, int slot)
        : client_(std::move(client))
        , slot_(slot)
    {
    }
    ~JackIn() override { JackIn::Close(); }
    void Start() override
    {
        if (open_)
            client_->Inputs().Start(slot_);
    }
    void Close() noexcept override
    {
        if (!open_)
            return;
        open_ = false;
        client_->Inputs().Close(slot_); // a close JACK did not answer is in LastError
    }
    bool Connected() const noexcept override { return open_ && client_->Inputs().Connected(slot_); }

private:
    std::shared_ptr<JackClient> client_;
    int slot_;
    bool open_ = true;
};

class JackOut final : public MidiOut, public TimedOutput {
public:
    JackOut(std::shared_ptr<JackClient> client, int slot, std::uint32_t generation)
        : client_(std::move(client))
        , slot_(slot)
        , generation_(generation)
        , rate_(client_->SampleRate())
    {
    }
    ~JackOut() override { JackOut::Close(); }
    void Send(ShortMsg msg) noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->Outputs().Send(slot_, generation_, msg);
    }
    void SendAll(const ShortMsg* msgs, int count) noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->Outputs().SendAll(slot_, generation_, msgs, count);
    }
    void Reset() noexcept override
    {
        if (!open_.load(std::memory_order_acquire))
            return;
        SilenceAllChannels([this](ShortMsg msg) noexcept { client_->SendWaiting(slot_, generation_, msg); });
    }
    void Close() noexcept override
    {
        if (!open_.exchange(false))
            return;
        client_->Outputs().Close(slot_); // a close JACK did not answer is in LastError
    }
    bool Connected() const noexcept override
    {
        return open_.load(std::memory_order_acquire) && client_->Outputs().Connected(slot_);
    }

    TimedOutput* Timed() noexcept override { return this; }
    std::uint32_t CauseTime() noexcept override { return client_->CauseTime(); }
    std::uint32_t TicksToTime(int ticks) noexcept override
    {
        return JackSendQueue::TicksToFrames(ticks, rate_);
    }
    int LeadTicks() noexcept override { return client_->LeadTicks(); }
    void SendAt(ShortMsg msg, std::uint32_t time, bool cancellable) noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->Outputs().SendAt(slot_, generation_, msg, time, cancellable);
    }
    void CancelQueued() noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->Outputs().CancelQueued(slot_, generation_);
    }
    void ReleaseAll() noexcept override
    {
        if (open_.load(std::memory_order_acquire))
            client_->Outputs().ReleaseAll(slot_, generation_);
    }

private:
    std::shared_ptr<JackClient> client_;
    int slot_;
    std::uint32_t generation_;
    std::uint32_t rate_; // frames per second
    std::atomic<bool> open_{ true };
};

class JackAudioOut final : public JackAudioOutput {
public:
    explicit JackAudioOut(std::shared_ptr<JackClient> client)
        : client_(std::move(client))
    {
    }
    ~JackAudioOut() override { JackAudioOut::Close(); }
    int FrameInCycle() const noexcept override
    {
        return client_->OnProcessThread() ? static_cast<int>(client_->CurrentFrame()) : -1;
    }
    std::uint32_t CauseTime() const noexcept override { return client_->CauseTime(); }
    std::uint32_t SampleRate() const noexcept override { return client_->SampleRate(); }
    int LeadTicks() const noexcept override { return client_->LeadTicks(); }
    bool AwaitCycle(std::chrono::steady_clock::time_point deadline) noexcept override
    {
        return client_->AwaitCycle(deadline);
    }
    std::chrono::steady_clock::time_point HandOffDeadline() const noexcept override
    {
        return client_->HandOffDeadline();
    }
    bool Close() noexcept override { return !open_.exchange(false) || client_->Audio().Close(); }

private:
    std::shared_ptr<JackClient> client_;
    std::atomic<bool> open_{ true };
};

} // namespace

JackMidiService::JackMidiService()
    : JackMidiService(Options{})
{
}

JackMidiService::JackMidiService(Options options)
    : options_(std::move(options))
    , counters_(std::make_shared<Counters>())
    , ports_("JACK", [this](bool inputs) { return List(inputs); })
{
    // libjack reports a missing server on stderr at every attempt; no server is a normal
    // state here, and a chosen device that cannot open is reported by device control.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(&Silent);
        jack_set_info_function(&Silent);
    });
}

JackMidiService::~JackMidiService() { JackMidiService::Watch(nullptr); }

std::shared_ptr<JackClient> JackMidiService::EnsureClient(bool mayOpen) const
{
    if (client_ != nullptr && !client_->Alive())
        client_.reset(); // its open handles keep it until they are closed
    if (client_ == nullptr && mayOpen) {
        client_ = OpenClient();
        everConnected_ = everConnected_ || client_ != nullptr;
    }
    return client_;
}

std::shared_ptr<JackClient> JackMidiService::OpenClient() const
{
    auto client = std::make_shared<JackClient>(options_.ringCapacity, options_.waitForConnection, counters_);
    std::string why;
    const bool opened = client->Open(options_.clientName, why);
    {
        std::lock_guard lock(counters_->listenerMutex);
        counters_->clientError = opened ? std::string() : why;
    }
    return opened ? client : nullptr;
}

std::shared_ptr<JackClient> JackMidiService::CallerClient() const
{
    // Once a client was open, a watched service leaves looking for its server to the
    // watch thread: the caller may be the UI thread.
    return EnsureClient(!watching_ || !everConnected_);
}

void JackMidiService::LookForServer(bool woken)
{
    bool released = false;
    bool look = false;
    {
        std::lock_guard lock(mutex_);
        if (client_ != nullptr && !client_->Alive()) {
            // Released now rather than at the next attempt: libjack must not see a client
            // opened in this process (by anyone) while a client of a dead server is open.
            client_.reset();
            JackClient::CloseDeadClients();
            released = true;
        }
        // Only the period's runs look for the server, so at most once a second; a run
        // that the shutdown woke only released the client. A server that was never there
        // is left to the next listing: a device missing at start is undefined, not waited for.
        look = !woken && everConnected_ && client_ == nullptr;
    }
    if (!look) {
        if (released)
            counters_->Notify(); // the dead client's ports are gone for good now
        return;
    }
    // Opened without the lock: the UI thread may list ports meanwhile (it finds none) and
    // must not wait for a server that is slow to answer.
    std::shared_ptr<JackClient> client = OpenClient();
    if (client == nullptr)
        return;
    {
        std::lock_guard lock(mutex_);
        if (client_ != nullptr)
            return; // another thread opened one first (before any was open); ours closes
        client_ = std::move(client);
        everConnected_ = true;
    }
    counters_->Notify();
}

void JackMidiService::Watch(MidiDeviceListener* listener)
{
    if (watch_ == nullptr)
        watch_ = std::make_unique<PeriodicTask>();
    {
        std::lock_guard lock(counters_->listenerMutex);
        counters_->listener = listener;
        counters_->watch = listener != nullptr ? watch_.get() : nullptr;
    }
    if (listener == nullptr) {
        watch_->Stop();
        std::lock_guard lock(mutex_);
        watching_ = false;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        watching_ = true;
    }
    if (!watch_->Running())
        watch_->Start(kLookForServerPeriod, [this](bool woken) { LookForServer(woken); });
}

std::vector<std::string> JackMidiService::List(bool inputs) const
{
    if (const auto client = CallerClient())
        return client->Ports(inputs ? JackPortIsOutput : JackPortIsInput);
    return {};
}

int JackMidiService::InputCount() const
{
    std::lock_guard lock(mutex_);
    return ports_.Count(true);
}

std::string JackMidiService::InputName(int index) const
{
    std::lock_guard lock(mutex_);
    return ports_.DisplayName(true, index);
}

int JackMidiService::OutputCount() const
{
    std::lock_guard lock(mutex_);
    return ports_.Count(false);
}

std::string JackMidiService::OutputName(int index) const
{
    std::lock_guard lock(mutex_);
    return ports_.DisplayName(false, index);
}

std::unique_ptr<MidiIn> JackMidiService::OpenInput(int index, MidiInputHandler& handler)
{
    std::lock_guard lock(mutex_);
    inputError_.clear();
    const std::string* source = ports_.ForOpen(true, index);
    if (source == nullptr)
        return nullptr;
    const auto client = CallerClient();
    if (client == nullptr) {
        inputError_ = ClientOpenError();
        return nullptr;
    }
    const int slot = client->Inputs().Open(*source, handler);
    if (slot < 0)
        return nullptr;
    return std::make_unique<JackIn>(client, slot);
}

std::unique_ptr<MidiOut> JackMidiService::OpenOutput(int index)
{
    std::lock_guard lock(mutex_);
    outputError_.clear();
    const std::string* destination = ports_.ForOpen(false, index);
    if (destination == nullptr)
        return nullptr;
    const auto client = CallerClient();
    if (client == nullptr) {
        outputError_ = ClientOpenError();
        return nullptr;
    }
    std::uint32_t generation = 0;
    const int slot = client->Outputs().Open(*destination, generation);
    if (slot < 0)
        return nullptr;
    return std::make_unique<JackOut>(client, slot, generation);
}

std::unique_ptr<JackAudioOutput> JackMidiService::OpenAudioOutput(
    const std::string& name, JackAudioRenderer& renderer, std::string& why)
{
    std::lock_guard lock(mutex_);
    const auto client = CallerClient();
    if (client == nullptr) {
        why = ClientError();
        return nullptr;
    }
    if (!client->Audio().Open(name, renderer, why))
        return nullptr;
    return std::make_unique<JackAudioOut>(client);
}

bool JackMidiService::Connect()
{
    std::lock_guard lock(mutex_);
    return EnsureClient(true) != nullptr;
}

bool JackMidiService::Connected() const
{
    std::lock_guard lock(mutex_);
    return client_ != nullptr && client_->Alive();
}

bool JackMidiService::HoldsDeadClient() const
{
    std::lock_guard lock(mutex_);
    return client_ != nullptr && !client_->Alive();
}

std::string JackMidiService::ClientName() const
{
    std::lock_guard lock(mutex_);
    return client_ != nullptr ? client_->Name() : std::string();
}

std::uint64_t JackMidiService::DroppedMessages() const noexcept
{
    return counters_->dropped.load(std::memory_order_relaxed);
}

std::string JackMidiService::ClientError() const
{
    std::lock_guard lock(counters_->listenerMutex);
    return counters_->clientError.empty() ? std::string("no server runs") : counters_->clientError;
}

std::string JackMidiService::ClientOpenError() const
{
    return "The JACK client could not be opened: " + ClientError() + ".";
}

std::string JackMidiService::InputOpenError() const
{
    std::lock_guard lock(mutex_);
    return inputError_;
}

std::string JackMidiService::OutputOpenError() const
{
    std::lock_guard lock(mutex_);
    return outputError_;
}

std::string JackMidiService::LastError() const
{
    std::lock_guard lock(counters_->listenerMutex);
    return counters_->lastError;
}

std::chrono::nanoseconds JackMidiService::LongestCycle() const noexcept
{
    return std::chrono::nanoseconds(counters_->longestCycleNs.load(std::memory_order_relaxed));
}

} // namespace velkor

#endif // VELKOR_HAVE_JACK
