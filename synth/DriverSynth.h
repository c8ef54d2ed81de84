#pragma once

#include "FluidSynthCore.h"

#include <memory>
#include <string>

namespace velkor {

// The synthesizer heard through one of FluidSynth's own audio drivers (PulseAudio, which
// PipeWire also serves, or ALSA; the file driver for tests). Send calls FluidSynth at once,
// whose driver thread renders it with the next block.
class DriverSynth final : public BuiltInSynth {
public:
    ~DriverSynth() override { DriverSynth::Close(); }

    // Creates the synthesizer and opens the named driver, or else the first of the
    // platform's others that opens; false with every driver tried named in why, after
    // triedBefore (what failed before FluidSynth's drivers were tried, if anything).
    bool Open(const BuiltInSynthOptions& options, std::string& why, const std::string& triedBefore = {});
    void StartLoading(const std::filesystem::path& soundFont) { core_->StartLoading(soundFont); }

    SoundFont State() const noexcept override { return core_ ? core_->Loaded() : SoundFont::Failed; }
    bool WaitReady(std::chrono::milliseconds timeout) override { return core_ && core_->WaitReady(timeout); }
    std::string AudioOutput() const override { return driver_; }

    void Send(ShortMsg msg) noexcept override
    {
        if (core_)
            core_->Play(msg);
    }
    void Reset() noexcept override;
    void Close() noexcept override { core_.reset(); }

private:
    std::unique_ptr<FluidSynthCore> core_;
    std::string driver_; // the one that opened
};

} // namespace velkor
