/*
 * Gives a new configuration its starting values; SetInitialValues can also be called later to put
 * them all back.
 */
#include "Config.h"

namespace velkor {

Config::Config() { SetInitialValues(); }

void Config::SetInitialValues() noexcept
{
    SetText(midiInName, kOnlyPcKeyboard);
    SetText(midiOutName, kUndefinedDevice);
    midiInSelection = 0;
    midiOutDevice = -1;
    bankSelect = 0;
    lastDigitOnly = 0;
    programFromOne = 0;
    localControl = 0;
    allControllersThrough = 1;
}

} // namespace velkor
