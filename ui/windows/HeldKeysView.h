#pragma once

#include "KeyboardGeometry.h"

#include <Records.h>

#include <QWidget>

#include <array>
#include <cstdint>

namespace velkor {

class NoteTracker;

// What the keyboard picture shows of the keys held now, read from the note tracker's
// atomics without the engine lock: per key of the picture, bit s when the key sounds on
// section s, and kHeld when it is held on any input (master keyboard, a direct section,
// the PC keyboard), even where it reaches no section. Keys below and above the picture are
// gathered into one mark at each of its edges.
struct HeldKeyMarks {
    static constexpr std::uint8_t kHeld = 0x80;
    static constexpr std::uint8_t kSections = (1u << kSectionCount) - 1;
    static constexpr int kKeyCount = keys::kHighestNote - keys::kLowestNote + 1;

    static HeldKeyMarks Of(const NoteTracker& notes) noexcept;
    std::uint8_t At(int note) const noexcept
    {
        return note < keys::kLowestNote || note > keys::kHighestNote ? 0 : marks[Index(note)];
    }
    bool operator==(const HeldKeyMarks&) const = default;

    static std::size_t Index(int note) noexcept { return static_cast<std::size_t>(note - keys::kLowestNote); }

    std::array<std::uint8_t, kKeyCount> marks{};
    std::uint8_t below = 0; // every held key under the picture's lowest, as a key's mark
    std::uint8_t above = 0; // and over its highest
};

// Lies over the keyboard picture (same geometry, mouse presses pass through to the
// window) and marks every held key in the colour of each section it sounds on, stacked
// when it sounds on several; grey when it sounds on none. Keys held outside the picture
// are marked by a bar at its left (below) or right (above) edge, in the same colours.
// Looks at the note tracker when the window is woken by the play path (see ActivityPacer)
// and repaints only the keys that changed; it runs no timer of its own.
class HeldKeysView final : public QWidget {
    Q_OBJECT
public:
    HeldKeysView(const NoteTracker& notes, QWidget* parent);

    // Looks again now; true when the marks changed.
    bool Refresh();
    const HeldKeyMarks& Marks() const noexcept { return shown_; }
    // Some key is held, shown or at an edge.
    bool AnyHeld() const noexcept { return shown_ != HeldKeyMarks{}; }

    // The part of a key that its mark fills, in the picture's coordinates: the lower
    // front of a white key, the front of a black key.
    static QRect MarkRect(int note) noexcept;
    // The bar at the picture's edge for keys below it (above false) or above it.
    static QRect EdgeRect(bool above) noexcept;
    static QColor UnplayedColour() noexcept;

signals:
    void marksChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const NoteTracker& notes_;
    HeldKeyMarks shown_;
};

} // namespace velkor
