/*
 * Builds a form with one list of inputs and one of outputs, preselects the devices of the given
 * configuration, and turns the selected rows back into a configuration. List rows double as the
 * stored indices, so filling, preselecting and Chosen must agree on the order.
 */
#include "DeviceChoiceDialog.h"

#include "DialogUnits.h"

#include <MidiPort.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace velkor {

DeviceChoiceDialog::DeviceChoiceDialog(QWidget* owner, const MidiService& midi, const Config& config)
    : QDialog(owner), config_(config)
{
    setWindowTitle(tr("Configuration"));
    if (owner != nullptr)
        setFont(owner->font());
    inputs_ = new QComboBox(this);
    inputs_->setObjectName(QStringLiteral("inputs"));
    outputs_ = new QComboBox(this);
    outputs_->setObjectName(QStringLiteral("outputs"));

    // This entry must come first: it makes input i of the service row i + 1, which is how
    // midiInSelection counts.
    inputs_->addItem(QString::fromUtf8(kOnlyPcKeyboard.data(), kOnlyPcKeyboard.size()));
    for (int i = 0; i < midi.InputCount(); ++i)
        inputs_->addItem(QString::fromStdString(midi.InputName(i)));
    for (int i = 0; i < midi.OutputCount(); ++i)
        outputs_->addItem(QString::fromStdString(midi.OutputName(i)));
    // With two inputs the list has rows 0 to 2, so a stored 3 selects nothing.
    inputs_->setCurrentIndex(config.midiInSelection >= 0 && config.midiInSelection < inputs_->count()
            ? config.midiInSelection
            : -1);
    // A stored -1 passes the test and also selects nothing.
    outputs_->setCurrentIndex(config.midiOutDevice < outputs_->count() ? config.midiOutDevice : -1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(tr("MIDI IN:"), inputs_);
    form->addRow(tr("MIDI OUT:"), outputs_);
    form->addRow(buttons);
    inputs_->setMinimumWidth(DialogX(160, MeasureBaseUnits(font())));
}

Config DeviceChoiceDialog::Chosen() const
{
    // Starting from the copy keeps every setting that this dialog does not offer.
    Config config = config_;
    config.midiInSelection = inputs_->currentIndex();
    SetText(config.midiInName, config.midiInSelection < 0 ? kUndefinedDevice : inputs_->currentText().toStdString());
    config.midiOutDevice = outputs_->currentIndex();
    SetText(config.midiOutName, config.midiOutDevice < 0 ? kUndefinedDevice : outputs_->currentText().toStdString());
    return config;
}

} // namespace velkor
