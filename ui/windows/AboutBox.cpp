/*
 * Builds a fixed-size dialog from its template, puts the program icon into it and lets OK close
 * it.
 */
#include "AboutBox.h"

#include "ControlIds.h"
#include "Resources.h"

#include <QLabel>
#include <QPushButton>

namespace velkor {

AboutBox::AboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // Set before measuring: the base units, and with them every size below, come from this font.
    if (owner != nullptr)
        setFont(owner->font());
    const DialogBaseUnits base = MeasureBaseUnits(font());
    const DialogTemplate& layout = AboutBoxTemplate();
    setWindowTitle(QString::fromUtf8(layout.caption));
    controls_.Build(*this, layout, base);
    setFixedSize(DialogControls::WindowSize(layout, base));
    auto* icon = controls_.Get<QLabel>(ctl::kAboutIcon);
    icon->setPixmap(ProgramIconPixmap(32, devicePixelRatioF()));
    // Exactly 32 by 32, whatever size the template's units gave the label.
    icon->resize(32, 32);
    connect(controls_.Get<QPushButton>(ctl::kOk), &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace velkor
