#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>

#include <array>

class QPainter;
class QWidget;

namespace velkor {

struct MasterKeyboard;

// What the range strip shows, read from the records under the engine lock.
struct RangeState {
    struct Bar {
        bool active = false;
        int lowKey = 0;
        int highKey = 127;
    };
    std::array<Bar, 3> bars{};
    int currentSection = 0;

    static RangeState Of(const MasterKeyboard& keyboard) noexcept;
};

// The strip of three key-range bars above the keyboard picture, drawn by the main window
// over its own client area. A bar reaches from the left edge of its low key to the right
// edge of its high key; the current section's bar is bright, the others pale.
class RangeDisplay {
public:
    static constexpr int kWidth = 432;
    static constexpr int kHeight = 24;
    static constexpr int kBarHeight = 6;
    static constexpr int kBarPitch = 7;

    // The strip's top-left pixel in the window's client coordinates, fixed once.
    void SetOrigin(QPoint origin) noexcept { origin_ = origin; }
    QPoint Origin() const noexcept { return origin_; }
    QRect Strip() const noexcept { return { origin_, QSize(kWidth, kHeight) }; }

    static QColor BarColour(int section, bool current) noexcept;

    // Each bar row paints its own background (the window colour) before its bar, so the
    // strip needs no erasing.
    void Paint(QPainter& painter, const RangeState& state, const QColor& background) const;
    // Repaints the strip only.
    void Invalidate(QWidget& window) const;

private:
    QPoint origin_;
};

// The mouse rules, on the current section, whether it is switched on or not. A press on
// the lowest key opens the range downwards (lowKey 0); one above highKey opens it upwards.
void SetLowKeyAt(MasterKeyboard& keyboard, int note) noexcept;
// A press on the highest key opens the range upwards (highKey 127); one below lowKey
// opens it downwards.
void SetHighKeyAt(MasterKeyboard& keyboard, int note) noexcept;

} // namespace velkor
