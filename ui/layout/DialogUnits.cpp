#include "DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QStandardPaths>
#include <QStringList>

namespace velkor {
namespace {

// MulDiv: a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) noexcept
{
    const long long p = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : -((-p + half) / c));
}

// 8-point MS Sans Serif: 13-pixel lines; the widths (pixels) of the alphabet and of the
// window's texts that leave the least room around them.
constexpr int kDialogFontHeight = 13;
struct ReferenceText {
    const char* text;
    int width;
};
constexpr ReferenceText kReferenceTexts[] = {
    { "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 323 },
    { "Controllers through", 88 },
    { "+offset", 32 },
};

const QString kAlphabet = QString::fromLatin1(kReferenceTexts[0].text);

int AlphabetWidth(const QFont& font) { return QFontMetrics(font).horizontalAdvance(kAlphabet); }

bool FitsAsTheBitmapFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    for (const ReferenceText& reference : kReferenceTexts)
        if (metrics.horizontalAdvance(QString::fromLatin1(reference.text)) > reference.width)
            return false;
    const DialogBaseUnits base = MeasureBaseUnits(font);
    return base.x == DialogBaseUnits{}.x && base.y == DialogBaseUnits{}.y;
}

// The family of a Wine font added to the application, or nothing without fonts-wine.
// Each file is added once per process.
QString AddWineFont(const char* file, const QString& family)
{
    static QHash<QString, bool> added;
    const QString path = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("wine/fonts/") + QLatin1String(file));
    if (path.isEmpty())
        return {};
    auto found = added.find(path);
    if (found == added.end()) {
        const int id = QFontDatabase::addApplicationFont(path);
        found = added.insert(path, id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family));
    }
    return found.value() ? family : QString();
}

} // namespace

DialogBaseUnits MeasureBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = AlphabetWidth(font);
    DialogBaseUnits base;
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

QFont LoadDialogFont() { return LoadDialogFont(qGuiApp->devicePixelRatio()); }

namespace {

// The scalable family of the dialogs when the bitmap one cannot be used.
QString ScalableDialogFamily()
{
    QString family = AddWineFont("tahoma.ttf", QStringLiteral("Tahoma"));
    return family.isEmpty() ? QGuiApplication::font().family() : family;
}

} // namespace

QFont LoadDisplayFont(int pixelSize, bool bold)
{
    QFont font = LoadDialogFont();
    if (!QFontDatabase::isSmoothlyScalable(font.family()))
        font = QFont(ScalableDialogFamily());
    font.setStyleStrategy(QFont::PreferOutline);
    font.setStretch(100);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont LoadDialogFont(qreal devicePixelRatio)
{
    // A bitmap font is only crisp at its own size: on a scaled screen it would stay at
    // 1x with its letters spread apart, so there a scalable font stands in.
    if (qFuzzyCompare(devicePixelRatio, 1.0)) {
        if (const QString family = AddWineFont("ms_sans_serif.ttf", QStringLiteral("MS Sans Serif"));
            !family.isEmpty()) {
            QFont font(family);
            font.setPointSize(8);
            return font;
        }
        return QGuiApplication::font();
    }
    return FitToDialogUnits(ScalableDialogFamily());
}

QFont FitToDialogUnits(const QString& family)
{
    // From the tallest pixel size whose line is 13 pixels down, the widest stretch at
    // which the bitmap font's longest texts take no more room than they do in it: every
    // text fits where it was laid out, and the base units stay 6 x 13.
    QFont font(family);
    font.setStyleStrategy(QFont::PreferOutline);
    for (int size = 16; size >= 8; --size) {
        font.setPixelSize(size);
        font.setStretch(100);
        if (QFontMetrics(font).height() > kDialogFontHeight)
            continue;
        for (int stretch = 100; stretch >= 75; --stretch) {
            font.setStretch(stretch);
            if (FitsAsTheBitmapFont(font))
                return font;
        }
    }
    // A family far from the bitmap font's shape: its own size for 13-pixel lines.
    font.setStretch(100);
    font.setPixelSize(11);
    return font;
}

} // namespace velkor
