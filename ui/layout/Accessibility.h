#pragma once

#include "DialogLayout.h"

#include <QString>

namespace velkor {

// What assistive technology calls a control of a dialog template: its caption or the label
// beside it, with the layer, section or group it belongs to ("Program, layer 3", "Volume,
// section 2", "Load, Instrument"), so that no two controls of a window share a name.
// Labels are left out (an empty name): theirs is the text they show, which changes.
QString AccessibleName(const DialogTemplate& dialog, const ControlSpec& control);

// Drop-down lists that carry an accessible name are named by it, not by the entry they show
// (which the toolkit reports as their name on some desktops); the entry stays their value.
// Group frames are groupings. Installed once for the application.
void InstallAccessibleInterfaces();

// A caption as it reads: without the mnemonic's "&", its lines joined, without a closing
// colon. "&Play to\nPC keyb" is "Play to PC keyb"; "Name:" is "Name".
QString PlainCaption(const QString& caption);

} // namespace velkor
