#include "SystemMidi.h"

#include <BuiltInSynth.h>
#include <SystemMidiService.h>

#include <QSettings>
#include <QStandardPaths>

namespace velkor {

BuiltInSynthOptions SynthOptionsFromSettings()
{
    // Optional: [synth] soundFont=... and audioDriver=... in velkor/velkor.conf of the
    // user's configuration folder (beside, never inside, the program's velkor.ini).
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velkor/velkor.conf");
    const QSettings settings(path, QSettings::IniFormat);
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
