#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace velkor {

inline constexpr std::size_t kNameSize = 257; // instrument and file names: 256 characters + NUL
inline constexpr std::size_t kDeviceNameSize = 128;

using NameText = std::array<char, kNameSize>;
using DeviceNameText = std::array<char, kDeviceNameSize>;

// Copies text into a fixed array, cut so that the terminating zero always fits.
template <std::size_t N> void SetText(std::array<char, N>& dest, std::string_view text) noexcept
{
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i)
        dest[i] = text[i];
    for (std::size_t i = n; i < N; ++i)
        dest[i] = '\0';
}

template <std::size_t N> std::string_view GetText(const std::array<char, N>& text) noexcept
{
    std::size_t n = 0;
    while (n < N && text[n] != '\0')
        ++n;
    return { text.data(), n };
}

} // namespace velkor
