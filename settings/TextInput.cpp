#include "TextInput.h"

#include <istream>
#include <limits>
#include <streambuf>

namespace velkor::text {

namespace {

using Traits = std::char_traits<char>;

bool IsEof(Traits::int_type c) { return Traits::eq_int_type(c, Traits::eof()); }

// The white space strtol skips in the C locale.
bool IsSpace(Traits::int_type c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Value of c as a digit of base, or -1.
int DigitValue(Traits::int_type c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

} // namespace

bool ReadLine(std::istream& in, std::string& text, std::size_t maxChars)
{
    text.clear();
    if (!in.good())
        return false;
    std::streambuf& buf = *in.rdbuf();
    if (IsEof(buf.sgetc())) {
        in.setstate(std::ios::eofbit);
        return false;
    }
    while (text.size() < maxChars) {
        const Traits::int_type c = buf.sgetc();
        if (IsEof(c)) {
            in.setstate(std::ios::eofbit);
            break;
        }
        buf.sbumpc();
        if (c == '\n')
            break;
        if (c == '\r' && buf.sgetc() == '\n') {
            buf.sbumpc();
            break;
        }
        text.push_back(Traits::to_char_type(c));
    }
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return true;
}

namespace {

// Magnitudes above this are all the same to the 32-bit result.
constexpr std::uint64_t kMagnitudeCap = std::uint64_t{ 1 } << 32;

// The magnitude with its sign, saturated to 32 bits instead of wrapping.
std::int32_t Saturated(std::uint64_t magnitude, bool negative) noexcept
{
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
    if (negative)
        return magnitude > kMaxPositive + 1
            ? std::numeric_limits<std::int32_t>::min()
            : static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    return magnitude > kMaxPositive ? std::numeric_limits<std::int32_t>::max()
                                    : static_cast<std::int32_t>(magnitude);
}

} // namespace

void ReadNumber(std::istream& in, std::int32_t& field)
{
    if (!in.good())
        return;
    std::streambuf& buf = *in.rdbuf();
    Traits::int_type c = buf.sgetc();
    while (IsSpace(c))
        c = buf.snextc();
    if (IsEof(c)) {
        in.setstate(std::ios::eofbit);
        return;
    }

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = buf.snextc();
    }

    // The stored files are read as the C library's integer scan reads them: a leading 0
    // makes the number octal and 0x hexadecimal, so "010" is 8.
    std::uint64_t magnitude = 0;
    bool anyDigit = false;
    int base = 10;
    if (c == '0') {
        anyDigit = true;
        c = buf.snextc();
        base = 8;
        if (c == 'x' || c == 'X') {
            const Traits::int_type x = c;
            c = buf.snextc();
            if (DigitValue(c, 16) < 0) {
                // "0x" without a hex digit is the number 0; the 'x' is left for the next read.
                buf.sputbackc(Traits::to_char_type(x));
                field = 0;
                return;
            }
            base = 16;
        }
    }
    for (int digit = DigitValue(c, base); digit >= 0; digit = DigitValue(c, base)) {
        anyDigit = true;
        if (magnitude < kMagnitudeCap)
            magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        c = buf.snextc();
    }
    if (IsEof(c))
        in.setstate(std::ios::eofbit);
    if (!anyDigit) {
        field = 0;
        in.setstate(std::ios::failbit);
        return;
    }
    field = Saturated(magnitude, negative);
}

std::optional<int> FindBlockHeader(std::istream& in, std::string_view marker)
{
    constexpr std::size_t kPieceChars = 62;
    std::string piece;
    while (ReadLine(in, piece, kPieceChars)) {
        if (!std::string_view(piece).starts_with(marker))
            continue;
        const std::size_t major = marker.size();
        const std::size_t minor = major + 2;
        if (piece.size() <= minor)
            return kUnreadableVersion;
        // Bytes count as unsigned (0..255), so the result is the same on every platform.
        const auto value = [&](std::size_t i) { return static_cast<unsigned char>(piece[i]) - '0'; };
        return 10 * value(major) + value(minor);
    }
    return std::nullopt;
}

} // namespace velkor::text
