/*
 * Plays the synthesizer through one of FluidSynth's audio drivers. Open creates the core, then
 * tries the drivers in order until one starts and hands that one to the core. StartLoading may be
 * called only after Open succeeded, since it uses core_ without a test. A failed Open or a Close
 * drops the core, after which Send does nothing and State gives Failed.
 */
#include "DriverSynth.h"

#include "ChannelSilence.h"

#include <fluidsynth.h>

#include <algorithm>
#include <vector>

namespace velkor {
namespace {

// The drivers tried after the named one, in this order. Where a JACK server runs the
// program's own client plays instead (JackSynth), so FluidSynth's JACK driver is left out.
#if defined(_WIN32)
constexpr const char* kPlatformDrivers[] = { "wasapi", "dsound", "waveout" };
#elif defined(__APPLE__)
constexpr const char* kPlatformDrivers[] = { "coreaudio" };
#else
constexpr const char* kPlatformDrivers[] = { "pulseaudio", "alsa" };
#endif

std::vector<std::string> AvailableDrivers(fluid_settings_t* settings)
{
    std::vector<std::string> names;
    // FluidSynth calls the lambda once per option and passes &names back as data.
    fluid_settings_foreach_option(
        settings, "audio.driver", &names, [](void* data, const char*, const char* option) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(option);
        });
    return names;
}

} // namespace

bool DriverSynth::Open(const BuiltInSynthOptions& options, std::string& why, const std::string& triedBefore)
{
    core_ = std::make_unique<FluidSynthCore>();
    if (!core_->Create(0, options.audioFile, why)) {
        core_.reset();
        return false;
    }
    fluid_settings_t* settings = core_->Settings();
    const std::vector<std::string> available = AvailableDrivers(settings);
    std::vector<std::string> drivers;
    if (!options.audioDriver.empty())
        drivers.push_back(options.audioDriver);
    // The named driver goes first and is not tried twice: where the list is pulseaudio, alsa,
    // naming alsa gives alsa, pulseaudio.
    for (const char* d : kPlatformDrivers)
        if (d != options.audioDriver)
            drivers.emplace_back(d);
    std::string tried = triedBefore;
    for (const std::string& d : drivers) {
        if (!tried.empty())
            tried += ", ";
        tried += d;
        if (std::find(available.begin(), available.end(), d) == available.end()) {
            tried += " (not in this FluidSynth)";
            continue;
        }
        // The new driver's kind is read from this setting, so it is set again for each attempt.
        fluid_settings_setstr(settings, "audio.driver", d.c_str());
        if (fluid_audio_driver_t* driver = new_fluid_audio_driver(settings, core_->Synth())) {
            // From here the core owns the driver and deletes it before the synthesizer.
            core_->SetDriver(driver);
            driver_ = d;
            return true;
        }
    }
    why = "No audio output could be opened (tried " + tried + ").";
    core_.reset();
    return false;
}

void DriverSynth::Reset() noexcept
{
    SilenceAllChannels([this](ShortMsg msg) noexcept { Send(msg); });
}

} // namespace velkor
