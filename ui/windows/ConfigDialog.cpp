/*
 * Lets the user pick MIDI devices and options, then puts the choice into effect. RunConfiguration
 * copies the configuration into a ConfigChoice, the dialog edits its own copy of that, and only an
 * accepted dialog is written back, after which the window is refreshed, the devices are reopened
 * and the sections sent. Tables of member pointers tie each option to its check box and to its
 * configuration field, so the loops treat all options alike.
 */
#include "ConfigDialog.h"

#include "CommandWindow.h"
#include "ControlIds.h"
#include "UserDialogs.h"

#include <DeviceControl.h>
#include <Engine.h>
#include <MidiPort.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <array>
#include <mutex>

namespace velkor {
namespace {

using K = ControlKind;
constexpr int S = ctl::kStatic;
constexpr std::uint32_t T = style::kTabStop;

constexpr auto kControls = std::to_array<ControlSpec>({
    { S, K::Label, "MIDI IN device:", 2, 2, 56, 8, 0 },
    { ConfigDialog::kInList, K::ComboBox, "", 68, 2, 114, 66, T },
    { S, K::Label, "MIDI OUT device:", 2, 18, 59, 8, 0 },
    { ConfigDialog::kOutList, K::ComboBox, "", 68, 18, 114, 64, T },
    { ConfigDialog::kProgramFromOne, K::CheckBox, "Program numbers 1 to 128 (instead 0 to 127)", 2, 33, 180,
        10, T },
    { ConfigDialog::kBankSelect, K::CheckBox, "Bank selection (MSB,LSB)", 2, 43, 100, 10, T },
    { ConfigDialog::kAllControllersThrough, K::CheckBox, "All controller messages let through", 2, 53, 123,
        10, T },
    { ConfigDialog::kLocalControl, K::CheckBox, "Send local control off/on to MIDI OUT", 2, 63, 180, 10, T },
    { ConfigDialog::kLastDigitOnly, K::CheckBox, "Accept only last digit from program change input msg", 2,
        73, 180, 10, T },
    { ctl::kOk, K::PushButton, "OK", 130, 87, 52, 14, T | style::kDefault },
    { ctl::kClose, K::PushButton, "Cancel", 71, 87, 50, 14, T },
});

constexpr DialogTemplate kConfigDialog{ "Configuration", 184, 103, kControls };

// The boxes and the option each one shows, in the order they are exchanged.
struct OptionBox {
    // The control id and the member it edits; a new option needs an entry here and in
    // kOptionFields, or it is not carried all the way through.
    int id;
    std::int32_t ConfigChoice::*value;
};
constexpr std::array<OptionBox, 5> kOptionBoxes = { {
    { ConfigDialog::kBankSelect, &ConfigChoice::bankSelect },
    { ConfigDialog::kLastDigitOnly, &ConfigChoice::lastDigitOnly },
    { ConfigDialog::kProgramFromOne, &ConfigChoice::programFromOne },
    { ConfigDialog::kLocalControl, &ConfigChoice::localControl },
    { ConfigDialog::kAllControllersThrough, &ConfigChoice::allControllersThrough },
} };

QString FromStd(const std::string& text)
{
    // The length is passed along, so the conversion does not depend on a terminating null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Options in the record and in the dialog, in the order they are compared and stored.
struct OptionField {
    std::int32_t Config::*stored;
    std::int32_t ConfigChoice::*chosen;
};
constexpr std::array<OptionField, 5> kOptionFields = { {
    { &Config::bankSelect, &ConfigChoice::bankSelect },
    { &Config::lastDigitOnly, &ConfigChoice::lastDigitOnly },
    { &Config::programFromOne, &ConfigChoice::programFromOne },
    { &Config::localControl, &ConfigChoice::localControl },
    { &Config::allControllersThrough, &ConfigChoice::allControllersThrough },
} };

} // namespace

const DialogTemplate& ConfigDialog::Template() noexcept { return kConfigDialog; }

ConfigDialog::ConfigDialog(const MidiService& midi, const ConfigChoice& choice, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , choice_(choice)
{
    // The font comes first, since the base units are measured from it and the controls and window
    // size are computed from those units.
    setFont(LoadDialogFont());
    base_ = MeasureBaseUnits(font());
    setWindowTitle(QString::fromUtf8(kConfigDialog.caption));
    controls_.Build(*this, kConfigDialog, base_);
    setFixedSize(DialogControls::WindowSize(kConfigDialog, base_));
    connect(controls_.Get<QPushButton>(ctl::kOk), &QPushButton::clicked, this, &ConfigDialog::accept);
    connect(controls_.Get<QPushButton>(ctl::kClose), &QPushButton::clicked, this, &ConfigDialog::reject);

    // A stored value outside 0..2 is taken as 0. A two-state box shows 2 ticked, as the
    // options treat every non-zero value as on.
    for (const OptionBox& option : kOptionBoxes) {
        // A reference into the dialog's own copy, so the correction stays out of the configuration
        // until OK. For example, -1 and 3 become 0 and show unticked, while 2 stays and shows
        // ticked.
        std::int32_t& value = choice_.*option.value;
        if (value < 0 || value > 2)
            value = 0;
        Box(option.id)->setChecked(value != 0);
    }

    // The option boxes are already set at this point, so they can be edited even when there is no
    // output and the lists are left empty.
    const int inputs = midi.InputCount();
    const int outputs = midi.OutputCount();
    // Without any output the lists stay empty and nothing is chosen.
    if (outputs <= 0)
        return;
    QComboBox* in = InList();
    QComboBox* out = OutList();
    // The names are kept as the port layer gave them, byte for byte, so that the
    // configuration file finds the device again.
    inNames_.emplace_back(kOnlyPcKeyboard);
    // Input i stands at list index i + 1, behind the PC keyboard entry. With two inputs the valid
    // selections are 0 to 2, hence the <= inputs below; outputs have no extra entry and use <.
    for (int i = 0; i < inputs; ++i)
        inNames_.push_back(midi.InputName(i));
    for (int i = 0; i < outputs; ++i)
        outNames_.push_back(midi.OutputName(i));
    for (const std::string& name : inNames_)
        in->addItem(FromStd(name));
    for (const std::string& name : outNames_)
        out->addItem(FromStd(name));
    // An index of -1 shows no entry as chosen, which is what a selection outside the present list
    // gets.
    in->setCurrentIndex(choice_.inSelection >= 0 && choice_.inSelection <= inputs ? choice_.inSelection : -1);
    out->setCurrentIndex(
        choice_.outSelection >= 0 && choice_.outSelection < outputs ? choice_.outSelection : -1);
}

QComboBox* ConfigDialog::InList() const { return controls_.Get<QComboBox>(kInList); }
QComboBox* ConfigDialog::OutList() const { return controls_.Get<QComboBox>(kOutList); }
QCheckBox* ConfigDialog::Box(int id) const { return controls_.Get<QCheckBox>(id); }

void ConfigDialog::accept()
{
    // currentIndex() is -1 for an empty list or when nothing is chosen. The name then keeps its
    // earlier value here, and RunConfiguration stores kUndefinedDevice in its place.
    choice_.inSelection = InList()->currentIndex();
    choice_.outSelection = OutList()->currentIndex();
    if (choice_.inSelection >= 0 && static_cast<std::size_t>(choice_.inSelection) < inNames_.size())
        choice_.inName = inNames_[static_cast<std::size_t>(choice_.inSelection)];
    if (choice_.outSelection >= 0 && static_cast<std::size_t>(choice_.outSelection) < outNames_.size())
        choice_.outName = outNames_[static_cast<std::size_t>(choice_.outSelection)];
    // Only 0 or 1 leaves the dialog: a 2 that is still ticked comes back as 1.
    for (const OptionBox& option : kOptionBoxes)
        choice_.*option.value = Box(option.id)->isChecked() ? 1 : 0;
    // Last, so that the choice is complete before the dialog reports its result.
    QDialog::accept();
}

void RunConfiguration(Engine& engine, const MidiService& midi, DeviceControl& devices, CommandWindow& window,
    UserDialogs& dialogs, bool& configChanged, int preselectOutput)
{
    ConfigChoice choice;
    // Only the copying is done under the lock; it is released before the dialog opens, so the
    // engine is not held up while the user decides.
    engine.Locked([&](Engine::Guard& locked) {
        const Config& config = locked.Configuration();
        choice.inSelection = config.midiInSelection;
        choice.outSelection = config.midiOutDevice;
        for (const OptionField& option : kOptionFields)
            choice.*option.chosen = config.*option.stored;
    });
    // The suggested output counts only when none is configured and its index exists now: with two
    // outputs, 0 or 1 is taken and 2 is ignored.
    if (choice.outSelection < 0 && preselectOutput >= 0 && preselectOutput < midi.OutputCount())
        choice.outSelection = preselectOutput;
    ConfigDialog dialog(midi, choice, window.Owner());
    // Cancel ends here, with the configuration, the devices and configChanged as they were.
    if (dialogs.Run(dialog) != QDialog::Accepted)
        return;
    const ConfigChoice& chosen = dialog.Choice();

    // One lock for every field, so that an input message sees the old options or the new
    // ones, never a mixture.
    engine.Locked([&](Engine::Guard& locked) {
        Config& config = locked.Configuration();
        // Compared before the fields are overwritten. The flag is only raised, never cleared, so a
        // change noted earlier by the caller is kept.
        if (chosen.inSelection != config.midiInSelection || chosen.outSelection != config.midiOutDevice)
            configChanged = true;
        config.midiInSelection = chosen.inSelection;
        SetText(config.midiInName, chosen.inSelection < 0 ? kUndefinedDevice : chosen.inName);
        config.midiOutDevice = chosen.outSelection;
        SetText(config.midiOutName, chosen.outSelection < 0 ? kUndefinedDevice : chosen.outName);
        for (const OptionField& option : kOptionFields) {
            if (config.*option.stored != chosen.*option.chosen)
                configChanged = true;
            config.*option.stored = chosen.*option.chosen;
        }
    });
    // Called after the lock is released, as each window step takes it itself.
    window.UpdateBankFields();
    // The program numbers follow a changed programFromOne.
    window.ShowInstrument();
    try {
        // Done after every OK, even with an unchanged selection. A DeviceError is shown to the
        // user and does not undo the stored choice.
        devices.ReopenDevices();
    } catch (const DeviceError& e) {
        dialogs.Show(
            window.Owner(), QString::fromUtf8(e.what()), QStringLiteral("ERROR"), UserDialogs::Icon::Error);
    }
    // Sent also when the devices failed: whatever did open hears every section.
    window.ApplyAllSections();
}

} // namespace velkor
