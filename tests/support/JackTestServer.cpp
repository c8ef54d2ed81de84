/*
 * Runs a private jackd with the dummy driver for a test, and gives the test a pair of JACK MIDI
 * clients and a child process to use against it. Starting a server takes a machine-wide lock,
 * launches jackd, probes it until a client gets in, and then points JACK_DEFAULT_SERVER at it,
 * which is how the clients and the child find it. The client pair passes data between the test
 * thread and JACK's process threads without locks: Send fills a ring that the source callback
 * drains, and both callbacks append to logs that the test reads. The server must therefore be
 * started before the clients are opened or the child is started.
 */
#include "JackTestServer.h"

#include <JackCycleOrder.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velkor::test {

namespace {

using Clock = std::chrono::steady_clock;

// The process id tells parallel programs apart, the counter tells servers within one program
// apart, and the clock digits help when a process id comes round again. Process 4242 with its
// first server at tick 1234567890 gives velkor-test-4242-0-567890. StaleServerNames finds servers
// by this prefix, so the two must change together.
std::string UniqueName()
{
    static std::atomic<int> counter{ 0 };
    const auto ticks = Clock::now().time_since_epoch().count();
    return "velkor-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-"
        + std::to_string(ticks % 1000000);
}

// The handlers are global to libjack, so the initializer of a function-local static installs them
// once, even when several threads get here together.
void QuietJack()
{
    static const bool done = [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        return true;
    }();
    (void)done;
}

// With an empty server name the JackServerName option is left out, and libjack goes by
// JACK_DEFAULT_SERVER. Neither form starts a server by itself, and an occupied client name makes
// the open fail instead of giving a changed name. The result is null on failure, with the reason
// in *why when the caller passes it.
jack_client_t* OpenClient(const std::string& name, const std::string& server, jack_status_t* why = nullptr)
{
    jack_status_t own{};
    jack_status_t& status = why != nullptr ? *why : own;
    if (server.empty())
        return jack_client_open(
            name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    return jack_client_open(name.c_str(),
        static_cast<jack_options_t>(JackNoStartServer | JackUseExactName | JackServerName), &status,
        server.c_str());
}

// Reads until fread returns nothing instead of asking for the size first, because files under
// /proc report a size of 0. A file that cannot be opened, such as that of a process which has just
// ended, gives an empty text.
std::string ReadFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// jackd servers that start or stop at the same moment (parallel test programs) trip over
// each other in JACK's shared registry; one at a time, across processes.
class StartLock {
public:
    StartLock()
    {
        const std::string path
            = (std::filesystem::temp_directory_path() / "velkor-jackd-start.lock").string();
        // The flock belongs to this open file, so a second StartLock in the same process waits as
        // well: code that runs under the lock must not take it again. O_CLOEXEC keeps a launched
        // jackd from inheriting the descriptor and holding the lock for as long as it runs.
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~StartLock()
    {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int fd_ = -1;
};

// Whether a jackd of any name runs on the machine.
bool AnyJackdRunning()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
        if (ReadFile((entry.path() / "comm").string()) == "jackd\n")
            return true;
    return false;
}

// JACK's metadata database, which every JACK client and server of the user opens. The test
// servers never delete it (KeepJackMetadata.cpp), so it is made with room for the handles
// that killed clients and servers never give back: Berkeley DB's default runs out after
// about 160 kills, and every JACK program of the user would then fail to open. A database
// without that room is made anew, but only while no server runs (scripts/test.sh makes it
// so before the tests start, so that none is made while they open JACK side by side).
void PrepareJackMetadata()
{
    const std::filesystem::path folder = "/dev/shm/jack_db-" + std::to_string(getuid());
    std::error_code error;
    if (std::filesystem::exists(folder / "DB_CONFIG", error) || AnyJackdRunning())
        return;
    // Berkeley DB sizes its mutex region when it creates the environment, so a new limit in
    // DB_CONFIG has no effect on region files that already exist. They go first, and the next
    // program to open the database makes them with the larger limit.
    for (const char* file : { "__db.001", "__db.002", "__db.003", "metadata.db" })
        std::filesystem::remove(folder / file, error);
    std::filesystem::create_directory(folder, error);
    std::filesystem::permissions(folder,
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read
            | std::filesystem::perms::group_exec,
        error);
    if (FILE* f = std::fopen((folder / "DB_CONFIG").c_str(), "w")) {
        std::fputs("mutex_set_max 100000\n", f);
        std::fclose(f);
    }
}

// This fixture's servers that JACK's registry still holds although their process is gone.
// A server killed with SIGKILL (Kill, a test that timed out) never leaves the registry, and
// jackd frees a slot only for a new server of the same name: unique names would fill all
// 8 slots for good, for every JACK program of the user on this machine.
std::vector<std::string> StaleServerNames()
{
    const std::string registry = ReadFile("/dev/shm/jack-shm-registry");
    std::string running; // every process's command line, arguments ended by NUL
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
        running += ReadFile((entry.path() / "cmdline").string());
    std::vector<std::string> stale;
    const std::string prefix = ":velkor-test-";
    for (std::size_t at = registry.find(prefix); at != std::string::npos;
         at = registry.find(prefix, at + 1)) {
        const std::size_t end = registry.find(':', at + 1);
        if (end == std::string::npos)
            break;
        const std::string name = registry.substr(at + 1, end - at - 1);
        // Launch passes -n and the name as two arguments, which /proc shows with a NUL after each.
        // Matching the closing NUL too keeps a name ending in -1 from being taken for a running
        // one ending in -12.
        if (running.find(std::string("-n") + '\0' + name + '\0') == std::string::npos)
            stale.push_back(name);
    }
    return stale;
}

} // namespace

// Looks for an executable file along PATH and returns an empty string when there is none. Empty
// entries are skipped: for "/a::/b" the loop tries /a from position 0, passes over the empty entry
// at 3, tries /b from 4, and ends as start becomes 7, beyond the size of 6.
std::string ProgramPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        std::string file = dirs.substr(start, end - start) + "/" + program;
        if (end > start && access(file.c_str(), X_OK) == 0)
            return file;
        start = end + 1;
    }
    return {};
}

std::string JackdPath() { return ProgramPath("jackd"); }

bool JackTestServer::Installed() { return !JackdPath().empty(); }

JackTestServer::JackTestServer()
    : JackTestServer(Options{})
{
}

JackTestServer::JackTestServer(Options options)
    : options_(options)
    , name_(UniqueName())
{
    QuietJack();
    // The value is taken at construction, not in Start, and the destructor puts it back. Servers
    // whose lives overlap should therefore be nested, the inner one constructed after the outer
    // one has started and destroyed before it.
    if (const char* previous = std::getenv("JACK_DEFAULT_SERVER")) {
        hadPrevious_ = true;
        previous_ = previous;
    }
}

JackTestServer::~JackTestServer()
{
    Stop();
    if (hadPrevious_)
        setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}

// Returns at once when the server runs already. Only a full registry leads to another try, for up
// to 60 seconds; any other failure returns false immediately, with the cause left in error_ by
// Launch.
bool JackTestServer::Start()
{
    if (Running())
        return true;
    // JACK allows 8 servers per user on a machine; parallel test programs may take them
    // all for a moment, so a full registry is waited out.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        bool full = false;
        {
            // The lock covers one attempt and is released before the sleep below. Other programs
            // need it to stop their servers, so sleeping with it held would keep the very slots
            // from coming free that this loop waits for.
            StartLock lock;
            PrepareJackMetadata();
            if (Launch(full))
                break;
            if (full)
                FreeStaleSlots();
        }
        if (!full || Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + std::rand() % 200));
    }
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    return true;
}

// One attempt to start jackd under name_, with the caller holding the StartLock. On success pid_
// is the running server and it has let a client in; on failure pid_ stays or becomes -1 and error_
// says why. full is set only when jackd itself exits and reports too many servers.
bool JackTestServer::Launch(bool& full)
{
    error_.clear();
    const std::string period = std::to_string(options_.period);
    const std::string rate = std::to_string(options_.rate);
    std::vector<std::string> args = { "jackd" };
    if (!options_.realtime)
        args.push_back("--no-realtime");
    if (options_.synchronous)
        args.push_back("--sync");
    // A generous client timeout: sanitizer builds run the clients' callbacks slowly.
    for (const char* a : { "-t", "5000", "-n" })
        args.emplace_back(a);
    args.push_back(name_);
    for (const std::string& a :
        { std::string("-d"), std::string("dummy"), std::string("-r"), rate, std::string("-p"), period })
        args.push_back(a);
    // The pointers lead into the strings of args, so args must not change from here until the
    // fork. All that the child needs is built before it, since allocating between fork and exec is
    // not async-signal-safe.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // jackd's output goes to a log beside the lock, shown when it fails to start.
    const std::string log = (std::filesystem::temp_directory_path() / (name_ + ".log")).string();
    const std::string jackd = JackdPath();
    if (jackd.empty()) {
        error_ = "jackd is not installed";
        return false;
    }
    // The server keeps JACK's metadata database when it exits (KeepJackMetadata.cpp).
    std::string preload = std::string("LD_PRELOAD=") + VELKOR_KEEP_JACK_METADATA;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // An LD_PRELOAD that the test runs under is kept behind the server's own library:
        // LD_PRELOAD=libx.so becomes LD_PRELOAD=<own library>:libx.so. The 11 is the length of the
        // prefix with its equals sign. preload.data() is taken after the loop because appending
        // may move the string.
        if (std::strncmp(*e, "LD_PRELOAD=", 11) == 0)
            preload += std::string(":") + (*e + 11);
        else
            env.push_back(*e);
    }
    env.push_back(preload.data());
    env.push_back(nullptr);
    // Forked by hand rather than spawned, to tie the server to this thread's life: a test
    // that crashes must not leave its server running (JACK allows only 8 per user). Only
    // async-signal-safe calls between fork and exec.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Linux sends this signal when the thread that forked ends, not just when the whole
        // process does, so a server has to be started from a thread that lasts as long as the
        // server is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL); // a server whose client was killed may hang on SIGTERM
        // Had the parent died before the prctl call, no signal would ever come; the changed parent
        // id gives that case away.
        if (getppid() != parent)
            _exit(127); // the parent is already gone
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0)
            dup2(in, STDIN_FILENO);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execve(jackd.c_str(), argv.data(), env.data());
        _exit(127);
    }
    if (pid < 0) {
        error_ = "cannot start jackd";
        return false;
    }
    pid_ = pid;

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        int status = 0;
        // The exit is checked before the probe, so a jackd that gave up at once is reported with
        // its output instead of being probed until the deadline. This waitpid also reaps the
        // process, hence the reset of pid_: the number may be reused from now on.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            const std::string output = ReadFile(log);
            full = output.find("Too many servers") != std::string::npos;
            error_ = "jackd -n " + name_ + " exited at start:\n" + output;
            std::remove(log.c_str());
            return false;
        }
        if (TakesClients())
            break;
        if (Clock::now() > deadline) {
            error_ = "jackd -n " + name_ + " did not accept clients within 10 s:\n" + ReadFile(log);
            // StopProcess and not Stop, because the caller already holds the StartLock and Stop
            // would wait for it forever.
            StopProcess();
            std::remove(log.c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::remove(log.c_str());
    return true;
}

// Tells whether the server lets a client in. By default it opens and closes a client in this
// process. With probeElsewhere it runs jack_wait in a child and goes by its exit code, so this
// process opens no JACK client during the start; where jack_wait is not on the PATH the first way
// is used after all.
bool JackTestServer::TakesClients() const
{
    const std::string jackWait = ProgramPath("jack_wait");
    if (!options_.probeElsewhere || jackWait.empty()) {
        jack_client_t* probe = OpenClient("velkor-test-probe", name_);
        if (probe != nullptr)
            jack_client_close(probe);
        return probe != nullptr;
    }
    std::string program = jackWait;
    std::string check = "-c";
    std::string server = "-s";
    std::string name = name_;
    char* argv[] = { program.data(), check.data(), server.data(), name.data(), nullptr };
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execve(program.c_str(), argv, environ);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs inside Start with the StartLock held, so it uses Launch and StopProcess, which do not take
// the lock. Both leave stand with pid_ at -1 when they end without a server, so the Stop in its
// destructor returns before it would lock again. A name that cannot be launched is passed over.
void JackTestServer::FreeStaleSlots()
{
    // A server started under the dead one's name takes its slot over, and gives it back
    // when it is stopped with SIGTERM.
    for (const std::string& name : StaleServerNames()) {
        JackTestServer stand(options_);
        stand.name_ = name;
        bool full = false;
        if (stand.Launch(full))
            stand.StopProcess();
    }
}

void JackTestServer::Stop()
{
    if (pid_ <= 0)
        return;
    StartLock lock;
    StopProcess();
}

// Ends the server without giving it a chance to clean up, as a crash would. Its registry slot
// stays taken until a later Start meets a full registry and FreeStaleSlots takes it back.
// JACK_DEFAULT_SERVER keeps naming the dead server until the destructor runs.
void JackTestServer::Kill()
{
    if (pid_ <= 0)
        return;
    StartLock lock;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// Asks with SIGTERM, which lets jackd leave the registry, and turns to SIGKILL after 5 seconds. It
// returns once the process is reaped. Callers make sure that pid_ is a real process first: kill
// with -1 would signal every process the user may signal.
void JackTestServer::StopProcess()
{
    kill(pid_, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

// ---------------------------------------------------------------------------------------

struct JackTestClient::Impl {
    struct Queued {
        std::array<std::uint8_t, kMaxBytes> data{};
        std::uint8_t size = 0;
        std::uint32_t frame = 0;
        bool lastOfCycle = false;
    };
    // A log with one writer (a process thread) and readers that see [base, count).
    struct Log {
        explicit Log(std::size_t capacity)
            : events(capacity)
        {
        }
        // Runs on a process thread, so it neither allocates nor waits: the vector has its full
        // size from the start, and events beyond it are dropped. The release store comes after the
        // event is written, so a reader that sees the new count sees the whole event too.
        void Append(const Event& e) noexcept
        {
            const std::size_t n = count.load(std::memory_order_relaxed);
            if (n < events.size()) {
                events[n] = e;
                count.store(n + 1, std::memory_order_release);
            }
        }
        std::vector<Event> Read() const
        {
            const std::size_t n = count.load(std::memory_order_acquire);
            // A Clear between the two loads can move base past the n already read; the minimum
            // then gives an empty range instead of a reversed one.
            const std::size_t b = std::min(base.load(std::memory_order_acquire), n);
            return std::vector<Event>(events.begin() + static_cast<std::ptrdiff_t>(b),
                events.begin() + static_cast<std::ptrdiff_t>(n));
        }
        std::size_t Size() const
        {
            const std::size_t n = count.load(std::memory_order_acquire);
            return n - std::min(base.load(std::memory_order_acquire), n);
        }
        // Hides the old events by moving base, because count belongs to the writer. The space is
        // not won back: a log of 4 that is cleared after 3 events reads as empty and has room for
        // just one more.
        void Clear() { base.store(count.load(std::memory_order_acquire), std::memory_order_release); }
        std::vector<Event> events;
        std::atomic<std::size_t> count{ 0 };
        std::atomic<std::size_t> base{ 0 };
    };

    explicit Impl(std::size_t capacity)
        : queue(1 << 16)
        , sent(capacity)
        , received(capacity)
    {
    }

    // Plays at most one Send batch per cycle. Frames beyond the period are pulled back to its last
    // frame, so frame 5000 in a period of 256 goes out at 255. An event that JACK refuses is used
    // up all the same but does not appear in sent, which thus lists what really went into the
    // buffer.
    static int SourceProcess(jack_nframes_t frames, void* arg)
    {
        const JackCycle cycle;
        auto* self = static_cast<Impl*>(arg);
        void* buffer = jack_port_get_buffer(self->out, frames);
        jack_midi_clear_buffer(buffer);
        self->cycles.fetch_add(1, std::memory_order_release);
        const std::uint32_t start = jack_last_frame_time(self->source);
        const bool connected = jack_port_connected(self->out) > 0;
        std::size_t r = self->read.load(std::memory_order_relaxed);
        const std::size_t w = self->write.load(std::memory_order_acquire);
        while (r != w) {
            const Queued& q = self->queue[r % self->queue.size()];
            const std::uint32_t frame = std::min<std::uint32_t>(q.frame, frames - 1);
            if (jack_midi_event_write(buffer, frame, q.data.data(), q.size) == 0) {
                Event e;
                e.data = q.data;
                e.size = q.size;
                e.frame = frame;
                e.cycleStart = start;
                e.connected = connected;
                self->sent.Append(e);
            }
            ++r;
            if (q.lastOfCycle)
                break;
        }
        // Published after the loop, so the test thread cannot refill a slot while this callback
        // still reads from it.
        self->read.store(r, std::memory_order_release);
        return 0;
    }

    static int SinkProcess(jack_nframes_t frames, void* arg)
    {
        const JackCycle cycle;
        auto* self = static_cast<Impl*>(arg);
        void* buffer = jack_port_get_buffer(self->in, frames);
        const std::uint32_t start = jack_last_frame_time(self->sink);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, buffer, i) != 0)
                continue;
            Event e;
            // Longer messages, such as a large SysEx, are cut to kMaxBytes. The bytes are copied
            // because JACK's buffer is valid for this cycle only.
            e.size = static_cast<std::uint8_t>(std::min<std::size_t>(ev.size, kMaxBytes));
            std::copy(ev.buffer, ev.buffer + e.size, e.data.begin());
            e.frame = ev.time;
            e.cycleStart = start;
            self->received.Append(e);
        }
        return 0;
    }

    jack_client_t* source = nullptr;
    jack_client_t* sink = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::vector<Queued> queue; // single producer (the test), single consumer (source process)
    std::atomic<std::size_t> write{ 0 };
    std::atomic<std::size_t> read{ 0 };
    std::atomic<std::uint64_t> cycles{ 0 };
    Log sent;
    Log received;
};

JackTestClient::JackTestClient(std::string source, std::string sink, std::size_t capacity)
    : source_(std::move(source))
    , sink_(std::move(sink))
    , impl_(std::make_unique<Impl>(capacity))
{
    QuietJack();
}

JackTestClient::~JackTestClient() { Close(); }

// Opens both clients, registers their ports, activates them, and returns true once both ports can
// be seen. An earlier pair is closed first, and on failure nothing stays open and error_ holds the
// reason.
bool JackTestClient::Open()
{
    Close();
    Impl& d = *impl_;
    jack_status_t sourceStatus{};
    jack_status_t sinkStatus{};
    // Now and then, with other servers starting and stopping on the machine, libjack answers
    // a client's open with a server error although the server runs on: such an open is tried
    // again for a while. Any other failure is final.
    const Clock::time_point openDeadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        d.source = OpenClient(source_, {}, &sourceStatus);
        d.sink = OpenClient(sink_, {}, &sinkStatus);
        const bool serverError = ((sourceStatus | sinkStatus) & JackServerError) != 0;
        if ((d.source != nullptr && d.sink != nullptr) || !serverError || Clock::now() > openDeadline)
            break;
        // One of the two may have opened. It has to be closed before the next try, since its exact
        // name would otherwise still be in use.
        Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (d.source == nullptr || d.sink == nullptr) {
        error_ = "cannot open the JACK clients " + source_ + " and " + sink_ + " (status "
            + std::to_string(sourceStatus) + ", " + std::to_string(sinkStatus) + ")";
        Close();
        return false;
    }
    d.out = jack_port_register(d.source, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    d.in = jack_port_register(d.sink, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The ports and callbacks are in place before activation, because JACK may call SourceProcess
    // and SinkProcess as soon as a client is active, and they use d.out and d.in unchecked.
    jack_set_process_callback(d.source, &Impl::SourceProcess, &d);
    jack_set_process_callback(d.sink, &Impl::SinkProcess, &d);
    if (d.out == nullptr || d.in == nullptr || jack_activate(d.source) != 0 || jack_activate(d.sink) != 0) {
        error_ = "cannot register or activate the test ports";
        Close();
        return false;
    }
    // Ports become visible to other clients once the server has switched to its new graph.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool visible = true;
        for (const std::string& name : { OutputPort(), InputPort() }) {
            const char** ports = jack_get_ports(d.source, name.c_str(), JACK_DEFAULT_MIDI_TYPE, 0);
            visible = visible && ports != nullptr && ports[0] != nullptr;
            if (ports != nullptr)
                jack_free(ports);
        }
        if (visible)
            return true;
        if (Clock::now() > deadline) {
            error_ = "the test ports did not appear";
            Close();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Counts from the moment of the call. The counter goes up at the start of a callback, so the last
// cycle counted may still be running: from 10, a wait for 2 ends at 12, when cycle 11 is surely
// complete. Without an open source it runs into the timeout.
bool JackTestClient::WaitCycles(int cycles, std::chrono::milliseconds timeout) const
{
    const std::uint64_t until
        = impl_->cycles.load(std::memory_order_acquire) + static_cast<std::uint64_t>(cycles);
    const Clock::time_point deadline = Clock::now() + timeout;
    while (impl_->cycles.load(std::memory_order_acquire) < until) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void JackTestClient::Close()
{
    Impl& d = *impl_;
    if (d.source != nullptr)
        jack_client_close(d.source);
    if (d.sink != nullptr)
        jack_client_close(d.sink);
    d.source = d.sink = nullptr;
    d.out = d.in = nullptr;
    // read belongs to the source callback and may be set here only because the client is closed
    // and no callback runs any more. Events not yet played are dropped, so that a later Open does
    // not send them; the logs keep their contents.
    d.read.store(d.write.load());
}

std::uint32_t JackTestClient::Period() const
{
    return impl_->source != nullptr ? jack_get_buffer_size(impl_->source) : 0;
}

std::uint32_t JackTestClient::Rate() const
{
    return impl_->source != nullptr ? jack_get_sample_rate(impl_->source) : 0;
}

bool JackTestClient::Connect(const std::string& from, const std::string& to)
{
    if (impl_->source == nullptr)
        return false;
    const int rc = jack_connect(impl_->source, from.c_str(), to.c_str());
    // An existing connection counts as success, so connecting twice does no harm.
    return rc == 0 || rc == EEXIST;
}

void JackTestClient::Send(const std::vector<Timed>& events)
{
    Impl& d = *impl_;
    if (events.empty())
        return;
    std::size_t w = d.write.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < events.size(); ++i) {
        while (w - d.read.load(std::memory_order_acquire) >= d.queue.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Impl::Queued& q = d.queue[w % d.queue.size()];
        q.size = static_cast<std::uint8_t>(std::min(events[i].bytes.size(), kMaxBytes));
        std::copy(events[i].bytes.begin(), events[i].bytes.begin() + q.size, q.data.begin());
        q.frame = events[i].frame;
        // Marks where SourceProcess stops, so two calls to Send never share a cycle: events at
        // frames 0, 10 and 20 sent together leave in one cycle, and the next call's events leave
        // in a later one.
        q.lastOfCycle = i + 1 == events.size();
        ++w;
    }
    // The whole batch becomes visible with this one store. Published event by event, it could be
    // split over two cycles when a callback runs in the middle of the loop.
    d.write.store(w, std::memory_order_release);
}

// True means that the source callback has taken all queued events, not that the sink or any other
// client has them yet; WaitForReceived is the wait for that.
bool JackTestClient::WaitSent(std::chrono::milliseconds timeout) const
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (impl_->read.load(std::memory_order_acquire) != impl_->write.load(std::memory_order_acquire)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<JackTestClient::Event> JackTestClient::Sent() const { return impl_->sent.Read(); }
std::vector<JackTestClient::Event> JackTestClient::Received() const { return impl_->received.Read(); }
std::size_t JackTestClient::ReceivedCount() const { return impl_->received.Size(); }

std::vector<std::vector<int>> JackTestClient::ReceivedBytes() const
{
    std::vector<std::vector<int>> bytes;
    for (const Event& e : Received())
        bytes.push_back(e.Bytes());
    return bytes;
}

bool JackTestClient::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (ReceivedCount() < count) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returns what has arrived once nothing new has come for the quiet time, or after 10 seconds under
// a steady stream. Each arrival starts the quiet time anew: with 50 ms of quiet and events at 30
// and 60 ms, it returns shortly after 110 ms.
std::vector<JackTestClient::Event> JackTestClient::ReceivedAfterQuiet(std::chrono::milliseconds quiet) const
{
    std::size_t last = ReceivedCount();
    Clock::time_point since = Clock::now();
    const Clock::time_point deadline = since + std::chrono::seconds(10);
    while (Clock::now() - since < quiet && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::size_t now = ReceivedCount();
        if (now != last) {
            last = now;
            since = Clock::now();
        }
    }
    return Received();
}

void JackTestClient::Clear()
{
    impl_->sent.Clear();
    impl_->received.Clear();
}

// ---------------------------------------------------------------------------------------

JackChildProcess::JackChildProcess(std::string path)
    : path_(std::move(path))
{
}

JackChildProcess::~JackChildProcess() { Stop(); }

// The child gets the environment as it is now, including the JACK_DEFAULT_SERVER that
// JackTestServer::Start has set. A program that cannot be executed still counts as started here
// and shows up in WaitExit as exit code 127.
bool JackChildProcess::Start()
{
    if (pid_ > 0)
        return true;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    std::string program = path_;
    char* argv[] = { program.data(), nullptr };
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test
        if (getppid() != parent)
            _exit(127);
        execve(program.c_str(), argv, env.data());
        _exit(127);
    }
    if (pid < 0)
        return false;
    pid_ = pid;
    return true;
}

// Gives the exit code, 128 when a signal ended the child, or -1 when it still runs at the timeout
// or there is no child. The code can be fetched once: the child is reaped with it, and a second
// call gives -1.
int JackChildProcess::WaitExit(std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        if (Clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

void JackChildProcess::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // With the child reaped its number may go to another process, so it is forgotten here and the
    // destructor's Stop signals nobody.
    pid_ = -1;
}

} // namespace velkor::test
