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
// Every member except the constructor expects the engine lock held: the fields are shared
// by the UI thread and the input thread; the members that reach the records take the
// guard. What the input thread calls (the captures, the commits, ShowInstrument) is
// noexcept and allocates nothing: a capture keeps a number, not a text, and the texts that
// ShowInstrument writes fit the capacity every field is given at construction.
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
    // A field a capture marked reads its old text until WriteCapturedTexts.
    std::string_view Text(int control) const noexcept;
    // The window thread (it may allocate). Ends a capture's mark on that field.
    bool SetText(int control, std::string_view text);
    bool Checked(int control) const noexcept;
    bool SetChecked(int control, bool checked) noexcept;
    int Selection(int control) const noexcept;
    bool SetSelection(int control, int index) noexcept;

    const EditorLayerFields& Row(int layer) const noexcept { return rows_[ClampLayer(layer)]; }

    // Captures from MIDI (the input thread): the number the field is to show goes into the
    // model and the field is marked; the next commit stores that number in the record (with
    // the editor's limits, as if it were the field's text), and the window makes the
    // field's text from it when it redraws the field (WriteCapturedTexts). CaptureNumber
    // takes a program field (the number as shown, 1..128 when programs count from one) or a
    // velocity field, CaptureBank a bank field; any other control is not written (false).
    bool CaptureNumber(int control, std::int32_t number) noexcept;
    bool CaptureBank(int control, std::int32_t msb, std::int32_t lsb) noexcept;
    // A capture's number waits for its text in this field.
    bool Captured(int control) const noexcept;
    // The number at the start of a field's text, read from at most its first `chars`
    // characters (see ReadDecimal); for a marked field, from the text its number will make.
    std::int32_t LeadingNumber(int control, std::size_t chars) const noexcept;
    // The window thread, before it reads the fields it redraws: makes the texts of the
    // marked fields from their numbers and ends the marks.
    void WriteCapturedTexts();

    // Record to fields: file-name label, name, then per layer Act, program, velocity,
    // transposition, bend down, bend up, delay and bank, in their text forms. Ends every
    // capture's mark (the record holds what the captures stored).
    void ShowInstrument(const Engine::Guard& engine) noexcept;
    // One row to layer `index` of the bound instrument, with the editor's limits; an index
    // outside 0..3 does nothing.
    void CommitLayer(const Engine::Guard& engine, int index) noexcept;
    // File-name label and name (each cut to 255 characters), then layers 0..3.
    void CommitInstrument(const Engine::Guard& engine) noexcept;
    // CommitInstrument, ApplySection of the current section, then ShowInstrument when
    // reshow is set. The router passes false.
    void CommitAndApply(Engine::Guard& engine, bool reshow) noexcept;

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

    // A number a capture stored, waiting for the window to make the field's text from it.
    struct CapturedNumber {
        bool marked = false;
        std::int32_t number = 0; // the program or velocity as shown; a bank's MSB
        std::int32_t lsb = 0; // a bank's LSB
    };
    struct CapturedRow {
        CapturedNumber program;
        CapturedNumber bank;
        CapturedNumber velocity;
    };
    CapturedNumber* CapturedField(int control) noexcept;
    const CapturedNumber* CapturedField(int control) const noexcept
    {
        return const_cast<EditorModel*>(this)->CapturedField(control);
    }

    Instrument* instrument_ = nullptr;
    std::string name_;
    std::string fileName_;
    std::array<EditorLayerFields, kLayerCount> rows_;
    std::array<CapturedRow, kLayerCount> captured_{};
    bool bankFieldsEnabled_ = false;
};

} // namespace velkor
