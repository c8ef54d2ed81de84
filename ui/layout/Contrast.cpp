#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace velkor::contrast {
namespace {

double Linear(double channel) noexcept
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double Luminance(const QColor& colour) noexcept
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double Ratio(const QColor& a, const QColor& b) noexcept
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Blend(const QColor& a, const QColor& b, double amount) noexcept
{
    amount = std::clamp(amount, 0.0, 1.0);
    const QColor x = a.toRgb(), y = b.toRgb();
    const auto mix = [amount](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * amount)); };
    return QColor(mix(x.red(), y.red()), mix(x.green(), y.green()), mix(x.blue(), y.blue()));
}

QColor AtLeast(const QColor& colour, const QColor& background, double ratio) noexcept
{
    if (Ratio(colour, background) >= ratio)
        return colour;
    // Away from the background: to black on a light one, to white on a dark one, unless the
    // other end is the only one that can reach the ratio.
    const QColor black(Qt::black), white(Qt::white);
    QColor end = Luminance(background) > 0.18 ? black : white;
    if (Ratio(end, background) < ratio
        && Ratio(end == black ? white : black, background) > Ratio(end, background))
        end = end == black ? white : black;
    // The smallest step of 1/64 that is far enough.
    for (int step = 1; step <= 64; ++step) {
        const QColor moved = Blend(colour, end, step / 64.0);
        if (Ratio(moved, background) >= ratio)
            return moved;
    }
    return end;
}

QColor Readable(const QColor& background, std::initializer_list<QColor> candidates, double ratio) noexcept
{
    QColor best;
    double bestRatio = 0;
    for (const QColor& candidate : candidates) {
        const double r = Ratio(candidate, background);
        if (r >= ratio)
            return candidate;
        if (r > bestRatio) {
            best = candidate;
            bestRatio = r;
        }
    }
    return best;
}

QColor CheckFrame(const QPalette& palette) noexcept
{
    const QColor frame = Blend(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.6);
    return AtLeast(frame, palette.color(QPalette::Window), kControl);
}

QColor CurrentFill(const QPalette& palette) noexcept
{
    // Apart from the window and from the other sections' buttons, which stand on the same
    // side of the highlight on every usual palette. Styles that shade their buttons draw the
    // face up to a third lighter than the button colour.
    const QColor window = palette.color(QPalette::Window);
    const QColor fill = AtLeast(palette.color(QPalette::Highlight), window, kControl);
    const QColor button = palette.color(QPalette::Button);
    QColor apart = AtLeast(fill, button, kControl);
    apart = AtLeast(apart, button.lighter(130), kControl);
    return Ratio(apart, window) >= kControl && Ratio(apart, button) >= kControl ? apart : fill;
}

QColor CurrentText(const QPalette& palette) noexcept
{
    return Readable(CurrentFill(palette), { palette.color(QPalette::HighlightedText), Qt::white, Qt::black });
}

} // namespace velkor::contrast
