// Starts a program and reports, on one line, the milliseconds from its start (the fork)
// until its first top-level window is mapped on the X display and until that window shows
// something painted (its pixels no longer all alike), then its memory after it has settled,
// and ends it. Memory, from /proc/PID/smaps_rollup and /proc/PID/smaps:
//     private_kb  Private_Clean + Private_Dirty: pages no other process maps (truly private);
//                 apart: private_dirty_kb (written: heap, stacks, relocated data: the program's
//                 own whatever else runs) and private_clean_kb (unwritten file pages, shared
//                 libraries among them, that no other process happens to map right now: on a
//                 desktop where other Qt programs run, much of it is shared instead)
//     pss_kb      proportional set size: shared pages divided among the processes mapping them
//     rss_kb      resident set size: every page mapped, shared libraries whole
//     shm_rss_kb, shm_pss_kb  the part of RSS and PSS in /dev/shm mappings (JACK's shared
//                 memory, mapped by the server and every client), counted apart
//     peak_kb     VmHWM, threads: from /proc/PID/status
//
//     ui_map_timer [--settle SECONDS] PROGRAM [ARGUMENTS...]
//     map_ms=58.3 paint_ms=70.1 private_kb=8200 pss_kb=14000 rss_kb=41000 shm_rss_kb=0 shm_pss_kb=0
//     peak_kb=45000 threads=6 window="Title"
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

long StatusField(pid_t pid, const char* name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

// Sums of fields of /proc/PID/smaps_rollup.
long RollupField(pid_t pid, const char* name)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(rollup, line))
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    return -1;
}

// Rss and Pss of the mappings of files in /dev/shm.
void SharedMemory(pid_t pid, long& rss, long& pss)
{
    rss = pss = 0;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool shm = false;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0]))
            && line.find('-') != std::string::npos && line.find(' ') > line.find('-')) {
            shm = line.find(" /dev/shm/") != std::string::npos;
            continue;
        }
        if (!shm)
            continue;
        if (line.compare(0, 4, "Rss:") == 0)
            rss += std::strtol(line.c_str() + 4, nullptr, 10);
        else if (line.compare(0, 4, "Pss:") == 0)
            pss += std::strtol(line.c_str() + 4, nullptr, 10);
    }
}

// Whether the window's pixels differ anywhere (false while nothing is painted, or on error).
bool Painted(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr)
        return false;
    const auto cookie = xcb_get_image(
        connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u);
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(connection, cookie, nullptr);
    if (image == nullptr)
        return false;
    const std::uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    bool differs = false;
    for (int i = 4; i + 4 <= length && !differs; i += 4)
        differs = std::memcmp(data, data + i, 4) != 0;
    std::free(image);
    return differs;
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits (20 s at most, or until the program ends) for its first top-level window to be
// mapped: the milliseconds since start, -1 when none was.
double WaitForMap(xcb_connection_t* connection, pid_t pid, Clock::time_point start, xcb_window_t& window)
{
    pollfd fd{ xcb_get_file_descriptor(connection), POLLIN, 0 };
    while (Clock::now() - start < std::chrono::seconds(20) && waitpid(pid, nullptr, WNOHANG) != pid) {
        poll(&fd, 1, 50);
        double mapped = -1;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && mapped < 0) {
                    mapped = MsSince(start);
                    window = map->window;
                }
            }
            std::free(event);
        }
        if (mapped >= 0)
            return mapped;
    }
    return -1;
}

std::string Title(xcb_connection_t* connection, xcb_window_t window)
{
    std::string title;
    const auto cookie
        = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return title;
}

// Prints the memory figures of the running program (see the top of the file).
void PrintMemory(pid_t pid)
{
    const long clean = RollupField(pid, "Private_Clean");
    const long dirty = RollupField(pid, "Private_Dirty");
    long shmRss = 0;
    long shmPss = 0;
    SharedMemory(pid, shmRss, shmPss);
    std::printf(" private_kb=%ld private_dirty_kb=%ld private_clean_kb=%ld pss_kb=%ld rss_kb=%ld "
                "shm_rss_kb=%ld shm_pss_kb=%ld peak_kb=%ld threads=%ld",
        clean + dirty, dirty, clean, RollupField(pid, "Pss"), RollupField(pid, "Rss"), shmRss, shmPss,
        StatusField(pid, "VmHWM"), StatusField(pid, "Threads"));
}

// Asks the program to end; one that asks first (or ignores it) is killed after 5 s.
void End(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 500 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    double settle = 3.0;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
        settle = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--settle SECONDS] PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        _exit(127);
    }

    xcb_window_t window = 0;
    const double mapped = WaitForMap(connection, pid, start, window);
    double painted = -1;
    while (window != 0 && painted < 0 && Clock::now() - start < std::chrono::seconds(20)) {
        if (Painted(connection, window))
            painted = MsSince(start);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string title = window != 0 ? Title(connection, window) : std::string();
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    std::printf("map_ms=%.1f paint_ms=%.1f", mapped, painted);
    PrintMemory(pid);
    std::printf(" window=\"%s\"\n", title.c_str());
    End(pid);
    xcb_disconnect(connection);
    return mapped < 0 ? 1 : 0;
}
