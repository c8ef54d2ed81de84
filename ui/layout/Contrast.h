#pragma once

#include <QColor>
#include <QPalette>

namespace velkor {

// Colours that stay apart on any desktop palette, measured as WCAG measures them: the
// relative luminance of sRGB colours and the contrast ratio (L1 + 0.05) / (L2 + 0.05),
// 1 for equal colours up to 21 for black on white.
namespace contrast {

// 3:1, what a control's outline needs against what surrounds it; 4.5:1 for text.
inline constexpr double kControl = 3.0;
inline constexpr double kText = 4.5;

double Luminance(const QColor& colour) noexcept;
double Ratio(const QColor& a, const QColor& b) noexcept;

// a and b mixed: 0 gives a, 1 gives b.
QColor Blend(const QColor& a, const QColor& b, double amount) noexcept;

// colour itself when it stands at least ratio apart from background; otherwise colour
// moved towards black or white, whichever leads away from the background, just far enough
// (or all the way when even that is not enough).
QColor AtLeast(const QColor& colour, const QColor& background, double ratio) noexcept;

// Of the candidates, the first that stands ratio apart from background; otherwise the one
// that stands farthest.
QColor Readable(
    const QColor& background, std::initializer_list<QColor> candidates, double ratio = kText) noexcept;

// The roles a check box and the current section's button are drawn from.
// The box's frame: its text colour half into its fill, then far enough from the window.
QColor CheckFrame(const QPalette& palette) noexcept;
// The current section's button: the palette's highlight, kept 3:1 from the window and from
// the face of a button.
QColor CurrentFill(const QPalette& palette) noexcept;
QColor CurrentText(const QPalette& palette) noexcept;

} // namespace contrast
} // namespace velkor
