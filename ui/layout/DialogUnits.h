#pragma once

#include <QFont>
#include <QRect>

namespace velkor {

// Dialog base units of a font, measured as Windows measures them: the average width of
// "a".."z" "A".."Z" rounded to whole pixels, and the font's height. A dialog unit is a
// quarter of the horizontal and an eighth of the vertical base unit.
struct DialogBaseUnits {
    int x = 6; // pixels per 4 horizontal dialog units
    int y = 13; // pixels per 8 vertical dialog units
};

DialogBaseUnits MeasureBaseUnits(const QFont& font);

// Dialog units to pixels, rounded to the nearest pixel (halves away from zero).
int DialogX(int units, DialogBaseUnits base) noexcept;
int DialogY(int units, DialogBaseUnits base) noexcept;
QRect MapDialogRect(int x, int y, int width, int height, DialogBaseUnits base) noexcept;

// The dialogs' font for the application's device pixel ratio. Needs a running
// QGuiApplication.
QFont LoadDialogFont();
// At a ratio of 1, 8-point "MS Sans Serif" when the Wine fonts are installed (a bitmap font
// of 13-pixel cells), otherwise the desktop's own font. At any other ratio a scalable font
// (Wine's Tahoma, otherwise the desktop's family) fitted to the same 6 x 13 base units.
QFont LoadDialogFont(qreal devicePixelRatio);
// The dialogs' family for large text (names read from a distance), at a pixel size of its
// own. A bitmap family has its one size only, so at a ratio of 1 its scalable stand-in
// (Wine's Tahoma, otherwise the desktop's family) takes its place: the family the dialogs
// use at every other ratio.
QFont LoadDisplayFont(int pixelSize, bool bold);
// The family at the pixel size and stretch that give 6 x 13 base units, or as near as the
// family allows.
QFont FitToDialogUnits(const QString& family);

} // namespace velkor
