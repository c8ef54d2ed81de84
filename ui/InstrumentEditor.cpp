/*
 * Carries edits between the dialog's widgets and the editor model, and from there to the engine's
 * instrument. Typed text goes into the model at once but is committed later, when the field loses
 * the focus or the Set button is clicked; check boxes and lists commit on the change itself. In
 * the other direction WriteField copies model values into the widgets. The model is used with the
 * engine lock held throughout, so a new method here must take that lock before it calls
 * WriteField.
 */
#include "InstrumentEditor.h"

#include "ControlIds.h"
#include "DialogControls.h"

#include <EditorModel.h>
#include <Engine.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <mutex>

namespace velkor {
namespace {

// The size is passed along because a string_view need not end in a null character.
QString FromModel(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Every control of the editor that holds a field.
template <class F> void ForEachField(F&& f)
{
    f(editor::kFileName);
    f(editor::kName);
    for (const editor::LayerControls& row : editor::kLayers)
        for (int id : {row.active, row.program, row.velocity, row.transpose, row.bendDown, row.bendUp, row.delay,
                 row.bank})
            f(id);
}

} // namespace

InstrumentEditor::InstrumentEditor(const DialogControls& controls, Engine& engine, EditorModel& model)
    : controls_(controls), engine_(engine), model_(model)
{
    ForEachField([this](int id) {
        switch (editor::KindOf(id)) {
        case editor::FieldKind::Text:
            // A text field can also be a label, which takes no input and so gets no connection;
            // WriteField still fills it.
            if (auto* edit = controls_.Get<QLineEdit>(id)) {
                connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) { OnTextEdited(id, text); });
                edit->installEventFilter(this);
            }
            break;
        case editor::FieldKind::Check:
            // clicked comes from the user's action and not from setChecked, so showing a value
            // does not commit it again.
            connect(controls_.Get<QCheckBox>(id), &QCheckBox::clicked, this, [this, id](bool checked) {
                std::lock_guard lock(engine_.Mutex());
                model_.SetChecked(id, checked);
                // Goes to the model directly because the lock is already held; false leaves the
                // other fields as they are shown.
                model_.CommitAndApply(false);
            });
            break;
        case editor::FieldKind::List: {
            auto* list = controls_.Get<QComboBox>(id);
            // Filled before the connection is made: the first item added moves the index from -1
            // to 0, which would otherwise commit a selection nobody made.
            for (std::string_view item : editor::kBendItems)
                list->addItem(FromModel(item));
            connect(list, &QComboBox::currentIndexChanged, this, [this, id](int index) {
                std::lock_guard lock(engine_.Mutex());
                model_.SetSelection(id, index);
                model_.CommitAndApply(false);
            });
            break;
        }
        case editor::FieldKind::None:
            break;
        }
    });
    connect(controls_.Get<QPushButton>(ctl::kSet), &QPushButton::clicked, this, [this] { CommitAndApply(true); });
}

// Changes what the model is bound to and leaves the widgets alone; ShowInstrument brings them up
// to date.
void InstrumentEditor::Bind(Instrument* instrument)
{
    std::lock_guard lock(engine_.Mutex());
    model_.Bind(instrument);
}

void InstrumentEditor::ShowInstrument()
{
    std::lock_guard lock(engine_.Mutex());
    if (model_.Bound() == nullptr)
        return;
    model_.ShowInstrument();
    ForEachField([this](int id) { WriteField(id); });
}

void InstrumentEditor::CommitInstrument()
{
    std::lock_guard lock(engine_.Mutex());
    model_.CommitInstrument();
}

void InstrumentEditor::CommitAndApply(bool reshow)
{
    std::lock_guard lock(engine_.Mutex());
    model_.CommitAndApply(reshow);
    if (reshow && model_.Bound() != nullptr)
        ForEachField([this](int id) { WriteField(id); });
}

// The commit must come before Bind, while the model still points at the previous instrument; the
// other way round, the old section's fields would be written into the new one. section must be a
// valid index into keyboard.sections.
void InstrumentEditor::SelectSection(int section)
{
    std::lock_guard lock(engine_.Mutex());
    engine_.keyboard.currentSection = section;
    model_.CommitInstrument();
    model_.Bind(&engine_.keyboard.sections[section].instrument);
    model_.ShowInstrument();
    ForEachField([this](int id) { WriteField(id); });
}

void InstrumentEditor::UpdateBankFields()
{
    bool enabled = false;
    {
        std::lock_guard lock(engine_.Mutex());
        model_.UpdateBankFields();
        enabled = model_.BankFieldsEnabled();
    }
    // The lock is released by now. Disabling a line edit that has the focus sends it FocusOut, and
    // the event filter then calls CommitAndApply, which takes the lock itself.
    for (const editor::LayerControls& row : editor::kLayers) {
        QWidget* field = controls_.Widget(row.bank);
        field->setEnabled(enabled);
        field->update();
    }
}

void InstrumentEditor::RedrawField(int control)
{
    std::lock_guard lock(engine_.Mutex());
    WriteField(control);
}

void InstrumentEditor::RedrawAll()
{
    std::lock_guard lock(engine_.Mutex());
    ForEachField([this](int id) { WriteField(id); });
}

// The caller holds the engine lock. Controls without a widget are skipped.
void InstrumentEditor::WriteField(int control)
{
    QWidget* widget = controls_.Widget(control);
    if (widget == nullptr)
        return;
    // setCurrentIndex emits currentIndexChanged for changes made in code too. Unblocked, it would
    // run the list's handler, which takes the lock again and commits in the middle of a redraw.
    const QSignalBlocker block(widget);
    switch (editor::KindOf(control)) {
    case editor::FieldKind::Text:
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            const QString text = FromModel(model_.Text(control));
            // setText moves the cursor to the end and drops the selection, so an unchanged text is
            // left alone.
            if (edit->text() != text)
                edit->setText(text);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(FromModel(model_.Text(control)));
        }
        break;
    case editor::FieldKind::Check:
        static_cast<QCheckBox*>(widget)->setChecked(model_.Checked(control));
        break;
    case editor::FieldKind::List:
        static_cast<QComboBox*>(widget)->setCurrentIndex(model_.Selection(control));
        break;
    case editor::FieldKind::None:
        break;
    }
}

void InstrumentEditor::OnTextEdited(int control, const QString& text)
{
    // bytes owns the UTF-8 data that the string_view points into, so it must live until SetText
    // returns.
    const QByteArray bytes = text.toUtf8();
    std::lock_guard lock(engine_.Mutex());
    model_.SetText(control, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool InstrumentEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a field commits the editor, re-sends the section and shows every field in
    // its normal form. A context menu of the field does not count as leaving it.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        CommitAndApply(true);
    // The event is passed on, so the field still handles its own loss of focus.
    return QObject::eventFilter(watched, event);
}

} // namespace velkor
