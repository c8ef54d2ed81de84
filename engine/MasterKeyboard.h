#pragma once

#include "FixedText.h"
#include "Section.h"

#include <array>
#include <cstdint>

namespace velkor {

class MessageSink;
struct Config;

inline constexpr int kSectionCount = 3;

struct MasterKeyboard {
    std::int32_t touchResponse = 1;
    std::int32_t velocityOffset = 64;
    std::array<Section, kSectionCount> sections = DefaultSections();
    std::int32_t currentSection = 0;
    NameText keyboardFileName{};
    NameText allInOneFileName{};

    // Blocks 0-3, 5-8 and 10-13; section 1 on with controllers through.
    static std::array<Section, kSectionCount> DefaultSections() noexcept;

    bool operator==(const MasterKeyboard&) const = default;
    // The values above, the instruments and the current section kept.
    void SetDefaults() noexcept;

    // The section whose instrument the editor shows; a stored index out of 0..2 counts as 0.
    Section& CurrentSection() noexcept;
    const Section& CurrentSection() const noexcept;

    // The velocity the sections play: played + offset (at most 127) with touch response,
    // the offset alone without.
    int ShapedVelocity(int velocity) const noexcept;

    // The split: every section that hears the message (Section::Hears...) plays it, in
    // section order; out is told each section before its messages (MessageSink::BeginSection).
    void NoteOn(MessageSink& out, int note, int velocity) const noexcept;
    void NoteOff(MessageSink& out, int note, int velocity) const noexcept;
    void ChannelPressure(MessageSink& out, int value) const noexcept;
    void PitchBend(MessageSink& out, int b) const noexcept;
    void Sustain(MessageSink& out, int value) const noexcept;
    void Controller(MessageSink& out, int controller, int value) const noexcept;
};

void ApplyAllSections(MessageSink& out, const MasterKeyboard& keyboard, const Config& config) noexcept;

} // namespace velkor
