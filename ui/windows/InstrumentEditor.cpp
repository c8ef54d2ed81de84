/*
 * Carries values between the editor's widgets and the EditorModel. The model is touched only
 * inside engine_.Locked, while widgets are written after the lock is released: fields are copied
 * into FieldValue records under the lock and shown from those. Typed text is only stored in the
 * model until the field is left or Set is pressed, whereas check boxes and lists commit at once.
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

QString FromModel(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every control of the editor that holds a field.
template <class F> void ForEachField(F&& f)
{
    f(editor::kFileName);
    f(editor::kName);
    for (const editor::LayerControls& row : editor::kLayers)
        for (int id : { row.active, row.program, row.velocity, row.transpose, row.bendDown, row.bendUp,
                 row.delay, row.bank })
            f(id);
}

} // namespace

InstrumentEditor::InstrumentEditor(const DialogControls& controls, Engine& engine, EditorModel& model)
    : controls_(controls)
    , engine_(engine)
    , model_(model)
{
    ForEachField([this](int id) {
        switch (editor::KindOf(id)) {
        case editor::FieldKind::Text:
            // A text field may also be a plain label, which the user cannot edit; WriteField
            // handles that case, and nothing is connected for it here.
            if (auto* edit = controls_.Get<QLineEdit>(id)) {
                connect(edit, &QLineEdit::textEdited, this,
                    [this, id](const QString& text) { OnTextEdited(id, text); });
                edit->installEventFilter(this);
            }
            break;
        case editor::FieldKind::Check:
            // clicked comes from the user's action and not from setChecked, so showing a value
            // does not commit it again.
            connect(controls_.Get<QCheckBox>(id), &QCheckBox::clicked, this, [this, id](bool checked) {
                engine_.Locked([&](Engine::Guard& locked) {
                    model_.SetChecked(id, checked);
                    model_.CommitAndApply(locked, false);
                });
            });
            break;
        case editor::FieldKind::List: {
            auto* list = controls_.Get<QComboBox>(id);
            // The items go in before the signal is connected: adding the first one moves the
            // current index from -1 to 0, which would otherwise be committed as a choice.
            for (std::string_view item : editor::kBendItems)
                list->addItem(FromModel(item));
            // Unlike clicked and textEdited, this signal also fires when the program changes the
            // index, so WriteField has to block it.
            connect(list, &QComboBox::currentIndexChanged, this, [this, id](int index) {
                engine_.Locked([&](Engine::Guard& locked) {
                    model_.SetSelection(id, index);
                    model_.CommitAndApply(locked, false);
                });
            });
            break;
        }
        case editor::FieldKind::None:
            break;
        }
    });
    connect(
        controls_.Get<QPushButton>(ctl::kSet), &QPushButton::clicked, this, [this] { CommitAndApply(true); });
}

void InstrumentEditor::Bind(Instrument* instrument)
{
    engine_.Locked([&](Engine::Guard&) { model_.Bind(instrument); });
}

void InstrumentEditor::ShowInstrument()
{
    std::vector<FieldValue> values;
    // Showing and reading happen under one lock, so the values belong to a single state of the
    // model. With no instrument bound the widgets keep what they show.
    const bool bound = engine_.Locked([&](Engine::Guard& locked) {
        if (model_.Bound() == nullptr)
            return false;
        model_.ShowInstrument(locked);
        values = ReadAllFields();
        return true;
    });
    if (bound)
        WriteFields(values);
}

void InstrumentEditor::CommitInstrument()
{
    engine_.Locked([&](Engine::Guard& locked) { model_.CommitInstrument(locked); });
}

// Without reshow, or with nothing bound, the list stays empty and WriteFields changes no widget.
void InstrumentEditor::CommitAndApply(bool reshow)
{
    std::vector<FieldValue> values;
    engine_.Locked([&](Engine::Guard& locked) {
        model_.CommitAndApply(locked, reshow);
        if (reshow && model_.Bound() != nullptr)
            values = ReadAllFields();
    });
    WriteFields(values);
}

// The order matters: CommitInstrument runs while the previous instrument is still bound, so its
// pending edits land there. Binding first would put the old section's fields into the new
// section's instrument. The section is used directly as an index, so it must be a valid one.
void InstrumentEditor::SelectSection(int section)
{
    std::vector<FieldValue> values;
    engine_.Locked([&](Engine::Guard& locked) {
        locked.Keyboard().currentSection = section;
        model_.CommitInstrument(locked);
        model_.Bind(&locked.Keyboard().sections[section].instrument);
        model_.ShowInstrument(locked);
        values = ReadAllFields();
    });
    WriteFields(values);
}

void InstrumentEditor::UpdateBankFields()
{
    bool enabled = false;
    engine_.Locked([&](Engine::Guard& locked) {
        model_.UpdateBankFields(locked);
        enabled = model_.BankFieldsEnabled();
    });
    // The flag was copied out under the lock, and the same one applies to the bank field of every
    // layer.
    for (const editor::LayerControls& row : editor::kLayers) {
        QWidget* field = controls_.Widget(row.bank);
        field->setEnabled(enabled);
        field->update();
    }
}

void InstrumentEditor::RedrawField(int control)
{
    FieldValue value;
    engine_.Locked([&](Engine::Guard&) {
        // Comes before the read, in the same locked step, so that the value shown already includes
        // what this call writes.
        model_.WriteCapturedTexts();
        value = ReadField(control);
    });
    WriteField(value);
}

void InstrumentEditor::RedrawAll()
{
    std::vector<FieldValue> values;
    engine_.Locked([&](Engine::Guard&) {
        model_.WriteCapturedTexts();
        values = ReadAllFields();
    });
    WriteFields(values);
}

// Must be called with the engine lock held, since it reads the model. Only the member that fits
// the control's kind is filled; the others keep their defaults.
InstrumentEditor::FieldValue InstrumentEditor::ReadField(int control) const
{
    FieldValue value;
    value.control = control;
    switch (editor::KindOf(control)) {
    case editor::FieldKind::Text:
        value.text.assign(model_.Text(control)); // a copy; the QString is made unlocked
        break;
    case editor::FieldKind::Check:
        value.checked = model_.Checked(control);
        break;
    case editor::FieldKind::List:
        value.selection = model_.Selection(control);
        break;
    case editor::FieldKind::None:
        break;
    }
    return value;
}

std::vector<InstrumentEditor::FieldValue> InstrumentEditor::ReadAllFields() const
{
    std::vector<FieldValue> values;
    // Two fields for the instrument, the file name and the name, and eight for each layer row, as
    // ForEachField visits them.
    values.reserve(2 + 8 * editor::kLayers.size());
    ForEachField([&](int id) { values.push_back(ReadField(id)); });
    return values;
}

void InstrumentEditor::WriteFields(const std::vector<FieldValue>& values)
{
    for (const FieldValue& value : values)
        WriteField(value);
}

void InstrumentEditor::WriteField(const FieldValue& value)
{
    QWidget* widget = controls_.Widget(value.control);
    if (widget == nullptr)
        return;
    // Keeps a value that is merely shown from being taken for an edit. For a list, the handler
    // would otherwise lock the engine and commit again.
    const QSignalBlocker block(widget);
    switch (editor::KindOf(value.control)) {
    case editor::FieldKind::Text:
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // setText moves the cursor to the end and clears the selection and undo history, so it
            // is skipped when the text is already the same.
            if (const QString text = FromModel(value.text); edit->text() != text)
                edit->setText(text);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(FromModel(value.text));
        }
        break;
    case editor::FieldKind::Check:
        static_cast<QCheckBox*>(widget)->setChecked(value.checked);
        break;
    case editor::FieldKind::List:
        static_cast<QComboBox*>(widget)->setCurrentIndex(value.selection);
        break;
    case editor::FieldKind::None:
        break;
    }
}

void InstrumentEditor::OnTextEdited(int control, const QString& text)
{
    // The conversion is done before locking, and the array outlives the call that is given a view
    // of its bytes.
    const QByteArray bytes = text.toUtf8();
    engine_.Locked([&](Engine::Guard&) {
        model_.SetText(control, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
}

bool InstrumentEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a field commits the editor, re-sends the section and shows every field in
    // its normal form. A context menu of the field does not count as leaving it.
    if (event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        CommitAndApply(true);
    // The event is passed on, not consumed, so the field still does its own handling of the focus
    // change.
    return QObject::eventFilter(watched, event);
}

} // namespace velkor
