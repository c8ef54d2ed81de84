#include "SystemMidi.h"

#include <BuiltInSynth.h>
#include <FileAccess.h>
#include <IniText.h>
#include <SystemMidiService.h>

#include <QStandardPaths>

#include <filesystem>
#include <string>

namespace velkor {

QString UserSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velkor/velkor.conf");
}

BuiltInSynthOptions SynthOptionsFromSettings()
{
    // Optional: [synth] soundFont=... and audioDriver=...
    const QString path = UserSettingsFile();
    // Read as every other file is: only a regular file, and only up to the bound, so a
    // FIFO or a device under that name never holds up the start.
    const FileContents contents = ReadRegularFile(std::filesystem::path(path.toStdU16String()));
    BuiltInSynthOptions options;
    if (contents.result != FileRead::Read)
        return options;
    options.soundFont = IniValue(contents.bytes, "synth", "soundFont").value_or(std::string());
    options.audioDriver = IniValue(contents.bytes, "synth", "audioDriver").value_or(std::string());
    return options;
}

std::unique_ptr<MidiService> CreateSystemMidiService()
{
    return std::make_unique<WithBuiltInSynth>(
        std::make_unique<SystemMidiService>(), SynthOptionsFromSettings());
}

} // namespace velkor
