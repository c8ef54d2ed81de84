#include "SystemMidi.h"

#include <SystemMidiService.h>

#ifdef VELKOR_HAVE_FLUIDSYNTH
#include <BuiltInSynth.h>
#include <ConfigFile.h>
#include <FileAccess.h>
#include <IniText.h>
#include <Utf8Path.h>
#endif

#include <filesystem>
#include <string>

namespace velkor {

#ifdef VELKOR_HAVE_FLUIDSYNTH
BuiltInSynthOptions SynthOptionsFromSettings()
{
    // Optional: [synth] soundFont=... and audioDriver=... in velkor.conf of the user's
    // settings folder (beside, never inside, the program's velkor.ini). Read as every other
    // file is: only a regular file, and only up to the bound, so a FIFO or a device under
    // that name never holds up the start.
    BuiltInSynthOptions options;
    const std::filesystem::path folder = UserSettingsFolder();
    if (folder.empty())
        return options;
    const FileContents contents = ReadRegularFile(folder / kSettingsFileName);
    if (contents.result != FileRead::Read)
        return options;
    options.soundFont = PathFromUtf8(IniValue(contents.bytes, "synth", "soundFont").value_or(std::string()));
    options.audioDriver = IniValue(contents.bytes, "synth", "audioDriver").value_or(std::string());
    return options;
}

std::unique_ptr<MidiService> CreateSystemMidiService()
{
    auto system = std::make_unique<SystemMidiService>();
    JackMidiService* jack = system->Jack();
    return std::make_unique<WithBuiltInSynth>(std::move(system), SynthOptionsFromSettings(), jack);
}
#else
std::unique_ptr<MidiService> CreateSystemMidiService() { return std::make_unique<SystemMidiService>(); }
#endif

} // namespace velkor
