/*
 * Picks a SoundFont, opens the synthesizer on the first audio route that works, and offers it as
 * one extra MIDI output behind another service's ports. OpenBuiltInSynth settles the font first,
 * then tries the JACK client where that is allowed, then DriverSynth. WithBuiltInSynth forwards
 * the other indexes to the inner service and remembers which side was opened last, so that
 * OutputOpenError reports from the right one.
 */
#include "BuiltInSynth.h"

#include "DriverSynth.h"
#include "Utf8Path.h"
#ifdef VELKOR_HAVE_JACK
#include "JackSynth.h"
#endif

#include <fluidsynth.h>

#include <cstdlib>
#include <system_error>

namespace velkor {
namespace {

void QuietLog(int, const char*, void*) { }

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
    // Added on every platform, after its own places. The first file found wins, so the order is
    // the preference.
    for (const char* p : { "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
             "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2",
             "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/local/share/soundfonts/default.sf2" })
        paths.emplace_back(p);
    return paths;
}

std::unique_ptr<BuiltInSynth> OpenBuiltInSynth(
    const BuiltInSynthOptions& options, std::string* why, JackMidiService* jack)
{
    // FluidSynth reports to stderr by default; a failed open is reported by our caller.
    fluid_set_log_function(FLUID_ERR, QuietLog, nullptr);
    fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);

    const auto fail = [&](std::string text) {
        if (why != nullptr)
            *why = std::move(text);
        return nullptr;
    };
    // A named SoundFont is the only candidate; the default places are not a fallback for it.
    const std::vector<std::filesystem::path> tried = options.soundFont.empty()
        ? DefaultSoundFonts()
        : std::vector<std::filesystem::path>{ options.soundFont };
    std::filesystem::path soundFont;
    for (const auto& p : tried) {
        std::error_code ec;
        // With ec, a path that cannot be examined counts as no file instead of throwing.
        if (std::filesystem::is_regular_file(p, ec)) {
            soundFont = p;
            break;
        }
    }
    if (soundFont.empty()) {
        std::string paths;
        for (const auto& p : tried)
            paths += (paths.empty() ? "" : ", ") + Utf8FromPath(p);
        return fail("No SoundFont found (tried " + paths + ").");
    }
    // The header only, at once; the sounds load in the background.
    if (fluid_is_soundfont(Utf8FromPath(soundFont).c_str()) == 0)
        return fail(Utf8FromPath(soundFont) + " is not a SoundFont.");

    std::string reason;
    std::string triedJack;
#ifdef VELKOR_HAVE_JACK
    // Rendering to a file needs FluidSynth's file driver, so an audioFile rules JACK out, as does
    // naming another driver.
    if (jack != nullptr && options.audioFile.empty()
        && (options.audioDriver.empty() || options.audioDriver == "jack")) {
        auto out = std::make_unique<JackSynth>();
        if (out->Open(*jack, soundFont, reason))
            return out;
        // No server: FluidSynth's own drivers play instead.
        triedJack = "JACK (" + reason + ")";
    }
#else
    (void)jack;
#endif
    auto out = std::make_unique<DriverSynth>();
    if (!out->Open(options, reason, triedJack))
        return fail(std::move(reason));
    // Loading starts only once an output is open, so a failed open costs no load.
    out->StartLoading(soundFont);
    return out;
}

WithBuiltInSynth::WithBuiltInSynth(MidiService& inner, BuiltInSynthOptions options, JackMidiService* jack)
    : inner_(inner)
    , options_(std::move(options))
    , jack_(jack)
{
}

// owned_ is declared before inner_ and so is initialized first, which lets inner_ refer to
// *owned_; the parameter has been moved from by then. inner must not be null.
WithBuiltInSynth::WithBuiltInSynth(
    std::unique_ptr<MidiService> inner, BuiltInSynthOptions options, JackMidiService* jack)
    : owned_(std::move(inner))
    , inner_(*owned_)
    , options_(std::move(options))
    , jack_(jack)
{
}

std::string WithBuiltInSynth::OutputName(int index) const
{
    // With two inner outputs the synthesizer is index 2; its index moves when the inner count
    // changes.
    return index == SynthIndex() ? std::string(kBuiltInSynthName) : inner_.OutputName(index);
}

std::unique_ptr<MidiOut> WithBuiltInSynth::OpenOutput(int index)
{
    // Set before opening, so that OutputOpenError asks the right side after a failure too.
    lastWasSynth_ = index == SynthIndex();
    if (!lastWasSynth_)
        return inner_.OpenOutput(index);
    synthError_.clear();
    return OpenBuiltInSynth(options_, &synthError_, jack_);
}

std::string WithBuiltInSynth::OutputOpenError() const
{
    return lastWasSynth_ ? synthError_ : inner_.OutputOpenError();
}

} // namespace velkor
