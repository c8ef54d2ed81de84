/*
 * Builds the child widgets of a window from its dialog template, scaled from dialog units to
 * pixels by the base units passed in. Build walks the control table once, in order: CreateControl
 * picks the widget for the control's kind, then Build applies position, focus, state and
 * accessible name. Controls with an id of their own are recorded in widgets_, captioned static
 * labels in staticLabels_.
 */
#include "DialogControls.h"

#include "Accessibility.h"
#include "ControlIds.h"
#include "GroupFrame.h"
#include "PathLabel.h"
#include "TrackBar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace velkor {
namespace {

// The result is a child of parent, which owns it; position, focus policy and names are left to
// Build.
QWidget* CreateControl(QWidget& parent, const ControlSpec& control)
{
    const QString caption = QString::fromUtf8(control.caption);
    switch (control.kind) {
    case ControlKind::Group:
        // Has to precede any accessibility query for the frame; repeated calls do nothing, as the
        // factory is installed only once.
        InstallAccessibleInterfaces();
        return new GroupFrame(caption, &parent);
    case ControlKind::Label: {
        auto* label = new QLabel(caption, &parent);
        if (control.style & style::kPath)
            PathLabel::Attach(*label);
        // Without this QLabel would guess the format and could render a caption that looks like
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(
            Qt::AlignTop | ((control.style & style::kCentre) ? Qt::AlignHCenter : Qt::AlignLeft));
        label->setWordWrap(false);
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(caption, &parent);
        // The pattern also accepts an empty field and sets no upper limit, so whoever reads the
        // number must handle both.
        if (control.style & style::kDigits)
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(caption, &parent);
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, &parent);
        if (control.style & style::kDefault)
            button->setDefault(true);
        return button;
    }
    case ControlKind::RadioPush: {
        auto* button = new QPushButton(caption, &parent);
        button->setCheckable(true);
        return button;
    }
    case ControlKind::ComboBox:
        InstallAccessibleInterfaces();
        return new QComboBox(&parent);
    case ControlKind::HSlider:
    case ControlKind::VSlider: {
        return new TrackBar(control.kind == ControlKind::HSlider ? Qt::Horizontal : Qt::Vertical, &parent);
    }
    case ControlKind::Picture:
    case ControlKind::Icon: {
        auto* picture = new QLabel(&parent);
        // Clicks on the picture go to the widget beneath it.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        return picture;
    }
    }
    return nullptr;
}

} // namespace

QSize DialogControls::WindowSize(const DialogTemplate& dialog, DialogBaseUnits base)
{
    return { DialogX(dialog.width, base), DialogY(dialog.height, base) };
}

void DialogControls::Build(QWidget& parent, const DialogTemplate& dialog, DialogBaseUnits base)
{
    QList<QWidget*> frames;
    for (const ControlSpec& control : dialog.controls) {
        QWidget* widget = CreateControl(parent, control);
        QRect rect = MapDialogRect(control.x, control.y, control.width, control.height, base);
        if (control.kind == ControlKind::ComboBox) {
            // The template height is that of the opened list; the closed box is one line.
            rect.setHeight(widget->fontMetrics().height() + 8);
        }
        widget->setGeometry(rect);
        if (control.kind == ControlKind::Group)
            frames.append(widget);
        if (control.kind == ControlKind::RadioPush) {
            // A group runs until the next kGroupStart, whatever other kinds stand between: with
            // the flag on the first and fourth of five buttons, 1 to 3 exclude each other, and so
            // do 4 and 5.
            if (radioGroup_ == nullptr || (control.style & style::kGroupStart)) {
                radioGroup_ = new QButtonGroup(&parent);
                radioGroup_->setExclusive(true);
            }
            radioGroup_->addButton(static_cast<QAbstractButton*>(widget), control.id);
        }
        // Without the tab stop a control leaves the Tab chain but still takes focus by click.
        // Widgets that take no focus are skipped, or they would gain it here.
        if (widget->focusPolicy() != Qt::NoFocus && !(control.style & style::kTabStop))
            widget->setFocusPolicy(Qt::ClickFocus);
        if (control.style & style::kDisabled)
            widget->setEnabled(false);
        if (const QString name = AccessibleName(dialog, control); !name.isEmpty())
            widget->setAccessibleName(name);
        // Static controls share one id, so labels among them are keyed by caption, the first of
        // equal captions winning.
        if (control.id != ctl::kStatic) {
            widget->setObjectName(ObjectName(control.id));
            widgets_.insert(control.id, widget);
        } else if (control.kind == ControlKind::Label
            && !staticLabels_.contains(QString::fromUtf8(control.caption))) {
            staticLabels_.insert(QString::fromUtf8(control.caption), widget);
        }
    }
    // Frames go beneath their siblings, so they don't cover controls created before them.
    for (QWidget* frame : frames)
        frame->lower();
}

} // namespace velkor
