#include "SystemMidi.h"

#include <BuiltInSynth.h>
#include <SystemMidiService.h>

#include <QSettings>
#include <QStandardPaths>

namespace velkor {

QString UserSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velkor/velkor.conf");
}

BuiltInSynthOptions SynthOptionsFromSettings()
{
    // Optional: [synth] soundFont=... and audioDriver=...
    const QSettings settings(UserSettingsPath(), QSettings::IniFormat);
    BuiltInSynthOptions options;
    options.soundFont = settings.value(QStringLiteral("synth/soundFont")).toString().toStdString();
    options.audioDriver = settings.value(QStringLiteral("synth/audioDriver")).toString().toStdString();
    return options;
}

std::unique_ptr<MidiService> CreateSystemMidiService()
{
    return std::make_unique<WithBuiltInSynth>(
        std::make_unique<SystemMidiService>(), SynthOptionsFromSettings());
}

} // namespace velkor
