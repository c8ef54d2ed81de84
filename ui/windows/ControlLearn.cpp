/*
 * Joins the window's bindable widgets to the MIDI bindings held in ControlBindings. An event
 * filter on the widgets opens the learn menu and extends the tooltip, and StartLearn puts a
 * control on wait in the bindings under the engine lock. OnControlsChanged starts a timer whose
 * Refresh compares the bindings with learning_, the window's own copy, to notice that a control
 * was learnt or refused. File access and message boxes run after the lock is released. Save writes
 * the bindings to the settings file, and ShowPending marks faders that have yet to catch up.
 */
#include "ControlLearn.h"

#include "ControlIds.h"
#include "ControlsDialog.h"
#include "DialogControls.h"
#include "UserDialogs.h"

#include <ControlSettings.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QToolTip>

#include <vector>

namespace velkor {
namespace {

int WidgetId(int control)
{
    // Reset belongs to no section, so it is answered before SectionOf is used as an index.
    if (control == kResetControl)
        return ctl::kReset;
    const ctl::SectionIds& ids = ctl::kSections[static_cast<std::size_t>(SectionOf(control))];
    switch (KindOf(control)) {
    case BindableKind::Volume:
        return ids.volume;
    case BindableKind::Reverb:
        return ids.reverb;
    case BindableKind::Chorus:
        return ids.chorus;
    case BindableKind::Transpose:
        return ids.transpose;
    case BindableKind::On:
        return ids.active;
    case BindableKind::Sustain:
        return ids.sustain;
    case BindableKind::PitchBend:
        return ids.pitchBend;
    case BindableKind::Controllers:
        return ids.controllersThrough;
    // Select takes this path.
    default:
        return ids.select;
    }
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

} // namespace

ControlLearn::ControlLearn(const DialogControls& controls, Engine& engine, ControlBindings& bindings,
    UserDialogs& dialogs, QWidget* window, Hooks hooks)
    : controls_(controls)
    , engine_(engine)
    , bindings_(bindings)
    , dialogs_(dialogs)
    , window_(window)
    , hooks_(std::move(hooks))
{
    // Single shot: OnControlsChanged arms the timer again for each batch of changes.
    refresh_.setSingleShot(true);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &ControlLearn::Refresh);
    for (int control = 0; control < kBindableCount; ++control) {
        QWidget* widget = WidgetOf(control);
        if (widget == nullptr)
            continue;
        widget->installEventFilter(this);
        // A mouse or key edit leaves the fader behind: its mark shows once the record holds
        // the new value (the panel's handler writes it after this signal).
        if (auto* slider = qobject_cast<QSlider*>(widget); slider != nullptr && IsContinuous(control))
            connect(slider, &QSlider::valueChanged, this, [this] { ShowPendingSoon(); });
    }
    // The frame is a child of the window, which owns it and whose coordinates ShowWaiting uses. It
    // lets the mouse through, so the control under it can still be clicked.
    waiting_ = new QFrame(window_);
    waiting_->setObjectName(QStringLiteral("midiLearnWaiting"));
    waiting_->setFrameShape(QFrame::Box);
    waiting_->setLineWidth(2);
    waiting_->setStyleSheet(QStringLiteral("QFrame { color: palette(highlight); }"));
    waiting_->setAttribute(Qt::WA_TransparentForMouseEvents);
    waiting_->hide();
}

ControlLearn::~ControlLearn()
{
    // The application-wide filter is installed only while a control waits, so learning_ tells
    // whether there is one to remove.
    if (learning_ != ControlBindings::kNone)
        qApp->removeEventFilter(this);
}

void ControlLearn::UseSettings(const std::filesystem::path& path)
{
    // With an empty path the bindings in memory stay as they are, and Save writes nothing from
    // then on.
    path_ = path;
    if (path.empty())
        return;
    // The set list's controllers are read first because the loader needs them to judge the lines.
    // The file itself is then read with no lock held.
    SetListControls held;
    {
        const Engine::Guard locked = engine_.Lock();
        held = hooks_.setListControls();
    }
    const ControlSettings settings = LoadControlSettings(path, held.nextController, held.previousController);
    {
        // Old bindings are dropped and the new ones set under a single lock, so no reader that
        // takes the lock meets a half-filled set.
        Engine::Guard locked = engine_.Lock();
        bindings_.ForgetAll(locked);
        for (const ControlLine& line : settings.bindings)
            bindings_.Bind(locked, line.control, line.source);
    }
    if (!settings.problems.empty()) {
        QStringList lines;
        for (const std::string& problem : settings.problems)
            lines << Text(problem);
        dialogs_.Show(
            window_, lines.join(QLatin1Char('\n')), QStringLiteral("ERROR"), UserDialogs::Icon::Error);
    }
}

QWidget* ControlLearn::WidgetOf(int control) const
{
    // ShowWaiting passes learning_ here even when nothing waits, and relies on the nullptr to hide
    // its frame.
    if (control < 0 || control >= kBindableCount)
        return nullptr;
    return controls_.Widget(WidgetId(control));
}

int ControlLearn::ControlOfWidget(const QObject* widget) const
{
    // While a control waits, the application-wide filter brings objects here that are no bindable
    // control, so finding nothing is an ordinary result.
    for (int control = 0; control < kBindableCount; ++control)
        if (widget != nullptr && WidgetOf(control) == widget)
            return control;
    return ControlBindings::kNone;
}

void ControlLearn::StartLearn(int control)
{
    // Asking again for the control that already waits turns the request into a cancel. Asking for
    // another one moves the wait there.
    const int next = control == learning_ ? ControlBindings::kNone : control;
    {
        Engine::Guard locked = engine_.Lock();
        bindings_.Learn(locked, next);
    }
    // The filter changes only when waiting begins or ends. Moving the wait from one control to
    // another leaves it installed.
    if (learning_ == ControlBindings::kNone && next != ControlBindings::kNone)
        qApp->installEventFilter(this); // Escape cancels, wherever the focus is
    else if (learning_ != ControlBindings::kNone && next == ControlBindings::kNone)
        qApp->removeEventFilter(this);
    learning_ = next;
    ShowWaiting();
}

void ControlLearn::CancelLearn()
{
    // Works through the toggle in StartLearn: passing the waiting control itself ends the wait.
    if (learning_ != ControlBindings::kNone)
        StartLearn(learning_);
}

void ControlLearn::Forget(int control)
{
    {
        Engine::Guard locked = engine_.Lock();
        bindings_.Forget(locked, control);
    }
    // Save and ShowPending take the engine lock themselves, so the block above has to end first.
    Save();
    ShowPending();
}

int ControlLearn::Learning() const { return learning_; }

QMenu* ControlLearn::MenuFor(int control, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* learn = menu->addAction(QString::fromLatin1(kLearnText));
    learn->setCheckable(true);
    // The tick shows that this control waits; choosing the ticked entry cancels, as StartLearn
    // toggles.
    learn->setChecked(learning_ == control);
    connect(learn, &QAction::triggered, this, [this, control] { StartLearn(control); });
    QAction* forget = menu->addAction(QString::fromLatin1(kForgetText));
    {
        const Engine::Guard locked = engine_.Lock();
        forget->setEnabled(bindings_.BindingOf(locked, control).has_value());
    }
    connect(forget, &QAction::triggered, this, [this, control] { Forget(control); });
    menu->addSeparator();
    connect(menu->addAction(QString::fromLatin1(kDialogText)), &QAction::triggered, this,
        &ControlLearn::OpenDialog);
    return menu;
}

QString ControlLearn::BindingTip(int control) const
{
    if (control == learning_)
        return QStringLiteral(
            "Waiting for a MIDI control: move a fader or knob, or press a button (Escape cancels)");
    std::optional<ControlSource> source;
    std::optional<int> pending;
    {
        // Both values are read under one lock, so the position belongs to the binding named beside
        // it.
        const Engine::Guard locked = engine_.Lock();
        source = bindings_.BindingOf(locked, control);
        pending = bindings_.PendingPosition(locked, control);
    }
    // An empty text tells eventFilter to leave the tooltip to the widget.
    if (!source)
        return {};
    QString tip = QStringLiteral("MIDI: %1").arg(Text(DescribeControlSource(*source)));
    if (pending)
        tip += QStringLiteral("\nThe fader stands at %1: move it through the value shown to take over")
                   .arg(*pending);
    return tip;
}

void ControlLearn::OnControlsChanged()
{
    // A running timer is not restarted, or a steady stream of changes would keep pushing the
    // refresh back. Changes at 0, 10 and 20 ms lead to one refresh at about 33 ms.
    if (!refresh_.isActive())
        refresh_.start();
}

void ControlLearn::Refresh()
{
    // RefreshNow can get here ahead of the timer; stopping it saves a second run.
    refresh_.stop();
    int learning = ControlBindings::kNone;
    int refused = ControlBindings::kNone;
    std::uint32_t changes = 0;
    {
        const Engine::Guard locked = engine_.Lock();
        learning = bindings_.Learning(locked);
        refused = bindings_.RefusedController(locked);
        changes = bindings_.Changes();
    }
    // The counter tells whether anything happened since the last refresh, so an unchanged one
    // costs no redraw.
    if (changes == seen_)
        return;
    seen_ = changes;
    hooks_.showSections();
    // The window still waits but the bindings no longer do, so a control was learnt. A cancel does
    // not come this way, because StartLearn has already cleared learning_.
    if (learning_ != ControlBindings::kNone && learning == ControlBindings::kNone) {
        qApp->removeEventFilter(this);
        learning_ = ControlBindings::kNone;
        Save(); // learnt
        ShowWaiting();
    } else if (learning != ControlBindings::kNone && refused != ControlBindings::kNone) {
        bool next = false;
        {
            Engine::Guard locked = engine_.Lock();
            bindings_.Learn(locked, learning); // the refusal is told once; the wait goes on
            // Read again under the same lock, so that a change counted by the Learn call above is
            // not taken for news at the next refresh.
            seen_ = bindings_.Changes();
            next = hooks_.setListControls().nextController == refused;
        }
        dialogs_.Show(window_,
            QStringLiteral("CC %1 is held by the set list (%2 song). Move another control.")
                .arg(refused)
                .arg(next ? QStringLiteral("next") : QStringLiteral("previous")),
            QStringLiteral("MIDI controls"), UserDialogs::Icon::Information);
    }
    ShowPending();
}

void ControlLearn::Save()
{
    if (path_.empty())
        return;
    // The lines are gathered under the lock and written after it, so a slow disk does not hold up
    // the engine. The whole list is written each time, and a failure leaves the bindings in memory
    // untouched.
    std::vector<ControlLine> lines;
    {
        const Engine::Guard locked = engine_.Lock();
        for (int control = 0; control < kBindableCount; ++control)
            if (const std::optional<ControlSource> source = bindings_.BindingOf(locked, control))
                lines.push_back({ control, *source });
    }
    if (!SaveControlSettings(path_, lines))
        dialogs_.Show(window_,
            QStringLiteral("The MIDI controls could not be written to %1.")
                .arg(QString::fromStdString(path_.string())),
            QStringLiteral("ERROR"), UserDialogs::Icon::Error);
}

void ControlLearn::ShowWaiting()
{
    QWidget* widget = WidgetOf(learning_);
    if (widget == nullptr) {
        waiting_->hide();
        return;
    }
    // The widget may sit inside nested parents, so its corner is mapped to the window. A 20 by 120
    // widget at (100, 50) gets a 26 by 126 frame at (97, 47).
    const QRect around(widget->mapTo(window_, QPoint(0, 0)), widget->size());
    waiting_->setGeometry(around.adjusted(-3, -3, 3, 3));
    waiting_->show();
    waiting_->raise();
}

void ControlLearn::ShowPendingSoon()
{
    // Queued, so the marks are worked out after the handlers now running have returned.
    QMetaObject::invokeMethod(this, &ControlLearn::ShowPending, Qt::QueuedConnection);
}

void ControlLearn::ShowPending()
{
    // A short line across a slider where its fader stands, while it has not caught up.
    for (int control = 0; control < kBindableCount; ++control) {
        if (!IsContinuous(control))
            continue;
        auto* slider = qobject_cast<QSlider*>(WidgetOf(control));
        std::optional<int> pending;
        {
            const Engine::Guard locked = engine_.Lock();
            pending = bindings_.PendingPosition(locked, control);
        }
        // The mark is a child of the slider's parent and may be deleted with it. The QPointer then
        // turns null and a new mark is made below.
        QPointer<QFrame>& mark = pending_[static_cast<std::size_t>(control)];
        if (slider == nullptr || !pending) {
            if (mark)
                mark->hide();
            continue;
        }
        const bool vertical = slider->orientation() == Qt::Vertical;
        if (!mark) {
            mark = new QFrame(slider->parentWidget());
            mark->setObjectName(QStringLiteral("midiFader%1").arg(control));
            mark->setFrameShape(vertical ? QFrame::HLine : QFrame::VLine);
            mark->setLineWidth(2);
            mark->setStyleSheet(QStringLiteral("QFrame { color: palette(highlight); }"));
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // The transposition slider runs opposite to the record: a fader standing at 5 is drawn
        // where the slider has -5.
        const int position = KindOf(control) == BindableKind::Transpose ? -*pending : *pending;
        // Vertical sliders have their minimum at the bottom unless inverted.
        const bool upsideDown = vertical ? !slider->invertedAppearance() : slider->invertedAppearance();
        const int margin = 4;
        // Four pixels at either end are left out of the travel. For an upright slider 108 high
        // with range 0 to 127, the span is 100: position 127 gives offset 4 and position 0 gives
        // 104.
        const int span = (vertical ? slider->height() : slider->width()) - 2 * margin;
        const int offset = margin
            + QStyle::sliderPositionFromValue(
                slider->minimum(), slider->maximum(), position, span, upsideDown);
        // The line is three pixels thick, centred on the offset, and sticks out two pixels on both
        // sides of the slider.
        if (vertical)
            mark->setGeometry(slider->x() - 2, slider->y() + offset - 1, slider->width() + 4, 3);
        else
            mark->setGeometry(slider->x() + offset - 1, slider->y() - 2, 3, slider->height() + 4);
        mark->show();
        mark->raise();
    }
}

void ControlLearn::OpenDialog()
{
    // Removals reach the bindings while the dialog is open; the file is written once, after it
    // ends.
    ControlsDialog dialog(engine_, bindings_, hooks_.setListControls, window_);
    dialogs_.Run(dialog);
    if (dialog.Removed())
        Save();
    ShowPending();
}

bool ControlLearn::eventFilter(QObject* watched, QEvent* event)
{
    // Tested before the widget lookup, because the application-wide filter sees this key for
    // whatever object has the focus.
    if (event->type() == QEvent::KeyPress && learning_ != ControlBindings::kNone
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelLearn();
        return true; // not the window's Escape, which would close it
    }
    // During a wait both filters cover a bindable widget. The application's runs first, and
    // returning true there keeps the menu or tooltip from being handled twice.
    const int control = ControlOfWidget(watched);
    if (control == ControlBindings::kNone)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ContextMenu) {
        auto* widget = static_cast<QWidget*>(watched);
        QMenu* menu = MenuFor(control, widget);
        // popup() returns while the menu is still open, so the menu has to delete itself once
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        const QString extra = BindingTip(control);
        if (extra.isEmpty())
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        const QString base = widget->toolTip();
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
            base.isEmpty() ? extra : base + QLatin1Char('\n') + extra, widget);
        // Stops the widget from showing its own tooltip over the combined one.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velkor
