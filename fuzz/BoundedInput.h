#pragma once

#include "FileAccess.h"
#include "FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The input as a file reader gets it: through the bounded read, in reads of a size and
// under a bound that the first byte chooses, so that inputs fall on both sides of the
// bound. The same input repeated without end must stop at the bound as too large. What
// comes back is what the reader is then fed: the input itself, or nothing when it is above
// the bound, which every reader must take for a file without a header.
inline velkor::FileContents ThroughBoundedRead(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t choice = size == 0 ? 0 : data[0];
    const std::size_t chunk = 1 + choice % 61;
    const std::size_t bound = 512 + 16 * choice;

    std::size_t at = 0;
    velkor::FileContents once = velkor::ReadBounded(
        [&](char* buffer, std::size_t n) -> std::ptrdiff_t {
            const std::size_t take = std::min({ n, chunk, input.size() - at });
            input.copy(buffer, take, at);
            at += take;
            return static_cast<std::ptrdiff_t>(take);
        },
        bound, choice % 2 == 0 ? size : 0);
    if (size <= bound) {
        FUZZ_CHECK(once.result == velkor::FileRead::Read);
        FUZZ_CHECK(once.bytes == input);
    } else {
        FUZZ_CHECK(once.result == velkor::FileRead::TooLarge);
        FUZZ_CHECK(once.bytes.empty());
    }

    std::size_t taken = 0;
    const velkor::FileContents endless = velkor::ReadBounded(
        [&](char* buffer, std::size_t n) -> std::ptrdiff_t {
            const std::size_t take = std::min(n, chunk);
            for (std::size_t i = 0; i < take; ++i)
                buffer[i] = input.empty() ? '\0' : input[(taken + i) % input.size()];
            taken += take;
            return static_cast<std::ptrdiff_t>(take);
        },
        bound);
    FUZZ_CHECK(endless.result == velkor::FileRead::TooLarge);
    FUZZ_CHECK(taken == bound + 1);
    return once;
}
