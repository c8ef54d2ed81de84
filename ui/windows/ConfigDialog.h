#pragma once

#include "DialogControls.h"
#include "DialogLayout.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;

namespace velkor {

class CommandWindow;
class DeviceControl;
class Engine;
class MidiService;
class UserDialogs;

// What the configuration dialog edits: the two device choices by list position and the
// five options as check-box values (0 clear, 1 ticked).
struct ConfigChoice {
    int inSelection = -1; // 0 "Only PC keyboard", k input device k - 1, -1 none chosen
    int outSelection = -1; // output device, -1 none chosen
    std::int32_t bankSelect = 0;
    std::int32_t lastDigitOnly = 0;
    std::int32_t programFromOne = 0;
    std::int32_t localControl = 0;
    std::int32_t allControllersThrough = 0;
    std::string inName; // text of the chosen entries, filled on OK
    std::string outName;
};

// The configuration dialog (dialog 130): the MIDI IN and MIDI OUT lists, unsorted, in the
// port layer's order ("Only PC keyboard" first on the input side), and the five options.
// The lists and boxes are filled at construction; OK reads them back into Choice(), Cancel
// and Esc leave it as it was given.
class ConfigDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kInList = 1003;
    static constexpr int kOutList = 1004;
    static constexpr int kBankSelect = 1086;
    static constexpr int kLastDigitOnly = 1087;
    static constexpr int kProgramFromOne = 1092;
    static constexpr int kLocalControl = 1093;
    static constexpr int kAllControllersThrough = 1094;

    // Dialog 130 in dialog units, in tab order.
    static const DialogTemplate& Template() noexcept;

    ConfigDialog(const MidiService& midi, const ConfigChoice& choice, QWidget* owner = nullptr);

    const ConfigChoice& Choice() const noexcept { return choice_; }
    const DialogControls& Controls() const noexcept { return controls_; }
    DialogBaseUnits BaseUnits() const noexcept { return base_; }
    QComboBox* InList() const;
    QComboBox* OutList() const;
    QCheckBox* Box(int id) const;

    // OK: the selected positions (-1 for none) and their texts, then the boxes.
    void accept() override;

private:
    DialogBaseUnits base_;
    DialogControls controls_;
    ConfigChoice choice_;
    std::vector<std::string> inNames_;
    std::vector<std::string> outNames_;
};

// Command 1001: shows the configuration dialog with the current configuration and, on OK,
// takes the choice over: configChanged is set when a position or an option differs (names
// are not compared), the bank fields and the editor follow the new options, the devices
// are reopened (a failure shown in an "ERROR" box) and every section is sent again.
// preselectOutput, when 0 or more, is the MIDI OUT entry chosen in the list while the
// configuration holds none (the built-in synthesizer on a machine without other outputs).
void RunConfiguration(Engine& engine, const MidiService& midi, DeviceControl& devices, CommandWindow& window,
    UserDialogs& dialogs, bool& configChanged, int preselectOutput = -1);

} // namespace velkor
