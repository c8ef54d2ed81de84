#pragma once

#include <QObject>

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
class PcKeyboardHook final : public QObject {
    Q_OBJECT
public:
    // Watches button; both must outlive the hook.
    PcKeyboardHook(PcKeyboard& keyboard, QWidget& button, QObject* parent = nullptr);

    // The scan code (set 1) of a key event: X11 and Wayland report the keycode, which is
    // the scan code + 8; Windows the scan code with the extended-key bit above it; macOS
    // has no scan codes, so its virtual key codes (key positions) are mapped. 0 when the
    // key has none.
    static int ScanCode(const QKeyEvent& event) noexcept;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PcKeyboard& keyboard_;
    QWidget& button_;
};

} // namespace velkor
