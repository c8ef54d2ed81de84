#include "Resources.h"

#include "KeyboardGeometry.h"

#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSvgRenderer>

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
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    // The renderer antialiases: at sizes that are no multiple of the 16-unit grid an edge
    // shades the pixel it crosses instead of falling on one side of it.
    QSvgRenderer svg(QStringLiteral(":/velkor/velkor.svg"));
    QPainter painter(&icon);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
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
