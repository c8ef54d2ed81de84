#include "SystemMidi.h"

#include <SystemMidiService.h>

#ifdef VELKOR_HAVE_FLUIDSYNTH
#include <BuiltInSynth.h>
#include <ConfigFile.h>
#include <Utf8Path.h>

#include <QSettings>
#endif

namespace velkor {

#ifdef VELKOR_HAVE_FLUIDSYNTH
BuiltInSynthOptions SynthOptionsFromSettings()
{
    // Optional: [synth] soundFont=... and audioDriver=... in velkor.conf of the user's
    // settings folder (beside, never inside, the program's velkor.ini).
    BuiltInSynthOptions options;
    const std::filesystem::path folder = UserSettingsFolder();
    if (folder.empty())
        return options;
    const QString path = QString::fromStdString(Utf8FromPath(folder / kSettingsFileName));
    const QSettings settings(path, QSettings::IniFormat);
    options.soundFont
        = PathFromUtf8(settings.value(QStringLiteral("synth/soundFont")).toString().toStdString());
    options.audioDriver = settings.value(QStringLiteral("synth/audioDriver")).toString().toStdString();
    return options;
}

std::unique_ptr<MidiService> CreateSystemMidiService()
{
    return std::make_unique<WithBuiltInSynth>(
        std::make_unique<SystemMidiService>(), SynthOptionsFromSettings());
}
#else
std::unique_ptr<MidiService> CreateSystemMidiService() { return std::make_unique<SystemMidiService>(); }
#endif

} // namespace velkor
