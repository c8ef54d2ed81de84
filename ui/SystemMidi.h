#pragma once

#include <MidiPort.h>

#include <QString>

#include <memory>

namespace velkor {

struct BuiltInSynthOptions;

// The MIDI service of this platform (ALSA sequencer and JACK on Linux) with the built-in
// synthesizer as the last MIDI OUT device. An API that is not there lists no ports; the
// program runs on with the rest.
std::unique_ptr<MidiService> CreateSystemMidiService();

// The user's optional settings file: velkor/velkor.conf in the user's configuration folder
// (beside, never inside, the program's velkor.ini). Needs no QCoreApplication.
QString UserSettingsFile();

// The SoundFont and audio driver a user may name in the program's settings file.
BuiltInSynthOptions SynthOptionsFromSettings();

} // namespace velkor
