/*
 * Holds the device choices and MIDI options as one plain record that can be copied and compared.
 * Its constructor fills in the starting values, among them the two placeholder names, so a new
 * Config has no empty device name.
 */
#pragma once

#include "FixedText.h"

#include <cstdint>
#include <string_view>

namespace velkor {

struct Config {
    DeviceNameText midiInName{};
    DeviceNameText midiOutName{};
    std::int32_t midiInSelection = 0; // 0 "Only PC keyboard", n >= 1 input n - 1, -1 undefined
    std::int32_t midiOutDevice = -1; // output index, -1 undefined
    std::int32_t bankSelect = 0;
    std::int32_t lastDigitOnly = 0;
    std::int32_t programFromOne = 0;
    std::int32_t localControl = 0;
    std::int32_t allControllersThrough = 1;

    Config();
    bool operator==(const Config&) const = default;
    void SetInitialValues() noexcept;
};

inline constexpr std::string_view kOnlyPcKeyboard = "Only PC keyboard";
inline constexpr std::string_view kUndefinedDevice = "*UNDEFINED*";

} // namespace velkor
