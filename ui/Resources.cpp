#include "Resources.h"

#include "KeyboardGeometry.h"

#include <QPixmap>

#include <algorithm>
#include <utility>

namespace velkor {
namespace {

// Palette indices of the keyboard picture.
enum : uchar { kBlack = 0, kDark = 1, kLight = 2, kWhite = 3 };

// A picture designed in whole pixels, drawn at a scale (the device pixel ratio). At
// scale 1 every design pixel is one image pixel. At any other scale a design rectangle
// covers the device pixels between its scaled edges, except that a line one pixel thick
// becomes at least round(scale) pixels thick wherever it falls, so that the keys' edges look
// alike instead of some 1 and some 2 pixels wide.
class Canvas {
public:
    Canvas(QImage& image, qreal scale)
        : image_(image)
        , scale_(scale)
        , line_(std::max(1, qRound(scale)))
    {
    }

    // Inclusive design rectangle; value is a palette index or an RGB colour, as the
    // image's format takes it.
    void Fill(int left, int top, int right, int bottom, uint value)
    {
        const auto [x0, x1] = Span(left, right);
        const auto [y0, y1] = Span(top, bottom);
        for (int y = std::max(0, y0); y < std::min(y1, image_.height()); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, image_.width()); ++x)
                image_.setPixel(x, y, value);
    }

private:
    std::pair<int, int> Span(int first, int last) const
    {
        const int begin = qRound(first * scale_);
        const int end = qRound((last + 1) * scale_);
        return { begin, first == last ? std::max(begin + line_, end) : end };
    }

    QImage& image_;
    qreal scale_;
    int line_; // device pixels of a one-pixel line
};

int Scaled(int pixels, qreal scale) { return qRound(pixels * scale); }

void Column(Canvas& image, int x, int top, int bottom, uchar colour)
{
    image.Fill(x, top, x, bottom, colour);
}

void Row(Canvas& image, int y, int left, int right, uchar colour) { image.Fill(left, y, right, y, colour); }

// One black key, 8 pixels wide from x0, down to row 32: a dark-grey bevel on both sides and
// a lighter front edge in rows 29 to 31.
void BlackKey(Canvas& image, int x0)
{
    image.Fill(x0, 3, x0 + 7, 28, kBlack);
    Column(image, x0 + 1, 3, 28, kDark);
    Column(image, x0 + 6, 3, 28, kDark);
    Row(image, 29, x0, x0 + 7, kBlack);
    Row(image, 29, x0 + 1, x0 + 6, kDark);
    Row(image, 30, x0, x0 + 7, kBlack);
    Row(image, 30, x0 + 1, x0 + 6, kLight);
    Row(image, 31, x0, x0 + 7, kBlack);
    Row(image, 31, x0 + 1, x0 + 6, kDark);
    Row(image, 31, x0 + 2, x0 + 5, kLight);
    Row(image, 32, x0, x0 + 7, kBlack);
}

// The VGA colours of a 16-colour icon.
constexpr QRgb kVga[16]
    = { 0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
          0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff };
enum : int { vBlack = 0, vGrey = 8, vSilver = 7, vRed = 9, vGreen = 10, vBlue = 12, vWhite = 15 };

void Fill(Canvas& image, int left, int top, int right, int bottom, int colour)
{
    image.Fill(left, top, right, bottom, kVga[colour]);
}

// A bar with a black outline, as the range strip draws it.
void Bar(Canvas& image, int left, int top, int right, int bottom, int colour)
{
    Fill(image, left, top, right, bottom, vBlack);
    Fill(image, left + 1, top + 1, right - 1, bottom - 1, colour);
}

} // namespace

QImage KeyboardPicture(qreal scale)
{
    using namespace keys;
    QImage picture(Scaled(kPictureWidth, scale), Scaled(kPictureHeight, scale), QImage::Format_Indexed8);
    Canvas image(picture, scale);
    QList<QRgb> colours(16, qRgb(0, 0, 0));
    colours[kDark] = qRgb(132, 132, 132);
    colours[kLight] = qRgb(165, 165, 165);
    colours[kWhite] = qRgb(255, 255, 255);
    picture.setColorTable(colours);
    picture.fill(kWhite);

    const int last = kPictureHeight - 1;
    Row(image, 0, 0, kPictureWidth - 1, kDark);
    Row(image, 1, 0, kPictureWidth - 1, kBlack);
    Row(image, 2, 0, kPictureWidth - 1, kBlack);
    Row(image, last, 0, kPictureWidth - 1, kBlack);
    // White keys: a black separator every 12 pixels with a light column right of it.
    for (int k = 0; k <= 36; ++k) {
        Column(image, k * kWhiteWidth, 1, last, kBlack);
        Column(image, k * kWhiteWidth + 1, 3, last - 1, kLight);
    }
    Column(image, kPictureWidth - 1, 0, last, kLight);
    for (int octave = 0; octave < 5; ++octave)
        for (int p = 0; p < 12; ++p)
            if (!kWhiteKey[p])
                BlackKey(image, octave * kOctaveWidth + kKeyOffsets[p]);
    // The open ends of a range: a triangle pointing left on the lowest key and one
    // pointing right on the highest.
    for (int i = 0; i < 3; ++i) {
        Column(image, 2 + i, 6 - i, 6 + i, kDark);
        Column(image, 430 - i, 6 - i, 6 + i, kDark);
    }
    picture.setDevicePixelRatio(scale);
    return picture;
}

QImage ProgramIconImage(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // Two designs, of 16 and 32 pixels; other sizes draw the one that scales by a whole
    // number if there is one, the 32-pixel one otherwise (the 16-pixel one below 24).
    const bool large = size % 32 == 0 || (size % 16 != 0 && size >= 24);
    Canvas image(icon, size / (large ? 32.0 : 16.0));
    if (large) {
        Bar(image, 2, 1, 20, 6, vRed);
        Bar(image, 9, 8, 29, 13, vGreen);
        Bar(image, 5, 15, 25, 20, vBlue);
        // Five white keys of 6 pixels and three black keys.
        Fill(image, 0, 22, 30, 31, vBlack);
        for (int k = 0; k < 5; ++k)
            Fill(image, 1 + 6 * k, 23, 5 + 6 * k, 30, vWhite);
        for (int x : { 4, 10, 22 }) {
            Fill(image, x, 22, x + 3, 27, vBlack);
            Fill(image, x + 1, 26, x + 2, 26, vGrey);
        }
    } else {
        Fill(image, 1, 0, 10, 2, vRed);
        Fill(image, 5, 3, 14, 5, vGreen);
        Fill(image, 3, 6, 12, 8, vBlue);
        Fill(image, 0, 10, 15, 15, vBlack);
        for (int k = 0; k < 5; ++k)
            Fill(image, 1 + 3 * k, 11, 2 + 3 * k, 14, vWhite);
        for (int x : { 2, 5, 11 })
            Fill(image, x, 10, x + 1, 12, vBlack);
    }
    return icon;
}

QPixmap ProgramIconPixmap(int size, qreal scale)
{
    QPixmap pixmap = QPixmap::fromImage(ProgramIconImage(Scaled(size, scale)));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : kIconSizes)
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}

} // namespace velkor
