/*
 * Adjusts a few parts of the desktop style and passes everything else on to QProxyStyle. The
 * geometry overrides narrow the arrow of non-editable combo boxes and keep check box indicators
 * inside their boxes. The drawing overrides paint check boxes and the pressed button of a group
 * themselves, taking colours from the option's palette through the contrast helpers. A pressed
 * group button is drawn in two steps, its panel in drawPrimitive and its caption in drawControl,
 * and both use the same test so that fill and text colour change together.
 */
#include "DialogStyle.h"

#include "Contrast.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace velkor {
namespace {

constexpr int kArrowWidth = 14; // pixels
constexpr int kTextInset = 3;

// A button of an exclusive group that stays pressed: a section button.
bool IsPressedGroupButton(const QStyleOption* option, const QWidget* widget)
{
    // Without a widget the cast yields null and the answer is false. The option is dereferenced
    // unchecked, so callers test it for null first.
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button != nullptr && button->group() != nullptr && (option->state & QStyle::State_On);
}

// A check box's indicator inside the box: the style's indicator, cut down to a square that
// the box holds whole.
QRect WholeIndicator(const QRect& indicator, const QRect& box)
{
    // An indicator that already fits passes unchanged, so applying this twice does no harm:
    // subElementRect does it for layout and DrawCheckBox again for painting.
    if (box.contains(indicator))
        return indicator;
    const QRect r = indicator.intersected(box);
    const int side = std::min(r.width(), r.height());
    // The left edge is kept, but the height is centred afresh in the box. A 16 x 16 indicator at
    // (0, -1) in a 12 x 13 box is cut to 12 x 13, and becomes a 12 x 12 square at (0, 0).
    return { r.left(), box.top() + (box.height() - side) / 2, side, side };
}

void DrawCheckBox(const QStyleOption& option, QPainter& painter, const QWidget* widget)
{
    const QPalette& palette = option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    // Square, centred in the indicator's rectangle, whole inside the box.
    const QRect area = widget != nullptr ? WholeIndicator(option.rect, widget->rect()) : option.rect;
    const int side = std::min(area.width(), area.height());
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(area).center());
    const QColor window = palette.color(QPalette::Window);
    QColor frame = contrast::CheckFrame(palette);
    if (!enabled) // a disabled box needs no contrast; it only has to look disabled
        frame = contrast::Blend(window, frame, 0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(box, palette.color(QPalette::Base));
    painter.setPen(QPen(frame, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the frame stays within the
    // filled square.
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const QColor mark = enabled ? palette.color(QPalette::Text) : frame;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const qreal w = box.width();
    // The partly checked state gets a bar instead of a tick; for a 12-pixel box it is 6 wide and
    // about 2 high. An unchecked box gets neither.
    if (option.state & QStyle::State_NoChange) {
        painter.fillRect(QRectF(box.left() + w * 0.25, box.center().y() - w * 0.08, w * 0.5, w * 0.16), mark);
    } else if (option.state & QStyle::State_On) {
        QPainterPath tick;
        tick.moveTo(box.left() + w * 0.22, box.top() + w * 0.50);
        tick.lineTo(box.left() + w * 0.42, box.top() + w * 0.72);
        tick.lineTo(box.left() + w * 0.78, box.top() + w * 0.28);
        // The stroke grows with the box but never falls below 1.5 pixels: 12 / 7 gives about 1.7,
        // while a 10-pixel box would give 1.4 and is raised to 1.5.
        painter.setPen(QPen(mark, std::max<qreal>(1.5, w / 7), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPath(tick);
    }
    painter.restore();
}

void DrawPressedGroupButton(const QStyleOption& option, QPainter& painter)
{
    const QColor fill = contrast::CurrentFill(option.palette);
    const QColor edge = contrast::AtLeast(fill.darker(140), fill, 1.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.restore();
}

} // namespace

DialogStyle::DialogStyle() = default;

QRect DialogStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const
{
    if (control == CC_ComboBox && option != nullptr) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo != nullptr && !combo->editable) {
            const QRect r = option->rect;
            // QRect::right() is the last column inside, hence the + 1. visualRect mirrors the
            // result for right-to-left layouts.
            if (sub == SC_ComboBoxArrow)
                return visualRect(option->direction, r,
                    QRect(r.right() - kArrowWidth + 1, r.top(), kArrowWidth, r.height()));
            // A 65-pixel list (43 units at 6 pixels per 4) has 65 - 14 - 3 - 1 = 47 pixels for
            // text, columns 3 to 49; column 50 stays free and the arrow takes 51 to 64.
            if (sub == SC_ComboBoxEditField)
                return visualRect(option->direction, r,
                    QRect(r.left() + kTextInset, r.top() + 2, r.width() - kArrowWidth - kTextInset - 1,
                        r.height() - 4));
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QRect DialogStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    const QRect r = QProxyStyle::subElementRect(element, option, widget);
    return element == SE_CheckBoxIndicator && option != nullptr ? WholeIndicator(r, option->rect) : r;
}

void DialogStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (option != nullptr && painter != nullptr) {
        if (element == PE_IndicatorCheckBox) {
            // Returning here matters: the base style would paint its own indicator over this one.
            DrawCheckBox(*option, *painter, widget);
            return;
        }
        if (element == PE_PanelButtonCommand && IsPressedGroupButton(option, widget)) {
            DrawPressedGroupButton(*option, *painter);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void DialogStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_PushButtonLabel && option != nullptr && IsPressedGroupButton(option, widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The option is const, so the caption colour is changed in a copy; the base style
            // still lays out and draws the text.
            QStyleOptionButton pressed = *button;
            pressed.palette.setColor(QPalette::ButtonText, contrast::CurrentText(option->palette));
            QProxyStyle::drawControl(element, &pressed, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace velkor
