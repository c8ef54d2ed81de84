#pragma once

#include <array>

// Where the keys of the five-octave keyboard picture (notes 36 to 96) stand, in pixels.
// An octave is 84 pixels: seven white keys of 12 pixels; black keys are 8 pixels wide.
namespace velkor::keys {

inline constexpr int kLowestNote = 36;
inline constexpr int kHighestNote = 96;
inline constexpr int kOctaveWidth = 84;
inline constexpr int kWhiteWidth = 12;
inline constexpr int kBlackWidth = 8;
inline constexpr int kPictureWidth = 434;
inline constexpr int kPictureHeight = 54;
inline constexpr int kBlackKeyRows = 34; // black keys can be hit in rows 0..33

// x offset of each pitch class C, C#, D, ... B within its octave.
inline constexpr std::array<int, 12> kKeyOffsets = { 0, 7, 12, 22, 24, 36, 43, 48, 56, 60, 70, 72 };
inline constexpr std::array<bool, 12> kWhiteKey
    = { true, false, true, false, true, true, false, true, false, true, false, true };
// Each black key is tried before the white key to its left.
inline constexpr std::array<int, 12> kHitTestOrder = { 1, 0, 3, 2, 4, 6, 5, 8, 7, 10, 9, 11 };

// The key's index 0..60 in the picture; any note, -2147483648 included, lands on an end key.
constexpr int KeyIndex(int note) noexcept
{
    const long long k = static_cast<long long>(note) - kLowestNote;
    return k < 0 ? 0 : (k > kHighestNote - kLowestNote ? kHighestNote - kLowestNote : static_cast<int>(k));
}

// x of a note's key; notes outside the picture give the edges of its end keys.
constexpr int KeyLeftEdge(int note) noexcept
{
    const int k = KeyIndex(note);
    return kKeyOffsets[k % 12] + kOctaveWidth * (k / 12);
}

// Exclusive right edge: KeyRightEdge(96) is 432, the width of the range strip.
constexpr int KeyRightEdge(int note) noexcept
{
    const int k = KeyIndex(note);
    return KeyLeftEdge(note) + (kWhiteKey[k % 12] ? kWhiteWidth : kBlackWidth);
}

// The note under a point relative to the picture's top-left corner (x not negative).
constexpr int KeyAtPoint(int x, int y) noexcept
{
    if (x < 0)
        x = 0;
    const int r = x % kOctaveWidth;
    const int base = kLowestNote + 12 * (x / kOctaveWidth);
    int hit = 11;
    for (int p : kHitTestOrder) {
        const int width = kWhiteKey[p] ? kWhiteWidth : kBlackWidth;
        if (!kWhiteKey[p] && y >= kBlackKeyRows)
            continue;
        if (kKeyOffsets[p] <= r && r < kKeyOffsets[p] + width) {
            hit = p;
            break;
        }
    }
    const int note = base + hit;
    return note < kLowestNote ? kLowestNote : (note > kHighestNote ? kHighestNote : note);
}

static_assert(KeyRightEdge(96) == 432);
static_assert(KeyLeftEdge(-2147483647 - 1) == 0 && KeyRightEdge(2147483647) == 432);
static_assert(KeyLeftEdge(61) == 175 && KeyRightEdge(61) == 183);

} // namespace velkor::keys
