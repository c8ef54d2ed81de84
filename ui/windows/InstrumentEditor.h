#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace velkor {

class DialogControls;
class EditorModel;
class Engine;
struct Instrument;

// The widgets of the "Instrument" group over the editor's field model. Every edit goes
// into the model at once (so a capture from MIDI commits what the user has typed), and the
// widgets are rewritten from the model after a show or a capture. Writing a widget from
// code raises none of its edit events.
class InstrumentEditor final : public QObject {
    Q_OBJECT
public:
    InstrumentEditor(const DialogControls& controls, Engine& engine, EditorModel& model);

    // The instrument shown; the engine lock is taken here.
    void Bind(Instrument* instrument);
    void ShowInstrument();
    void CommitInstrument();
    void CommitAndApply(bool reshow);
    void UpdateBankFields();
    // The section buttons: section N becomes current, the editor is committed into the
    // instrument it showed until now, then bound to section N's instrument and shown. One
    // engine lock for all of it, so that no capture falls between.
    void SelectSection(int section);

    // Reads one field (a control number) or every field from the model again.
    void RedrawField(int control);
    void RedrawAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FieldValue {
        int control = 0;
        std::string text; // the model's text, turned into a QString without the lock
        bool checked = false;
        int selection = -1;
    };
    // Fields are read from the model under the engine lock and written into the widgets
    // after it is released.
    FieldValue ReadField(int control) const; // engine lock held
    std::vector<FieldValue> ReadAllFields() const; // engine lock held
    void WriteField(const FieldValue& value);
    void WriteFields(const std::vector<FieldValue>& values);
    void OnTextEdited(int control, const QString& text);

    const DialogControls& controls_;
    Engine& engine_;
    EditorModel& model_;
};

} // namespace velkor
