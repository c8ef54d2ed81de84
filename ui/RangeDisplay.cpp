/*
 * Copies the sections' key ranges into a plain snapshot, draws that snapshot as bars, and turns
 * mouse notes into new range limits. Paint works from the RangeState alone, so it never touches
 * the records. The two Set functions change the current section in the records and redraw nothing;
 * a caller follows them with a fresh RangeState::Of and Invalidate.
 */
#include "RangeDisplay.h"

#include "KeyboardGeometry.h"

#include <Records.h>

#include <QPainter>
#include <QWidget>

namespace velkor {

RangeState RangeState::Of(const MasterKeyboard& keyboard) noexcept
{
    RangeState state;
    for (int i = 0; i < kSectionCount; ++i) {
        const Section& s = keyboard.sections[i];
        state.bars[i] = { s.active != 0, s.lowKey, s.highKey };
    }
    state.currentSection = keyboard.currentSection;
    return state;
}

QColor RangeDisplay::BarColour(int section, bool current) noexcept
{
    static constexpr std::array<std::array<QRgb, 2>, 3> kColours = { {
        { qRgb(255, 64, 64), qRgb(208, 192, 192) },
        { qRgb(64, 255, 64), qRgb(192, 208, 192) },
        { qRgb(64, 64, 255), qRgb(192, 192, 208) },
    } };
    return QColor(kColours[section % 3][current ? 0 : 1]);
}

void RangeDisplay::Paint(QPainter& painter, const RangeState& state, const QColor& background) const
{
    painter.save();
    for (int i = 0; i < 3; ++i) {
        // Tops lie 0, 7 and 14 pixels below the origin: six rows of bar, then one row of gap.
        const int top = origin_.y() + kBarPitch * i;
        painter.fillRect(QRect(origin_.x(), top, kWidth, kBarHeight), background);
        const RangeState::Bar& bar = state.bars[i];
        if (!bar.active)
            continue;
        // Right and bottom edges excluded: a black outline around the section's colour.
        const int left = origin_.x() + keys::KeyLeftEdge(bar.lowKey);
        const int right = origin_.x() + keys::KeyRightEdge(bar.highKey);
        // QRect takes inclusive corners, hence the two -1. normalized() puts the corners in order
        // when lowKey lies above highKey.
        const QRect outline = QRect(QPoint(left, top), QPoint(right - 1, top + kBarHeight - 1)).normalized();
        painter.fillRect(outline, Qt::black);
        painter.fillRect(outline.adjusted(1, 1, -1, -1), BarColour(i, i == state.currentSection));
    }
    painter.restore();
}

void RangeDisplay::Invalidate(QWidget& window) const { window.update(Strip()); }

void SetLowKeyAt(MasterKeyboard& keyboard, int note) noexcept
{
    if (note <= keys::kLowestNote)
        note = 0;
    Section& section = keyboard.CurrentSection();
    // The limits must not cross: with a range of 40 to 60, a press on 72 gives 72 to 127.
    if (section.highKey < note)
        section.highKey = 127;
    section.lowKey = note;
}

void SetHighKeyAt(MasterKeyboard& keyboard, int note) noexcept
{
    if (note >= keys::kHighestNote)
        note = 127;
    Section& section = keyboard.CurrentSection();
    // Mirror of the low-key rule: with a range of 60 to 80, a press on 50 gives 0 to 50.
    if (note < section.lowKey)
        section.lowKey = 0;
    section.highKey = note;
}

} // namespace velkor
