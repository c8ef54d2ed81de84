#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace velkor::text {

// Every file is written with CR LF line ends, so it is the same bytes on every platform.
inline constexpr std::string_view kLineEnd = "\r\n";

// Reads one line of at most maxChars characters. The line feed is consumed and dropped,
// and so is a CR right before it. When maxChars characters have been taken first, the rest
// of the line (even if it is only its line end) stays in the input for the next read.
// Text after a NUL is dropped, as the text fields are zero-terminated. Returns false, with
// empty text, when nothing can be read because the input has ended (or an earlier number
// read failed); every later read then returns false too.
bool ReadLine(std::istream& in, std::string& text, std::size_t maxChars);

// Reads one integer as C's strtol with base 0 does: white space and line ends skipped, an
// optional sign, "0x"/"0X" for hexadecimal, a leading "0" for octal. Reading stops at the
// first character that cannot belong to the number and leaves it in the input. Values
// beyond the 32-bit range are held at its limits.
// - at the end of the input the field keeps its value;
// - where no digit follows, the field becomes 0 and the input is marked failed, so that
//   every later read (numbers and lines) finds nothing and later fields keep their values.
void ReadNumber(std::istream& in, std::int32_t& field);

// Finds the header of an instrument or keyboard block: reads the input 62 characters at a
// time (a longer line is read in pieces, each taken as a line of its own) and skips every
// piece until one starts with marker ("VELKOR INSTRUMENT V"). Returns the version number
// worked out from the two characters after the marker and the one after them ("1.1" is
// 11, the middle character is not looked at), or nothing when the input ends first.
// A header piece too short to hold both digits has no readable version and gives
// kUnreadableVersion, which every reader rejects as too new.
std::optional<int> FindBlockHeader(std::istream& in, std::string_view marker);
inline constexpr int kUnreadableVersion = 1000;

} // namespace velkor::text
