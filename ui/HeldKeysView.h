#pragma once

#include "KeyboardGeometry.h"

#include <Records.h>

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

namespace velkor {

class NoteTracker;

// What the keyboard picture shows of the keys held now, read from the note tracker's
// atomics without the engine lock: per key of the picture, bit s when the key sounds on
// section s, and kHeld when it is held on any input (master keyboard, a direct section,
// the PC keyboard), even where it reaches no section.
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
};

// Lies over the keyboard picture (same geometry, mouse presses pass through to the
// window) and marks every held key in the colour of each section it sounds on, stacked
// when it sounds on several; grey when it sounds on none. Looks at the note tracker at
// most 30 times a second and repaints only the keys that changed; the play path does
// nothing for it but keep its atomics.
class HeldKeysView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 34; // just under 30 looks a second

    HeldKeysView(const NoteTracker& notes, QWidget* parent);

    // Looks again now (the timer does it on its own).
    void Refresh();
    const HeldKeyMarks& Marks() const noexcept { return shown_; }

    // The part of a key that its mark fills, in the picture's coordinates: the lower
    // front of a white key, the front of a black key.
    static QRect MarkRect(int note) noexcept;
    static QColor UnplayedColour() noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const NoteTracker& notes_;
    HeldKeyMarks shown_;
    QTimer timer_;
};

} // namespace velkor
