#include "SystemMidi.h"

#include <BuiltInSynth.h>
#include <SystemMidiService.h>

#include <QSettings>

namespace velkor {

BuiltInSynthOptions SynthOptionsFromSettings()
{
    // Optional: [synth] soundFont=... and audioDriver=... in the user's velkor.conf.
    const QSettings settings(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velkor"), QStringLiteral("velkor"));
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
