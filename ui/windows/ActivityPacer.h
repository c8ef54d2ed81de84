#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace velkor {

class OwnerMailbox;

// Paces the window's looks at what the play path changed (the lights, the held keys, the
// delayed messages, the set list's mark): woken through the mailbox when traffic starts,
// it looks at once, then again every kIntervalMs while the look finds anything changed or
// still lit, and only then re-arms the mailbox and looks a last time an interval later. So
// traffic wakes the UI thread at most 30 times a second, and with no traffic no timer runs.
//
// The user's own keys and clicks (the PC keyboard, edits that mark a set list's entry
// changed) are looked at too, once the event loop has handled them.
class ActivityPacer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 34; // just under 30 looks a second

    // look: reads what the window shows and redraws what changed; true when anything
    // changed or something shown still needs another look (a light that fades, messages
    // that wait).
    ActivityPacer(OwnerMailbox& mailbox, std::function<bool()> look, QObject* parent = nullptr);
    ~ActivityPacer() override;

    // Looks at the user's input to widgets of the application from now on.
    void WatchUserInput();
    // Looks now and goes on as a wake-up would.
    void LookNow();

    bool TimerActive() const noexcept { return timer_.isActive(); }
    // Wake-ups taken from the mailbox and looks made, since construction.
    std::uint64_t Wakes() const noexcept { return wakes_; }
    std::uint64_t Looks() const noexcept { return looks_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnWake();
    void OnInterval();
    bool Look();

    OwnerMailbox& mailbox_;
    std::function<bool()> look_;
    QTimer timer_;
    bool watching_ = false;
    bool userLookPosted_ = false;
    bool rearmed_ = false; // the mailbox was re-armed at the last interval's end
    std::uint64_t wakes_ = 0;
    std::uint64_t looks_ = 0;
};

} // namespace velkor
