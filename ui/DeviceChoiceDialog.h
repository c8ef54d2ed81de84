#pragma once

#include <Records.h>

#include <QDialog>

class QComboBox;

namespace velkor {

class MidiService;

// A small dialog that chooses the MIDI IN and MIDI OUT devices; it stands in for the full
// configuration dialog with its options.
class DeviceChoiceDialog final : public QDialog {
    Q_OBJECT
public:
    DeviceChoiceDialog(QWidget* owner, const MidiService& midi, const Config& config);

    // The configuration with the chosen devices: names and indices; "Only PC keyboard"
    // is input selection 0, no output is -1 with the name "*UNDEFINED*".
    Config Chosen() const;

    QComboBox* Inputs() const noexcept { return inputs_; }
    QComboBox* Outputs() const noexcept { return outputs_; }

private:
    Config config_;
    QComboBox* inputs_;
    QComboBox* outputs_;
};

} // namespace velkor
