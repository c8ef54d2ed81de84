/*
 * Holds a name, a state and a listed flag per side, and turns each look at the ports into a plan
 * that the caller carries out. A failed open needs no report: the side stays Waiting with its flag
 * set, which is what Refused tests.
 */
#include "DeviceWatch.h"

#include <algorithm>

namespace velkor {

void DeviceWatch::Chose(Side side, std::string name, bool opened, bool listed)
{
    Entry& e = entry(side);
    e.name = std::move(name);
    e.listed = opened || listed;
    if (e.name.empty())
        e.state = State::None;
    else
        e.state = opened ? State::Connected : State::Waiting;
}

void DeviceWatch::Opened(Side side)
{
    Entry& e = entry(side);
    if (!e.name.empty())
        e.state = State::Connected;
}

DeviceWatch::Plan DeviceWatch::Check(
    Side side, bool portOpen, bool portConnected, const std::vector<std::string>& listed, bool retry)
{
    Entry& e = entry(side);
    Plan plan;
    if (e.name.empty())
        return plan; // nothing chosen: an open port (none should be) is left alone
    if (portOpen && portConnected) {
        e.state = State::Connected;
        e.listed = true;
        return plan;
    }
    const bool lostNow = portOpen;
    if (lostNow) {
        plan.close = true;
        // Waiting also lets this same call go on to search the listing, so one plan can both close
        // and open.
        e.state = State::Waiting;
    }
    if (e.state != State::Waiting)
        return plan; // closed on purpose and not yet chosen again
    const auto found = std::find(listed.begin(), listed.end(), e.name);
    const bool there = found != listed.end();
    if (there && (lostNow || !e.listed || retry))
        plan.open = static_cast<int>(found - listed.begin());
    // Stored only after the test above, which needs the previous look's value: set earlier, a name
    // that just reappeared would have to wait for a retry.
    e.listed = there;
    return plan;
}

bool DeviceWatch::AnyWaiting() const noexcept
{
    return std::any_of(
        entries_.begin(), entries_.end(), [](const Entry& e) { return e.state == State::Waiting; });
}

bool DeviceWatch::AnyRefused() const noexcept { return Refused(Side::In) || Refused(Side::Out); }

} // namespace velkor
