#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace velkor {

// The program's pictures: the keyboard picture drawn by code, the icon rendered from the
// scalable icon velkor.svg built into the program (the same file is installed for the desktop).

// The keyboard picture: notes 36 to 96, 434 x 54 pixels in four colours (black, dark
// grey 132, light grey 165, white), kept in a 16-colour palette. At another scale (a
// screen's device pixel ratio) it is drawn with that many pixels per pixel and carries the
// ratio, so that it shows at the same size, crisp.
QImage KeyboardPicture(qreal scale = 1);

// The program icon at size x size pixels: three range bars (red, green, blue) above a
// stretch of keyboard, in 16 colours.
QImage ProgramIconImage(int size);
// The icon of size x size device-independent pixels for a screen of that pixel ratio.
QPixmap ProgramIconPixmap(int size, qreal scale);
// Every installed size.
QIcon ProgramIcon();

inline constexpr int kIconSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256 };

} // namespace velkor
