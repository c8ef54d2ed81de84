/*
 * Polls the note tracker on a timer and paints the held keys from a snapshot. Refresh builds a new
 * HeldKeyMarks, compares it with shown_, and schedules a repaint of the rectangles that differ.
 * paintEvent reads shown_ and not the tracker, so a repaint for another reason draws the same
 * state as the last look.
 */
#include "HeldKeysView.h"

#include "RangeDisplay.h"

#include <NoteTracker.h>

#include <QPaintEvent>
#include <QPainter>

namespace velkor {

// A key held by no input keeps mark 0, as HeldSections is read just for held keys. A key held and
// sounding on sections 0 and 1 gives 0x80 | 0x03 = 0x83.
HeldKeyMarks HeldKeyMarks::Of(const NoteTracker& notes) noexcept
{
    HeldKeyMarks held;
    for (int note = keys::kLowestNote; note <= keys::kHighestNote; ++note) {
        bool down = false;
        for (int source = 0; source < kInputSourceCount && !down; ++source)
            down = notes.Held(static_cast<InputSource>(source), note);
        if (down)
            held.marks[Index(note)]
                = static_cast<std::uint8_t>(kHeld | (notes.HeldSections(note) & kSections));
    }
    return held;
}

HeldKeysView::HeldKeysView(const NoteTracker& notes, QWidget* parent)
    : QWidget(parent)
    , notes_(notes)
{
    setObjectName(QStringLiteral("heldKeys"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // range clicks go to the window
    setAttribute(Qt::WA_NoSystemBackground);
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &HeldKeysView::Refresh);
    timer_.start();
}

void HeldKeysView::Refresh()
{
    const HeldKeyMarks now = HeldKeyMarks::Of(notes_);
    if (now == shown_)
        return;
    // update() only queues a repaint, so paintEvent runs after shown_ has taken the new marks
    // below.
    for (int note = keys::kLowestNote; note <= keys::kHighestNote; ++note)
        if (now.At(note) != shown_.At(note))
            update(MarkRect(note));
    shown_ = now;
}

QRect HeldKeysView::MarkRect(int note) noexcept
{
    const int left = keys::KeyLeftEdge(note);
    const int k = keys::KeyIndex(note);
    if (keys::kWhiteKey[static_cast<std::size_t>(k % 12)])
        return { left + 3, 38, keys::kWhiteWidth - 4, 13 }; // below the black keys
    return { left + 2, 16, keys::kBlackWidth - 4, 12 }; // inside the bevel
}

QColor HeldKeysView::UnplayedColour() noexcept { return QColor(128, 128, 128); }

void HeldKeysView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    for (int note = keys::kLowestNote; note <= keys::kHighestNote; ++note) {
        const std::uint8_t mark = shown_.At(note);
        const QRect rect = MarkRect(note);
        if (mark == 0 || !event->rect().intersects(rect))
            continue;
        const int sections = mark & HeldKeyMarks::kSections;
        if (sections == 0) {
            painter.fillRect(rect, UnplayedColour());
            continue;
        }
        // One band per section it sounds on, the first section at the top.
        int bands = 0;
        // sections is not 0 here, so bands is at least 1 and the divisions below are valid.
        for (int s = 0; s < kSectionCount; ++s)
            bands += (sections >> s) & 1;
        int band = 0;
        for (int s = 0; s < kSectionCount; ++s) {
            if ((sections & (1 << s)) == 0)
                continue;
            // Each band ends where the next starts, so rounding leaves no gap: a white key's 13
            // pixels split in two give 0 to 6 and 6 to 13.
            const int top = rect.top() + rect.height() * band / bands;
            const int bottom = rect.top() + rect.height() * (band + 1) / bands;
            painter.fillRect(
                QRect(rect.left(), top, rect.width(), bottom - top), RangeDisplay::BarColour(s, true));
            ++band;
        }
    }
}

} // namespace velkor
