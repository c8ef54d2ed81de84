// Starts a program and reports, on one line, the milliseconds from its start (the fork)
// until its first top-level window is mapped on the X display and until that window shows
// something painted (its pixels no longer all alike), then its private memory (RssAnon +
// RssFile from /proc/PID/status), peak memory and threads after it has settled, and ends it.
//
//     ui_map_timer [--settle SECONDS] PROGRAM [ARGUMENTS...]
//     map_ms=58.3 paint_ms=70.1 rss_anon_kb=12000 rss_file_kb=21000 rss_kb=33000 peak_kb=40000 threads=6
//     window="Title"
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        _exit(127);
    }

    double mapped = -1;
    xcb_window_t window = 0;
    pollfd fd{ xcb_get_file_descriptor(connection), POLLIN, 0 };
    while (mapped < 0) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::seconds(20) || waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        poll(&fd, 1, 50);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && mapped < 0) {
                    mapped
                        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                              .count();
                    window = map->window;
                }
            }
            std::free(event);
        }
    }
    double painted = -1;
    while (
        window != 0 && painted < 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        if (Painted(connection, window))
            painted
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string title;
    if (window != 0) {
        const auto cookie
            = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const long anon = StatusField(pid, "RssAnon");
    const long file = StatusField(pid, "RssFile");
    const long peak = StatusField(pid, "VmHWM");
    const long threads = StatusField(pid, "Threads");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(connection);
    std::printf(
        "map_ms=%.1f paint_ms=%.1f rss_anon_kb=%ld rss_file_kb=%ld rss_kb=%ld peak_kb=%ld threads=%ld "
        "window=\"%s\"\n",
        mapped, painted, anon, file, anon + file, peak, threads, title.c_str());
    return mapped < 0 ? 1 : 0;
}
