#include "PortNames.h"

namespace velkor {

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

} // namespace

std::string PortDisplayName(std::string_view api, std::string_view name)
{
    std::string text;
    text.reserve(api.size() + 2 + name.size());
    text.append(api).append(": ").append(name);
    if (text.size() > kMaxPortNameLength) {
        std::size_t cut = kMaxPortNameLength;
        // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

std::string_view WithoutAlsaAddress(std::string_view name) noexcept
{
    // " <digits>:<digits>" at the very end.
    std::size_t end = name.size();
    std::size_t i = end;
    while (i > 0 && IsDigit(name[i - 1]))
        --i;
    if (i == end || i == 0 || name[i - 1] != ':')
        return name;
    --i;
    const std::size_t portDigits = i;
    while (i > 0 && IsDigit(name[i - 1]))
        --i;
    if (i == portDigits || i == 0 || name[i - 1] != ' ')
        return name;
    return name.substr(0, i - 1);
}

std::string_view PortClient(std::string_view name) noexcept
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(0, colon);
}

bool PortNameLess(std::string_view a, std::string_view b) noexcept
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the runs by value: skip leading zeros, then longer is larger.
            std::size_t ai = i;
            std::size_t bj = j;
            while (ai < a.size() && a[ai] == '0')
                ++ai;
            while (bj < b.size() && b[bj] == '0')
                ++bj;
            std::size_t ae = ai;
            std::size_t be = bj;
            while (ae < a.size() && IsDigit(a[ae]))
                ++ae;
            while (be < b.size() && IsDigit(b[be]))
                ++be;
            if (ae - ai != be - bj)
                return ae - ai < be - bj;
            const int c = a.substr(ai, ae - ai).compare(b.substr(bj, be - bj));
            if (c != 0)
                return c < 0;
            i = ae;
            j = be;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i == a.size(); // the shorter one first
    return a < b; // equal by value ("01" and "1"): fall back to bytes for a total order
}

} // namespace velkor
