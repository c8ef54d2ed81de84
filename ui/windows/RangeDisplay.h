#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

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
    static constexpr int kTextGap = 3; // pixels between the strip and its text
    static constexpr int kTextWidth = 50;

    // The strip's top-left pixel in the window's client coordinates, fixed once.
    void SetOrigin(QPoint origin) noexcept { origin_ = origin; }
    QPoint Origin() const noexcept { return origin_; }
    QRect Strip() const noexcept { return { origin_, QSize(kWidth, kHeight) }; }
    // Right of the strip: the current section's range ends as note names.
    QRect TextArea() const noexcept
    {
        return { QPoint(origin_.x() + kWidth + kTextGap, origin_.y()), QSize(kTextWidth, kHeight) };
    }

    // "C-1" .. "G9" for notes 0 .. 127, middle C (60) "C4", sharps as "C#4".
    static QString NoteName(int note);
    // "C2..G6", a section's range.
    static QString RangeText(const RangeState::Bar& bar);
    // A line per section ("Section 1: C-1..G9", "(off)" when switched off) and the mouse rules.
    static QString Describe(const RangeState& state);

    static QColor BarColour(int section, bool current) noexcept;

    // Each bar row paints its own background (the window colour) before its bar, so the
    // strip needs no erasing. The bars' outlines take the painter's pen colour (the window's
    // text), kept 3:1 from the background. On a scaled screen the bars are drawn in device pixels, their
    // outlines round(ratio) pixels thick. The range text takes the painter's pen and font.
    void Paint(QPainter& painter, const RangeState& state, const QColor& background) const;
    // Repaints the strip and its text only.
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
