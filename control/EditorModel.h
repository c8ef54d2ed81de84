#pragma once

#include "ControlIds.h"
#include "Engine.h"
#include "Records.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

// Control numbers of the instrument editor's fields in the main window.
namespace editor {

inline constexpr int kName = ctl::kName; // one-line edit: the instrument's name
inline constexpr int kFileName = ctl::kInstrumentFileName; // label: the file the instrument belongs to
inline constexpr int kSet = ctl::kSet; // SET push button (no field of its own)

// The eight controls of one layer row: active is a check box, program, velocity and delay
// (ticks of 10 ms) digits-only edits, bank an "MSB,LSB" edit enabled only while bank
// selection is on, transpose an edit, bendDown and bendUp drop-down lists.
using LayerControls = ctl::LayerRowIds;
inline constexpr const std::array<LayerControls, kLayerCount>& kLayers = ctl::kLayerRows;

// Items of both bend lists, unsorted; an item's index is its BendAssignment value.
inline constexpr std::array<std::string_view, 6> kBendItems
    = { "", "PitchDw", "PitchUp", "VolDw", "VolUp", "Vibrato" };

enum class FieldKind { None, Text, Check, List };

// What kind of field a control number is; None for anything that is not a field.
FieldKind KindOf(int control) noexcept;
// The layer row (0..3) a control belongs to, -1 for the name, the file name and others.
int LayerOf(int control) noexcept;

} // namespace editor

// The state of one layer row as the widgets show it.
struct EditorLayerFields {
    bool active = false;
    std::string program;
    std::string bank;
    std::string velocity;
    std::string transpose;
    int bendDown = -1; // selected item, -1 none
    int bendUp = -1;
    std::string delay;
};

// The instrument editor's fields without widgets: the text of every edit, the state of
// the check boxes and lists, and the bank fields' enabled state. Between a keystroke and
// the next commit an edited value lives only here; the Instrument record changes only at
// a commit. The Qt editor mirrors this model; the input router's captures write into it
// on the MIDI input thread.
//
// Every member except the constructor expects the engine lock held: the texts are shared
// by the UI thread and the input thread; the members that reach the records take the guard. The texts of the
// program, bank and velocity fields keep enough capacity that a capture writes them without allocating.
class EditorModel {
public:
    EditorModel();
    EditorModel(const EditorModel&) = delete;
    EditorModel& operator=(const EditorModel&) = delete;

    // The instrument shown and committed (the current section's); nullptr = unbound, then
    // ShowInstrument and CommitInstrument do nothing.
    void Bind(Instrument* instrument) noexcept { instrument_ = instrument; }
    Instrument* Bound() const noexcept { return instrument_; }

    // Field access by control number. Text works on the edits and the file-name label,
    // Checked on the Act boxes, Selection on the bend lists; a control of another kind
    // reads as empty / false / -1 and is not written (the setters return false).
    std::string_view Text(int control) const noexcept;
    bool SetText(int control, std::string_view text);
    bool Checked(int control) const noexcept;
    bool SetChecked(int control, bool checked) noexcept;
    int Selection(int control) const noexcept;
    bool SetSelection(int control, int index) noexcept;

    const EditorLayerFields& Row(int layer) const noexcept { return rows_[ClampLayer(layer)]; }

    // Record to fields: file-name label, name, then per layer Act, program, velocity,
    // transposition, bend down, bend up, delay and bank, in their text forms.
    void ShowInstrument(const Engine::Guard& engine);
    // One row to layer `index` of the bound instrument, with the editor's limits; an index
    // outside 0..3 does nothing.
    void CommitLayer(const Engine::Guard& engine, int index) noexcept;
    // File-name label and name (each cut to 255 characters), then layers 0..3.
    void CommitInstrument(const Engine::Guard& engine) noexcept;
    // CommitInstrument, ApplySection of the current section, then ShowInstrument when
    // reshow is set. The router passes false.
    void CommitAndApply(Engine::Guard& engine, bool reshow);

    // Enables the four bank fields while bank selection is on. Starts disabled.
    void UpdateBankFields(const Engine::Guard& engine) noexcept;
    bool BankFieldsEnabled() const noexcept { return bankFieldsEnabled_; }

    // A field's text read as a number: leading white space, one optional sign, decimal
    // digits up to the first other character (of the first 511); no digits give 0. Digit
    // strings beyond 32 bits saturate instead of wrapping.
    static std::int32_t ReadDecimal(std::string_view text) noexcept;

private:
    static int ClampLayer(int layer) noexcept
    {
        return layer < 0 ? 0 : (layer >= kLayerCount ? kLayerCount - 1 : layer);
    }
    std::string* TextField(int control) noexcept;

    Instrument* instrument_ = nullptr;
    std::string name_;
    std::string fileName_;
    std::array<EditorLayerFields, kLayerCount> rows_;
    bool bankFieldsEnabled_ = false;
};

} // namespace velkor
