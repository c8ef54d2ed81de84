/*
 * Turns the window's key-downs and key-ups into notes and a sustain pedal. The constructor lays
 * two runs of scan codes out as a table from scan code to note; KeyDown and KeyUp look the key up
 * there and mark it in held_, which filters out key repeats and tells ReleaseAll what is still
 * down. Notes go to the router, while the pedal goes to the note tracker under the engine lock, so
 * callers must not hold that lock.
 */
#include "PcKeyboard.h"

#include "Engine.h"
#include "InputRouter.h"
#include "MidiBytes.h"

namespace velkor {
namespace {

// Neither marker can be mistaken for a key: 0xFF lies beyond the 64 table entries, and KeyDown and
// KeyUp refuse scan code 0.
constexpr std::uint8_t kRunBreak = 0xFF;
constexpr std::uint8_t kListEnd = 0;
constexpr std::size_t kSpaceBar = 57;

// Scan codes (set 1) in note order: the lower letter row with the home row as black keys
// from note 48, then the upper letter row with the digits as black keys from note 72.
constexpr std::uint8_t kScanCodes[] = {
    0x2C,
    0x1F,
    0x2D,
    0x20,
    0x2E,
    0x2F,
    0x22,
    0x30,
    0x23,
    0x31,
    0x24,
    0x32,
    0x33,
    0x26,
    0x34,
    0x27,
    0x35, //
    kRunBreak, //
    0x10,
    0x03,
    0x11,
    0x04,
    0x12,
    0x13,
    0x06,
    0x14,
    0x07,
    0x15,
    0x08,
    0x16,
    0x17,
    0x0A,
    0x18,
    0x0B,
    0x19,
    0x1A,
    0x0D,
    0x1B, //
    kListEnd,
};

} // namespace

PcKeyboard::PcKeyboard(Engine& engine, InputRouter& input)
    : engine_(engine)
    , input_(input)
{
    // Counting up gives notes 48 to 64 for the 17 lower codes and 72 to 91 for the 20 upper ones.
    int note = 48;
    for (const std::uint8_t code : kScanCodes) {
        if (code == kListEnd)
            break;
        if (code == kRunBreak) {
            note = 72;
            continue;
        }
        notes_[code] = static_cast<std::uint8_t>(note++);
    }
    notes_[kSpaceBar] = kSustainKey;
}

bool PcKeyboard::KeyDown(int scanCode) noexcept
{
    if (scanCode < 1 || scanCode >= kKeyCount || notes_[static_cast<std::size_t>(scanCode)] == 0)
        return scanCode != kTabScanCode;
    const auto s = static_cast<std::size_t>(scanCode);
    if (held_[s] != 0)
        return true; // key repeat
    held_[s] = 1;
    if (notes_[s] == kSustainKey)
        Sustain(midi::kPedalDown);
    else
        input_.OnPcKeyboardInput(MakeMsg(midi::kNoteOn, notes_[s], kVelocity));
    return true;
}

bool PcKeyboard::KeyUp(int scanCode) noexcept
{
    if (scanCode < 1 || scanCode >= kKeyCount || notes_[static_cast<std::size_t>(scanCode)] == 0)
        return scanCode != kTabScanCode;
    // held_ is not asked first, so a key-up that follows ClearHeld still sends its note-off.
    Release(static_cast<std::size_t>(scanCode));
    return true;
}

void PcKeyboard::ReleaseAll() noexcept
{
    bool sustain = false;
    for (std::size_t s = 0; s < held_.size(); ++s) {
        if (held_[s] == 0)
            continue;
        if (notes_[s] == kSustainKey)
            sustain = true;
        else
            Release(s);
    }
    if (sustain)
        Release(kSpaceBar);
}

void PcKeyboard::Release(std::size_t scanCode) noexcept
{
    held_[scanCode] = 0;
    if (notes_[scanCode] == kSustainKey)
        Sustain(0);
    else
        input_.OnPcKeyboardInput(MakeMsg(midi::kNoteOff, notes_[scanCode], kVelocity));
}

void PcKeyboard::Sustain(int value) noexcept
{
    engine_.Locked([&](const Engine::Guard& engine) {
        engine.Notes().KeyboardSustain(engine.Scheduler(), engine.Keyboard(), value);
    });
}

} // namespace velkor
