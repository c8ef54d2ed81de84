#pragma once

#include <QProxyStyle>

namespace velkor {

// The desktop's own style with the narrow drop-down button of dialog lists, so that a list of
// 43 dialog units shows "PitchDw" in full. Check boxes and the pressed button of a group
// (the current section's) are drawn from the palette's roles, far enough apart that they
// stay visible on a light desktop and on a dark one.
class DialogStyle final : public QProxyStyle {
    Q_OBJECT
public:
    DialogStyle(); // over the application's style

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
        const QWidget* widget) const override;
    // A check box's indicator stays whole inside a box smaller than the style's indicator
    // (the caption-less boxes of 8 x 8 dialog units).
    QRect subElementRect(
        SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
};

} // namespace velkor
