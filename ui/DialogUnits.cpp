/*
 * Converts dialog units to pixels: MeasureBaseUnits derives the base from a font, and the mapping
 * functions scale by it, a quarter of base.x across and an eighth of base.y down. The base must
 * come from the font the dialog really uses, or text and controls will not fit each other.
 */
#include "DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStringList>

namespace velkor {
namespace {

// MulDiv: a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) noexcept
{
    // The product is widened first so that it cannot overflow int.
    const long long p = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : -((-p + half) / c));
}

} // namespace

DialogBaseUnits MeasureBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width
        = metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    DialogBaseUnits base;
    // width / 26 is twice the average letter width, so adding 1 and halving rounds it: 338 gives
    // 13, then 7 for an average of 6.5.
    base.x = (width / 26 + 1) / 2;
    base.y = metrics.height();
    if (base.x < 1)
        base.x = 1;
    if (base.y < 1)
        base.y = 1;
    return base;
}

int DialogX(int units, DialogBaseUnits base) noexcept { return MulDiv(units, base.x, 4); }
int DialogY(int units, DialogBaseUnits base) noexcept { return MulDiv(units, base.y, 8); }

QRect MapDialogRect(int x, int y, int width, int height, DialogBaseUnits base) noexcept
{
    // Position and size are mapped each on its own, as a dialog template's controls are.
    return QRect(DialogX(x, base), DialogY(y, base), DialogX(width, base), DialogY(height, base));
}

QFont LoadDialogFont()
{
    static const QString family = QStringLiteral("MS Sans Serif");
    const QString file = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("wine/fonts/ms_sans_serif.ttf"));
    if (!file.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(file);
        // A file that loads may still hold another family, so the name is checked before it is
        // used.
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family)) {
            QFont font(family);
            font.setPointSize(8);
            return font;
        }
    }
    return QGuiApplication::font();
}

} // namespace velkor
