#include "PcKeyboardHook.h"

#include "DetectableAutoRepeat.h"

#include <PcKeyboard.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace velkor {
namespace {

#ifdef Q_OS_MACOS
// Scan code (set 1) of each macOS virtual key code 0x00..0x35, which name key positions
// as scan codes do (ANSI layout); 0 for the keys without one here.
constexpr std::array<std::uint8_t, 0x36> kMacScanCodes = {
    30, 31, 32, 33, 35, 34, 44, 45, 46, 47, 0, 48, 16, 17, 18, 19, // A S D F H G Z X C V - B Q W E R
    21, 20, 2, 3, 4, 5, 7, 6, 13, 10, 8, 12, 9, 11, 27, 24, // Y T 1 2 3 4 6 5 = 9 7 - 8 0 ] O
    22, 26, 23, 25, 28, 38, 36, 40, 37, 39, 43, 51, 53, 49, 50, 52, // U [ I P Ret L J ' K ; \ , / N M .
    15, 57, 41, 14, 0, 1, // Tab Space ` Delete - Esc
};
#endif

// The lit button: amber, as a lamp on a stage desk.
constexpr QRgb kLit = qRgb(255, 200, 64);

} // namespace

PcKeyboardHook::PcKeyboardHook(PcKeyboard& keyboard, QWidget& button, Repeats repeats, QObject* parent)
    : QObject(parent)
    , keyboard_(keyboard)
    , button_(button)
    , window_(*button.window())
{
    if (repeats == Repeats::PairReleases)
        pairReleases_ = true;
    else if (QGuiApplication::platformName() == QLatin1String("xcb"))
        pairReleases_ = !RequestDetectableAutoRepeat();
    pendingTimer_.setSingleShot(true);
    pendingTimer_.setInterval(0);
    connect(&pendingTimer_, &QTimer::timeout, this, &PcKeyboardHook::ReleasePending);
    button_.installEventFilter(this);
    if (&window_ != &button_)
        window_.installEventFilter(this);
    normal_ = button_.palette();
}

void PcKeyboardHook::Refresh() { ShowActive(button_.hasFocus(), true); }

void PcKeyboardHook::ShowActive(bool active, bool again)
{
    const bool changed = active != active_;
    if (!changed && !again)
        return;
    active_ = active;
    if (active) {
        QPalette lit = normal_;
        lit.setColor(QPalette::Button, QColor(kLit));
        lit.setColor(QPalette::ButtonText, Qt::black);
        button_.setPalette(lit);
    } else {
        button_.setPalette(normal_);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&button_)) {
        // Shown pressed as a checked button is: down would spring back at a mouse release.
        button->setCheckable(true);
        button->setChecked(active);
    }
    if (changed)
        emit activeChanged(active);
}

int PcKeyboardHook::ScanCode(const QKeyEvent& event) noexcept
{
#if defined(Q_OS_WIN)
    return static_cast<int>(event.nativeScanCode() & 0xFF); // without the extended-key bit
#elif defined(Q_OS_MACOS)
    const quint32 key = event.nativeVirtualKey();
    return key < kMacScanCodes.size() ? kMacScanCodes[key] : 0;
#else
    const quint32 keycode = event.nativeScanCode();
    return keycode >= 8 && keycode < 8 + 256 ? static_cast<int>(keycode - 8) : 0;
#endif
}

bool PcKeyboardHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == &button_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease))
        return Key(static_cast<const QKeyEvent&>(*event));
    if (watched == &button_ && (type == QEvent::FocusIn || type == QEvent::FocusOut))
        ShowActive(type == QEvent::FocusIn);
    // Key-ups from now on go elsewhere: whatever is held is let go now. The window's
    // deactivation also takes the focus from the button; either is enough.
    if ((watched == &button_ && type == QEvent::FocusOut)
        || (watched == &window_ && type == QEvent::WindowDeactivate))
        ReleaseAll();
    return QObject::eventFilter(watched, event);
}

bool PcKeyboardHook::Key(const QKeyEvent& key)
{
    const bool press = key.type() == QEvent::KeyPress;
    // Keys with Alt are the window's: they reach the mnemonics and the window system. A
    // key going up under Alt would never reach the player, so every held key goes up.
    if (key.modifiers() & Qt::AltModifier) {
        if (!press)
            ReleaseAll();
        return false;
    }
    const int scanCode = ScanCode(key);
    // The window system's repeats of a held key (on X11 a release and press pair each)
    // play nothing; only Tab's repeats go on moving the focus.
    if (key.isAutoRepeat())
        return scanCode != PcKeyboard::kTabScanCode;
    if (pairReleases_ && HasNote(scanCode)) {
        if (!press) {
            ReleasePending();
            pendingScanCode_ = scanCode;
            pendingTimestamp_ = key.timestamp();
            pendingTimer_.start();
            return true;
        }
        if (scanCode == pendingScanCode_ && key.timestamp() == pendingTimestamp_) {
            // A repeat that the window system did not mark: the key never went up.
            pendingScanCode_ = 0;
            pendingTimer_.stop();
            return true;
        }
    }
    ReleasePending();
    return press ? keyboard_.KeyDown(scanCode) : keyboard_.KeyUp(scanCode);
}

bool PcKeyboardHook::HasNote(int scanCode) const noexcept
{
    return scanCode >= 1 && scanCode < PcKeyboard::kKeyCount
        && keyboard_.Notes()[static_cast<std::size_t>(scanCode)] != 0;
}

void PcKeyboardHook::ReleasePending()
{
    pendingTimer_.stop();
    const int scanCode = std::exchange(pendingScanCode_, 0);
    if (scanCode != 0)
        keyboard_.KeyUp(scanCode);
}

void PcKeyboardHook::ReleaseAll()
{
    ReleasePending(); // first: its key went up before the others are let go
    keyboard_.ReleaseAll();
}

} // namespace velkor
