#include "BuiltInSynth.h"

#include "Utf8Path.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <system_error>

namespace velkor {
namespace {

void QuietLog(int, const char*, void*) { }

class FluidOut final : public MidiOut {
public:
    ~FluidOut() override { FluidOut::Close(); }

    bool Open(const BuiltInSynthOptions& options, const std::filesystem::path& soundFont)
    {
        settings_ = new_fluid_settings();
        if (settings_ == nullptr)
            return false;
        if (!options.audioFile.empty()) {
            fluid_settings_setstr(settings_, "audio.file.name", Utf8FromPath(options.audioFile).c_str());
            fluid_settings_setstr(settings_, "audio.file.type", "wav");
        }
        synth_ = new_fluid_synth(settings_);
        if (synth_ == nullptr
            || fluid_synth_sfload(synth_, Utf8FromPath(soundFont).c_str(), 1) == FLUID_FAILED)
            return false;
        // The platform's default first, then whichever of the others runs.
        std::vector<std::string> drivers;
        if (!options.audioDriver.empty()) {
            drivers.push_back(options.audioDriver);
        } else {
            drivers.emplace_back();
            for (const char* d :
                { "pipewire", "pulseaudio", "alsa", "jack", "coreaudio", "wasapi", "dsound" })
                drivers.emplace_back(d);
        }
        for (const std::string& d : drivers) {
            if (!d.empty() && fluid_settings_setstr(settings_, "audio.driver", d.c_str()) != FLUID_OK)
                continue;
            driver_ = new_fluid_audio_driver(settings_, synth_);
            if (driver_ != nullptr)
                return true;
        }
        return false;
    }

    void Send(ShortMsg msg) noexcept override
    {
        if (synth_ == nullptr)
            return;
        const int status = MsgStatus(msg);
        const int ch = status & 0x0F;
        const int d1 = MsgData1(msg) & 0x7F;
        const int d2 = MsgData2(msg) & 0x7F;
        switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, ch, d1);
            break;
        case 0x90:
            if (d2 == 0)
                fluid_synth_noteoff(synth_, ch, d1);
            else
                fluid_synth_noteon(synth_, ch, d1, d2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, ch, d1, d2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, ch, d1, d2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, ch, d1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, ch, d1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, ch, d1 | (d2 << 7));
            break;
        default:
            if (status == 0xFF)
                fluid_synth_system_reset(synth_);
            break; // clock, active sensing and the rest mean nothing to a synthesizer
        }
    }

    void Reset() noexcept override
    {
        if (synth_ == nullptr)
            return;
        for (int ch = 0; ch < 16; ++ch) {
            fluid_synth_cc(synth_, ch, 64, 0);
            fluid_synth_cc(synth_, ch, 123, 0);
            fluid_synth_cc(synth_, ch, 121, 0);
        }
    }

    void Close() noexcept override
    {
        // Audio stops first, so nothing renders from a synthesizer being freed.
        if (driver_ != nullptr)
            delete_fluid_audio_driver(driver_);
        if (synth_ != nullptr)
            delete_fluid_synth(synth_);
        if (settings_ != nullptr)
            delete_fluid_settings(settings_);
        driver_ = nullptr;
        synth_ = nullptr;
        settings_ = nullptr;
    }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
};

} // namespace

std::vector<std::filesystem::path> DefaultSoundFonts()
{
    std::vector<std::filesystem::path> paths;
#if defined(_WIN32)
    if (const wchar_t* app = _wgetenv(L"ProgramData"))
        paths.emplace_back(std::filesystem::path(app) / "soundfonts" / "default.sf2");
#elif defined(__APPLE__)
    if (const char* home = std::getenv("HOME"))
        paths.emplace_back(PathFromUtf8(home) / "Library/Audio/Sounds/Banks/default.sf2");
    paths.emplace_back("/Library/Audio/Sounds/Banks/default.sf2");
#endif
    for (const char* p : { "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
             "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2",
             "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/local/share/soundfonts/default.sf2" })
        paths.emplace_back(p);
    return paths;
}

std::unique_ptr<MidiOut> OpenBuiltInSynth(const BuiltInSynthOptions& options)
{
    // FluidSynth reports to stderr by default; a failed open is reported by our caller.
    fluid_set_log_function(FLUID_ERR, QuietLog, nullptr);
    fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);

    std::filesystem::path soundFont = options.soundFont;
    if (soundFont.empty()) {
        for (const auto& p : DefaultSoundFonts()) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec)) {
                soundFont = p;
                break;
            }
        }
    }
    std::error_code ec;
    if (soundFont.empty() || !std::filesystem::is_regular_file(soundFont, ec))
        return nullptr;
    auto out = std::make_unique<FluidOut>();
    if (!out->Open(options, soundFont))
        return nullptr;
    return out;
}

WithBuiltInSynth::WithBuiltInSynth(MidiService& inner, BuiltInSynthOptions options)
    : inner_(inner)
    , options_(std::move(options))
{
}

WithBuiltInSynth::WithBuiltInSynth(std::unique_ptr<MidiService> inner, BuiltInSynthOptions options)
    : owned_(std::move(inner))
    , inner_(*owned_)
    , options_(std::move(options))
{
}

std::string WithBuiltInSynth::OutputName(int index) const
{
    return index == SynthIndex() ? std::string(kBuiltInSynthName) : inner_.OutputName(index);
}

std::unique_ptr<MidiOut> WithBuiltInSynth::OpenOutput(int index)
{
    return index == SynthIndex() ? OpenBuiltInSynth(options_) : inner_.OpenOutput(index);
}

} // namespace velkor
