#pragma once

#include <QIcon>
#include <QImage>

namespace velkor {

// The program's pictures, drawn by code so that no binary resource is needed.

// The keyboard picture: notes 36 to 96, 434 x 54 pixels in four colours (black, dark
// grey 132, light grey 165, white), kept in a 16-colour palette.
QImage KeyboardPicture();

// The program icon at 16 x 16 or 32 x 32 pixels, 16 colours: three range bars (red, green,
// blue) above a stretch of keyboard.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();

} // namespace velkor
