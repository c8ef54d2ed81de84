// The program's MIDI side on the JACK service, with a test thread that plays the owner
// thread: it runs Reconnect whenever the service says so.
#pragma once

#include "ControlFixture.h"
#include "JackMidiService.h"
#include "OwnerRequests.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velkor::test {

using Clock = std::chrono::steady_clock;
using ByteList = std::vector<std::vector<int>>;
using State = DeviceWatch::State;

// Counts the service's news and the resets controller 121 asks for; the test thread
// waits for them.
class NewsOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override
    {
        {
            std::lock_guard lock(mutex_); // a test's lock, held for an instant
            ++resets_;
        }
        changed_.notify_all();
    }
    // Waits until the resets asked for exceed seen, up to timeout; returns the count now.
    int WaitResets(int seen, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return resets_ > seen; });
        return resets_;
    }
    void RedrawField(int) noexcept override { }
    void RedrawEditor() noexcept override { }
    void DevicesChanged() noexcept override
    {
        {
            std::lock_guard lock(mutex_);
            ++news_;
        }
        changed_.notify_all();
    }
    void ShowError(std::string_view) override { }

    // Waits for news after `seen`, up to timeout; returns the count now.
    int WaitNews(int seen, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return news_ > seen; });
        return news_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int news_ = 0;
    int resets_ = 0;
};

struct Program : CoreRig<JackMidiService, NewsOwner> {
    int seen = 0;

    void Select(const std::string& input, const std::string& output)
    {
        for (int i = 0; i < service.InputCount(); ++i)
            if (service.InputName(i) == input) {
                Engine::Guard locked = engine->Lock();
                locked.Configuration().midiInSelection = i + 1;
            }
        for (int i = 0; i < service.OutputCount(); ++i)
            if (service.OutputName(i) == output) {
                Engine::Guard locked = engine->Lock();
                locked.Configuration().midiOutDevice = i;
            }
    }

    // The owner thread's loop: Reconnect on every piece of news until done() holds.
    bool ReconnectUntil(const std::function<bool()>& done, std::chrono::seconds timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            // done() is looked at again on news, and at least every 100 ms.
            const int now = owner.WaitNews(seen, std::min(left, std::chrono::milliseconds(100)));
            if (now == seen)
                continue;
            seen = now;
            devices.Reconnect();
        }
        return true;
    }
    bool Both(State state) const { return devices.InputState() == state && devices.OutputState() == state; }
};

// What a returning output gets: the silence of Reset, then every section's settings.
inline ByteList Comeback()
{
    ByteList expected;
    for (int c = 0; c < 16; ++c)
        for (int controller : { 123, 120, 121 })
            expected.push_back({ 0xB0 + c, controller, 0 });
    for (int ch : { 0, 5, 10 }) {
        const ByteList apply = { { 0xC0 + ch, 0 }, { 0xE0 + ch, 0, 64 }, { 0xB0 + ch, 7, 64 },
            { 0xB0 + ch, 91, 0 }, { 0xB0 + ch, 93, 0 } };
        expected.insert(expected.end(), apply.begin(), apply.end());
    }
    return expected;
}

} // namespace velkor::test
