/*
 * Turns the note tracker's held notes into one mark byte per key and paints them over the keyboard
 * picture. Refresh takes a new snapshot, compares it with the one shown and requests repaints of
 * the rectangles whose marks differ. paintEvent draws from the stored snapshot alone and does not
 * ask the tracker, so the picture always matches what Refresh last compared.
 */
#include "HeldKeysView.h"

#include "RangeDisplay.h"

#include <NoteTracker.h>

#include <QPaintEvent>
#include <QPainter>

namespace velkor {

namespace {

// One band per section a mark sounds on, the first section at the top; grey for none.
void PaintMark(QPainter& painter, const QRect& rect, std::uint8_t mark)
{
    // Masking drops kHeld, so a key that is held but reaches no section comes out as 0 and is
    // painted grey.
    const int sections = mark & HeldKeyMarks::kSections;
    if (sections == 0) {
        painter.fillRect(rect, HeldKeysView::UnplayedColour());
        return;
    }
    int bands = 0;
    for (int s = 0; s < kSectionCount; ++s)
        bands += (sections >> s) & 1;
    int band = 0;
    for (int s = 0; s < kSectionCount; ++s) {
        if ((sections & (1 << s)) == 0)
            continue;
        // Both edges are computed from the band's index, so bands meet without gaps and the last
        // one ends at the rectangle's bottom. Height 13 with three bands gives edges at 0, 4, 8
        // and 13.
        const int top = rect.top() + rect.height() * band / bands;
        const int bottom = rect.top() + rect.height() * (band + 1) / bands;
        painter.fillRect(
            QRect(rect.left(), top, rect.width(), bottom - top), RangeDisplay::BarColour(s, true));
        ++band;
    }
}

} // namespace

HeldKeyMarks HeldKeyMarks::Of(const NoteTracker& notes) noexcept
{
    HeldKeyMarks held;
    for (int note = 0; note <= 127; ++note) {
        bool down = false;
        // One input holding the note is enough, so the search stops at the first.
        for (int source = 0; source < kInputSourceCount && !down; ++source)
            down = notes.Held(static_cast<InputSource>(source), note);
        if (!down)
            continue;
        // kHeld makes the mark nonzero even without a section; paintEvent skips marks of 0, so
        // such a key would not be drawn otherwise.
        const auto mark = static_cast<std::uint8_t>(kHeld | (notes.HeldSections(note) & kSections));
        if (note < keys::kLowestNote)
            held.below |= mark;
        else if (note > keys::kHighestNote)
            held.above |= mark;
        else
            held.marks[Index(note)] = mark;
    }
    return held;
}

HeldKeysView::HeldKeysView(const NoteTracker& notes, QWidget* parent)
    : QWidget(parent)
    , notes_(notes)
{
    setObjectName(QStringLiteral("heldKeys"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // range clicks go to the window
    // Qt fills no background, so the picture underneath shows wherever no mark is painted.
    setAttribute(Qt::WA_NoSystemBackground);
}

bool HeldKeysView::Refresh()
{
    const HeldKeyMarks now = HeldKeyMarks::Of(notes_);
    if (now == shown_)
        return false;
    for (int note = keys::kLowestNote; note <= keys::kHighestNote; ++note)
        if (now.At(note) != shown_.At(note))
            update(MarkRect(note));
    if (now.below != shown_.below)
        update(EdgeRect(false));
    if (now.above != shown_.above)
        update(EdgeRect(true));
    // update() only schedules the painting, so the snapshot can be replaced after those calls and
    // is still in place when paintEvent runs. It must be stored before the signal, so that a slot
    // reading Marks() gets the new state.
    shown_ = now;
    emit marksChanged();
    return true;
}

QRect HeldKeysView::MarkRect(int note) noexcept
{
    const int left = keys::KeyLeftEdge(note);
    const int k = keys::KeyIndex(note);
    if (keys::kWhiteKey[static_cast<std::size_t>(k % 12)])
        return { left + 3, 38, keys::kWhiteWidth - 4, 13 }; // below the black keys
    return { left + 2, 16, keys::kBlackWidth - 4, 12 }; // inside the bevel
}

QRect HeldKeysView::EdgeRect(bool above) noexcept
{
    // The upper part of the end keys, clear of the black keys and of the end keys' own marks.
    constexpr int kWidth = 4;
    // The bar covers rows 3 to 30 and so ends above row 38, where the marks of the white keys
    // begin.
    constexpr int kTop = 3;
    constexpr int kHeight = 28;
    const int left = above ? keys::KeyRightEdge(keys::kHighestNote) - kWidth - 1 : 1;
    return { left, kTop, kWidth, kHeight };
}

QColor HeldKeysView::UnplayedColour() noexcept { return QColor(128, 128, 128); }

void HeldKeysView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    for (int note = keys::kLowestNote; note <= keys::kHighestNote; ++note) {
        const std::uint8_t mark = shown_.At(note);
        const QRect rect = MarkRect(note);
        // The event's rectangle can enclose more than the keys that changed; those in between are
        // simply drawn again from the same snapshot.
        if (mark != 0 && event->rect().intersects(rect))
            PaintMark(painter, rect, mark);
    }
    for (const bool above : { false, true }) {
        const std::uint8_t mark = above ? shown_.above : shown_.below;
        const QRect rect = EdgeRect(above);
        if (mark != 0 && event->rect().intersects(rect))
            PaintMark(painter, rect, mark);
    }
}

} // namespace velkor
