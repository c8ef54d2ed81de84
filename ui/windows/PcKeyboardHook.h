#pragma once

#include <QObject>
#include <QPalette>
#include <QTimer>

class QKeyEvent;
class QWidget;

namespace velkor {

class PcKeyboard;

// The PC keyboard player's key hook on the main window's button 1081: while the button
// has the focus, its key presses and releases play through the PC keyboard by physical
// key (scan code), whatever the layout. Repeats of a held key are consumed, the window
// system's auto-repeat events included; Tab goes on, so the focus can leave; keys held
// with Alt go on to the window (mnemonics such as Alt+R); every other key, Esc and Enter
// among them, is silent.
//
// A key-up that will never reach the player must not leave its note sounding: when the
// button loses the focus, when the window is deactivated and when a key goes up with Alt
// held, every held key is released at once.
//
// While it plays, the button is shown pressed and lit and Active() is true; it ends when the
// button loses the focus (Tab, a click on another control, another window).
class PcKeyboardHook final : public QObject {
    Q_OBJECT
public:
    // What a status line says while the PC keyboard plays.
    static constexpr const char* kActiveText
        = "PC keyboard plays - Tab or a click on another control ends it";
    // How a held key's auto-repeat is told from the key going up and down again.
    enum class Repeats {
        // Ask the X server for detectable auto-repeat (presses alone while a key is held);
        // where it refuses on X11, pair releases as below. Elsewhere the window system
        // marks its repeats itself.
        AskServer,
        // A release waits until the events already sent have been read: a press of the
        // same key with the same time stamp follows it at once when it is an X server's
        // repeat, and then neither plays. Costs the note-off one pass of the event loop.
        PairReleases,
    };

    // Watches button and its window; both must outlive the hook.
    PcKeyboardHook(PcKeyboard& keyboard, QWidget& button, Repeats repeats = Repeats::AskServer,
        QObject* parent = nullptr);

    // True when releases are paired with presses (see Repeats::PairReleases).
    bool PairsReleases() const noexcept { return pairReleases_; }

    // The PC keyboard plays: the button has the keyboard focus.
    bool Active() const noexcept { return active_; }
    // Shows the button as the focus stands, after anything that may have changed its look
    // (a click lets it spring back up).
    void Refresh();

    // The scan code (set 1) of a key event: X11 and Wayland report the keycode, which is
    // the scan code + 8; Windows the scan code with the extended-key bit above it; macOS
    // has no scan codes, so its virtual key codes (key positions) are mapped. 0 when the
    // key has none.
    static int ScanCode(const QKeyEvent& event) noexcept;

signals:
    void activeChanged(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The look for active; again sets it even when active has not changed.
    void ShowActive(bool active, bool again = false);
    bool Key(const QKeyEvent& key);
    bool HasNote(int scanCode) const noexcept;
    void ReleasePending();
    void ReleaseAll();

    PcKeyboard& keyboard_;
    QPalette normal_; // the button's palette when it is not lit
    bool active_ = false;
    QWidget& button_;
    QWidget& window_;
    bool pairReleases_ = false;
    // The release held back while its pairing press may still come (0: none).
    int pendingScanCode_ = 0;
    quint64 pendingTimestamp_ = 0;
    QTimer pendingTimer_;
};

} // namespace velkor
