/*
 * Replaces two rectangles of non-editable combo boxes, the arrow and the text field, and leaves
 * all other geometry to the base style. Both are computed left to right and mirrored by visualRect
 * for right-to-left layouts.
 */
#include "DialogStyle.h"

#include <QStyleOptionComboBox>

namespace velkor {
namespace {

constexpr int kArrowWidth = 14; // pixels
constexpr int kTextInset = 3;

} // namespace

DialogStyle::DialogStyle() = default;

QRect DialogStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const
{
    if (control == CC_ComboBox && option != nullptr) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo != nullptr && !combo->editable) {
            const QRect r = option->rect;
            if (sub == SC_ComboBoxArrow)
                return visualRect(option->direction, r,
                    QRect(r.right() - kArrowWidth + 1, r.top(), kArrowWidth, r.height()));
            // In a list 100 pixels wide the text covers 3 to 84 and the arrow 86 to 99, leaving
            // one pixel between them.
            if (sub == SC_ComboBoxEditField)
                return visualRect(option->direction, r,
                    QRect(r.left() + kTextInset, r.top() + 2, r.width() - kArrowWidth - kTextInset - 1,
                        r.height() - 4));
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

} // namespace velkor
