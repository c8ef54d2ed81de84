/*
 * Draws the sections' key ranges as bars lined up with the keys, writes the current range as text,
 * and changes a range when a new end key is given. Painting and describing work from a RangeState,
 * a copy of the few fields they need, while the two setters at the end write to the MasterKeyboard
 * itself. A change therefore shows only once a new state has been taken with Of and painted.
 */
#include "RangeDisplay.h"

#include "Contrast.h"
#include "KeyboardGeometry.h"

#include <Records.h>

#include <algorithm>

#include <QFontMetrics>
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
    // The outline in the text colour (black on the usual light window), kept 3:1 from the
    // background so that a dark desktop shows it too.
    const QColor outlineColour = contrast::AtLeast(painter.pen().color(), background, contrast::kControl);
    painter.save();
    // Device pixels from here on: at a ratio of 1 these are the window's own.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Each edge is scaled and rounded by itself, never a width, so neighbouring shapes share the
    // same device pixel: at a ratio of 1.5, an edge at 3 lands on 5 for both the bar that ends
    // there and the one that starts there.
    const auto device = [ratio](int x) { return qRound(x * ratio); };
    const int line = std::max(1, qRound(ratio));
    painter.scale(1 / ratio, 1 / ratio);
    for (int i = 0; i < 3; ++i) {
        const int top = origin_.y() + kBarPitch * i;
        const int y0 = device(top), y1 = device(top + kBarHeight);
        // The strip is cleared before the active test, so a section that was switched off loses
        // its old bar. The -1s are there because a QRect made from two points includes its bottom
        // right corner.
        painter.fillRect(
            QRect(QPoint(device(origin_.x()), y0), QPoint(device(origin_.x() + kWidth) - 1, y1 - 1)),
            background);
        const RangeState::Bar& bar = state.bars[i];
        if (!bar.active)
            continue;
        // Right and bottom edges excluded: an outline around the section's colour.
        const int left = device(origin_.x() + keys::KeyLeftEdge(bar.lowKey));
        const int right = device(origin_.x() + keys::KeyRightEdge(bar.highKey));
        // Normalized, so that a low key above the high key still gives a rectangle to fill.
        const QRect outline = QRect(QPoint(left, y0), QPoint(right - 1, y1 - 1)).normalized();
        painter.fillRect(outline, outlineColour);
        painter.fillRect(outline.adjusted(line, line, -line, -line), BarColour(i, i == state.currentSection));
    }
    // The text below is laid out in the window's own coordinates, so the device pixel scale has to
    // be undone first.
    painter.restore();

    const QRect area = TextArea();
    painter.fillRect(area, background);
    // Clamped because it indexes bars; the loop above compares the raw value, so a section of -1
    // lights no bar but shows the first one's range.
    const int current = std::clamp(state.currentSection, 0, 2);
    const QString text = QFontMetrics(painter.font())
                             .elidedText(RangeText(state.bars[current]), Qt::ElideMiddle, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, text); // level with "Range:"
}

void RangeDisplay::Invalidate(QWidget& window) const { window.update(Strip().united(TextArea())); }

QString RangeDisplay::NoteName(int note)
{
    static constexpr std::array<const char*, 12> kNames
        = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    note = std::clamp(note, 0, 127);
    // Note 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, so "C4"; the ends 0 and 127 give "C-1" and
    // "G9".
    return QString::fromLatin1(kNames[note % 12]) + QString::number(note / 12 - 1);
}

QString RangeDisplay::RangeText(const RangeState::Bar& bar)
{
    return NoteName(bar.lowKey) + QStringLiteral("..") + NoteName(bar.highKey);
}

QString RangeDisplay::Describe(const RangeState& state)
{
    QString text;
    for (int i = 0; i < 3; ++i) {
        const RangeState::Bar& bar = state.bars[i];
        text += QStringLiteral("Section %1: %2%3\n")
                    .arg(i + 1)
                    .arg(RangeText(bar), bar.active ? QString() : QStringLiteral(" (off)"));
    }
    return text
        + QStringLiteral("Click a key: the current section's lowest key; right-click: its highest.\n"
                         "The end keys open the range to C-1 or G9.");
}

// Keeps low at or below high by opening the other end instead of refusing the key: with a range of
// 48 to 60, a low key of 72 gives 72 to 127.
void SetLowKeyAt(MasterKeyboard& keyboard, int note) noexcept
{
    if (note <= keys::kLowestNote)
        note = 0;
    Section& section = keyboard.CurrentSection();
    if (section.highKey < note)
        section.highKey = 127;
    section.lowKey = note;
}

// The mirror of SetLowKeyAt: with 48 to 60, a high key of 40 gives 0 to 40.
void SetHighKeyAt(MasterKeyboard& keyboard, int note) noexcept
{
    if (note >= keys::kHighestNote)
        note = 127;
    Section& section = keyboard.CurrentSection();
    if (note < section.lowKey)
        section.lowKey = 0;
    section.highKey = note;
}

} // namespace velkor
