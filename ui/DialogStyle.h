#pragma once

#include <QProxyStyle>

namespace velkor {

// The desktop's own style with the narrow drop-down button of dialog lists, so that a list of
// 43 dialog units shows "PitchDw" in full.
class DialogStyle final : public QProxyStyle {
    Q_OBJECT
public:
    DialogStyle(); // over the application's style

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
        const QWidget* widget) const override;
};

} // namespace velkor
