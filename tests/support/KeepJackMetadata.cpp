// Preloaded into the tests' jackd servers: it keeps JACK's metadata database alive.
//
// Every JACK client and server of a user opens one Berkeley DB environment, in
// /dev/shm/jack_db-UID, and a jackd that exits deletes it, although other servers and
// clients of the user may be opening it at that moment. A process that attaches to the
// environment while another one deletes and makes it anew reads past the end of a region
// file and dies of SIGBUS inside jack_client_open. With one server on a machine this
// never happens; with the tests' many servers that start and stop beside programs that
// open JACK, it does. Here a server's removal of the database's files is skipped, so the
// environment is made once and never taken away from under a process; it is made with
// room for what killed processes leave in it (PrepareJackMetadata in JackTestServer.cpp,
// and scripts/test.sh, which also removes it at the end).
#include <dlfcn.h>

#include <cstring>

namespace {

bool IsJackMetadata(const char* path)
{
    static const char kFolder[] = "/dev/shm/jack_db-";
    return path != nullptr && std::strncmp(path, kFolder, sizeof kFolder - 1) == 0;
}

using PathCall = int (*)(const char*);

int Next(const char* name, const char* path)
{
    // dlsym hands back a function as a data pointer; POSIX allows the conversion.
    void* symbol = dlsym(RTLD_NEXT, name);
    PathCall call = nullptr;
    static_assert(sizeof call == sizeof symbol);
    std::memcpy(&call, &symbol, sizeof call);
    return call != nullptr ? call(path) : -1;
}

} // namespace

extern "C" {

int unlink(const char* path) { return IsJackMetadata(path) ? 0 : Next("unlink", path); }

int remove(const char* path) { return IsJackMetadata(path) ? 0 : Next("remove", path); }

int rmdir(const char* path) { return IsJackMetadata(path) ? 0 : Next("rmdir", path); }

} // extern "C"
