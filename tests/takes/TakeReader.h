#pragma once

// Test helpers: a temporary folder, the journal of a take under way, and a take read back
// by an independent reader (mido, through read_take.py).

#include "TakeJournal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velkor::test {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkor-takes-XXXXXX").string();
        path_
            = ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// The journal of the take under way in folder, or an empty path when there is none.
inline std::filesystem::path JournalIn(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == TakeJournal::kExtension)
            return entry.path();
    return {};
}

// One line of read_take.py: "<track> <tick> <kind> <value>".
struct ReadEvent {
    int track = 0;
    long long tick = 0;
    std::string kind; // msg, escape, marker, text, tempo
    std::string value;
};

struct ReadTake {
    bool ok = false;
    std::string header; // "header <type> <ticks_per_beat> <tracks>"
    std::vector<std::string> trackNames;
    std::vector<ReadEvent> events;

    std::vector<ReadEvent> Of(int track, const std::string& kind = "msg") const
    {
        std::vector<ReadEvent> out;
        for (const ReadEvent& e : events)
            if (e.track == track && e.kind == kind)
                out.push_back(e);
        return out;
    }
};

inline bool HaveMido() { return std::string(VELKOR_MIDO_PYTHON).size() > 0; }

inline ReadTake ReadWithMido(const std::filesystem::path& file)
{
    ReadTake take;
    const std::string command
        = std::string(VELKOR_MIDO_PYTHON) + " " VELKOR_READ_TAKE " '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return take;
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    take.ok = ::pclose(pipe) == 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("header ", 0) == 0) {
            take.header = line;
            continue;
        }
        if (line.rfind("track ", 0) == 0) {
            const std::size_t space = line.find(' ', 6);
            take.trackNames.push_back(space == std::string::npos ? std::string() : line.substr(space + 1));
            continue;
        }
        std::istringstream fields(line);
        ReadEvent event;
        if (!(fields >> event.track >> event.tick >> event.kind)) {
            take.ok = false; // a traceback: the reader refused the file
            take.header += line;
            continue;
        }
        std::getline(fields >> std::ws, event.value);
        take.events.push_back(event);
    }
    return take;
}

// Waits for what a thread will do, a few seconds at most.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace velkor::test

#define VELKOR_NEED_MIDO()                                                                                   \
    do {                                                                                                     \
        if (!velkor::test::HaveMido())                                                                       \
            GTEST_FAIL() << "python3-mido is needed to read takes back (scripts/debian-packages.txt)";       \
    } while (false)
