#pragma once

#include "FixedText.h"
#include "MessageSink.h"
#include "Section.h"

#include <array>
#include <cstdint>

namespace velkor {

struct Config;

inline constexpr int kSectionCount = 3;

// What one message of the master keyboard plays through the split, kept section by section
// for a caller that keeps what is played (the note tracker) rather than sending it at once.
// A section's messages follow one another, in section order.
class SplitMessages final : public MessageSink {
public:
    // Room for the most a message plays: a wheel position, two per layer of each section.
    static constexpr int kCapacity = 2 * kSectionCount * kLayerCount;

    // The messages that follow are section s's (0..2).
    void BeginSection(int s) noexcept
    {
        if (s < 0 || s >= kSectionCount)
            return;
        section_ = static_cast<std::size_t>(s);
        begin_[section_] = count_;
        end_[section_] = count_;
    }
    void SendOrSchedule(ShortMsg msg, int delay) noexcept override
    {
        if (count_ < kCapacity) {
            msgs_[static_cast<std::size_t>(count_)] = { msg, delay };
            Added(1);
        }
    }
    // Where the current section's next messages go, written directly: room for kLayerCount
    // (a split message fills at most kCapacity in all); Added(n) counts n of them as sent.
    PlayedMsg* Room() noexcept { return msgs_.data() + count_; }
    void Added(int n) noexcept
    {
        count_ += n;
        end_[section_] = count_;
    }

    // Everything played, in order.
    const PlayedMsg* First() const noexcept { return msgs_.data(); }
    int Count() const noexcept { return count_; }
    // What section s played: Count(s) messages from First(s).
    const PlayedMsg* First(int s) const noexcept
    {
        return msgs_.data() + begin_[static_cast<std::size_t>(s)];
    }
    int Count(int s) const noexcept
    {
        return end_[static_cast<std::size_t>(s)] - begin_[static_cast<std::size_t>(s)];
    }

    void SendTo(MessageSink& out) const noexcept;

private:
    std::array<PlayedMsg, kCapacity> msgs_; // the first count_ are set
    int count_ = 0;
    std::size_t section_ = 0;
    std::array<int, kSectionCount> begin_{};
    std::array<int, kSectionCount> end_{};
};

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
    // section order. The note tracker keeps what notes, pedal and wheel played (the
    // SplitMessages forms); the MessageSink forms send the same at once.
    void NoteOn(SplitMessages& out, int note, int velocity) const noexcept;
    void PitchBend(SplitMessages& out, int b) const noexcept;
    void Sustain(SplitMessages& out, int value) const noexcept;
    void NoteOn(MessageSink& out, int note, int velocity) const noexcept;
    void PitchBend(MessageSink& out, int b) const noexcept;
    void Sustain(MessageSink& out, int value) const noexcept;
    void NoteOff(MessageSink& out, int note, int velocity) const noexcept;
    void ChannelPressure(MessageSink& out, int value) const noexcept;
    void Controller(MessageSink& out, int controller, int value) const noexcept;
};

void ApplyAllSections(MessageSink& out, const MasterKeyboard& keyboard, const Config& config) noexcept;

} // namespace velkor
