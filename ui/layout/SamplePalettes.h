#pragma once

#include <QPalette>
#include <QString>

namespace velkor {

// Desktop palettes to look at the windows under and to test them with: a light one (the
// toolkit's own, as most desktops give it) and a dark one (as dark desktop themes give it:
// a mid-grey window, darker fields, light text, a blue highlight).
QPalette LightSamplePalette();
QPalette DarkSamplePalette();
// "light" or "dark"; any other name gives the application's palette as it is.
QPalette SamplePalette(const QString& name);

} // namespace velkor
