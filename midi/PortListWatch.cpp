/*
 * Compares successive port listings and flags tracked ports whose names are missing from a changed
 * one. Track registers a port under the current look count, Look does the comparing, and Watch
 * runs Look on the task's thread. mutex_ guards what these threads share.
 */
#include "PortListWatch.h"

#include <algorithm>

namespace velkor {

PortListWatch::PortListWatch(Lister lister, std::chrono::milliseconds period)
    : lister_(std::move(lister))
    , period_(period)
{
}

PortListWatch::~PortListWatch() { task_.Stop(); }

std::shared_ptr<const PortListWatch::Presence> PortListWatch::Track(bool input, std::string name)
{
    std::lock_guard lock(mutex_);
    // Closed ports leave expired entries; dropping them here keeps the list from growing.
    open_.erase(
        std::remove_if(open_.begin(), open_.end(), [](const auto& p) { return p.expired(); }), open_.end());
    // Not make_shared: the constructor is private.
    std::shared_ptr<Presence> presence(new Presence(input, std::move(name), looks_));
    open_.push_back(presence);
    return presence;
}

void PortListWatch::Watch(MidiDeviceListener* listener)
{
    {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }
    // Outside the lock: Stop joins the thread, and a running Look needs mutex_ to finish.
    if (listener == nullptr)
        task_.Stop();
    else if (!task_.Running())
        task_.Start(period_, [this](bool) { Look(); });
}

void PortListWatch::Look()
{
    std::uint64_t look = 0;
    {
        std::lock_guard lock(mutex_);
        look = ++looks_;
    }
    // Listed without the lock, so a slow listing does not hold up Track. A port tracked during
    // look 5 has since_ 5 and is skipped by it.
    Listing now = lister_();
    if (now == last_)
        return;
    last_ = std::move(now);
    std::lock_guard lock(mutex_);
    for (const auto& weak : open_) {
        const auto presence = weak.lock();
        // A port opened after this listing was taken may be missing from it.
        if (presence == nullptr || presence->since_ >= look)
            continue;
        const std::vector<std::string>& listed = presence->input_ ? last_.inputs : last_.outputs;
        if (std::find(listed.begin(), listed.end(), presence->name_) == listed.end())
            presence->lost_.store(true, std::memory_order_release);
    }
    // Called with mutex_ held, so the listener must not call Track or Watch from here.
    if (listener_ != nullptr)
        listener_->OnDevicesChanged();
}

} // namespace velkor
