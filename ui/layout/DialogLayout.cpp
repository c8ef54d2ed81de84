/*
 * Holds the control tables of the main window and the About box as compile-time constants and
 * hands them out read-only. Each table is an array of ControlSpec rows, and a DialogTemplate joins
 * it to a caption and a size in dialog units through a span that does not own the rows. Callers
 * take a template by reference, then walk its rows in order or look one up by number. Nothing here
 * creates a widget or converts to pixels, and no state changes at run time.
 */
#include "DialogLayout.h"

#include "ControlIds.h"

#include <array>

namespace velkor {
namespace {

using K = ControlKind;
// Number shared by the frames and fixed captions. It identifies no single row, and FindControl
// refuses it, so a control that has to be found by number needs one of its own.
constexpr int S = ctl::kStatic;
// Rows with neither T nor D are the frames, labels, picture and icon, and the three section radio
// buttons. The first of those carries kGroupStart and the other two carry 0, so their rows must
// stay in this order for the group to begin at section 1.
constexpr std::uint32_t T = style::kTabStop;
// For the program, velocity and delay edits. kDigits admits 0-9 only, which would shut out a minus
// sign; the transpose edits therefore carry plain T.
constexpr std::uint32_t D = style::kDigits | style::kTabStop;
// For the three file name labels. kNoWrap holds the path to one line, and kPath asks for the
// middle to be elided, so both ends of a long path stay readable.
constexpr std::uint32_t kFileName = style::kNoWrap | style::kPath;

// Dialog 102, in tab order: the editor, the buttons and groups of the right-hand column,
// the three section panels, and the bottom row. Frames come before what they hold.
// Unlabelled sliders are volume (lower left), reverb and chorus (right of it) and
// transposition (vertical).
constexpr auto kMainControls = std::to_array<ControlSpec>({
    // Instrument editor.
    { S, K::Group, "Instrument", 2, 2, 241, 103, 0 },
    { S, K::Label, "Filename:", 8, 12, 31, 8, 0 },
    { ctl::kInstrumentFileName, K::Label, "fname", 43, 12, 194, 8, kFileName },
    { S, K::Label, "Name:", 8, 25, 22, 8, 0 },
    { ctl::kName, K::Edit, "", 32, 22, 89, 12, T },
    { ctl::kInstrumentLoad, K::PushButton, "Load", 123, 22, 26, 12, T },
    { ctl::kInstrumentSave, K::PushButton, "Save", 151, 22, 26, 12, T },
    { ctl::kInstrumentSaveAs, K::PushButton, "SaveAs", 179, 22, 30, 12, T },
    { ctl::kInstrumentClear, K::PushButton, "Clear", 212, 22, 26, 12, T },
    { S, K::Label, kLayerColumnsCaption, 6, 37, 229, 8, 0 },
    // Layer rows at y = 46, 60, 74, 88, column by column.
    { ctl::kLayerRows[0].active, K::CheckBox, "", 6, 48, 8, 8, T },
    { ctl::kLayerRows[1].active, K::CheckBox, "", 6, 62, 8, 8, T },
    { ctl::kLayerRows[2].active, K::CheckBox, "", 6, 76, 8, 8, T },
    { ctl::kLayerRows[3].active, K::CheckBox, "", 6, 90, 8, 8, T },
    { ctl::kLayerRows[0].program, K::Edit, "", 18, 46, 17, 12, D },
    { ctl::kLayerRows[1].program, K::Edit, "", 18, 60, 17, 12, D },
    { ctl::kLayerRows[2].program, K::Edit, "", 18, 74, 17, 12, D },
    { ctl::kLayerRows[3].program, K::Edit, "", 18, 88, 17, 12, D },
    { ctl::kLayerRows[0].bank, K::Edit, "", 37, 46, 31, 12, T | style::kDisabled },
    { ctl::kLayerRows[1].bank, K::Edit, "", 37, 60, 31, 12, T | style::kDisabled },
    { ctl::kLayerRows[2].bank, K::Edit, "", 37, 74, 31, 12, T | style::kDisabled },
    { ctl::kLayerRows[3].bank, K::Edit, "", 37, 88, 31, 12, T | style::kDisabled },
    { ctl::kLayerRows[0].velocity, K::Edit, "", 71, 46, 18, 12, D },
    { ctl::kLayerRows[1].velocity, K::Edit, "", 71, 60, 18, 12, D },
    { ctl::kLayerRows[2].velocity, K::Edit, "", 71, 74, 18, 12, D },
    { ctl::kLayerRows[3].velocity, K::Edit, "", 71, 88, 18, 12, D },
    { ctl::kLayerRows[0].transpose, K::Edit, "", 91, 46, 18, 12, T },
    { ctl::kLayerRows[1].transpose, K::Edit, "", 91, 60, 18, 12, T },
    { ctl::kLayerRows[2].transpose, K::Edit, "", 91, 74, 18, 12, T },
    { ctl::kLayerRows[3].transpose, K::Edit, "", 91, 88, 18, 12, T },
    { ctl::kLayerRows[0].bendDown, K::ComboBox, "", 112, 46, 43, 64, T },
    { ctl::kLayerRows[1].bendDown, K::ComboBox, "", 112, 60, 43, 64, T },
    { ctl::kLayerRows[2].bendDown, K::ComboBox, "", 112, 74, 43, 64, T },
    { ctl::kLayerRows[3].bendDown, K::ComboBox, "", 112, 88, 43, 64, T },
    { ctl::kLayerRows[0].bendUp, K::ComboBox, "", 156, 46, 43, 64, T },
    { ctl::kLayerRows[1].bendUp, K::ComboBox, "", 156, 60, 43, 64, T },
    { ctl::kLayerRows[2].bendUp, K::ComboBox, "", 156, 74, 43, 64, T },
    { ctl::kLayerRows[3].bendUp, K::ComboBox, "", 156, 88, 43, 64, T },
    { ctl::kLayerRows[0].delay, K::Edit, "", 202, 46, 18, 12, D },
    { ctl::kLayerRows[1].delay, K::Edit, "", 202, 60, 18, 12, D },
    { ctl::kLayerRows[2].delay, K::Edit, "", 202, 74, 18, 12, D },
    { ctl::kLayerRows[3].delay, K::Edit, "", 202, 88, 18, 12, D },
    { ctl::kSet, K::PushButton, "S\nE\nT", 223, 46, 16, 55, T | style::kDefault | style::kMultiLine },
    // Right-hand column.
    { ctl::kAbout, K::PushButton, "About", 246, 2, 31, 14, T },
    { ctl::kConfiguration, K::PushButton, "Configuration", 278, 2, 51, 14, T },
    { ctl::kClose, K::PushButton, "Close", 330, 2, 29, 14, T },
    { S, K::Group, "All in one", 246, 17, 113, 32, 0 },
    { ctl::kAllInOneFileName, K::Label, "fname", 250, 25, 106, 8, kFileName },
    { ctl::kAllInOneLoad, K::PushButton, "Load", 254, 34, 26, 12, T },
    { ctl::kAllInOneSave, K::PushButton, "Save", 282, 34, 26, 12, T },
    { ctl::kAllInOneSaveAs, K::PushButton, "SaveAs", 310, 34, 30, 12, T },
    { S, K::Group, "MasterKeyboard", 246, 49, 113, 55, 0 },
    { ctl::kKeyboardFileName, K::Label, "fname", 249, 58, 107, 8, kFileName },
    { ctl::kKeyboardLoad, K::PushButton, "Load", 254, 67, 26, 12, T },
    { ctl::kKeyboardSave, K::PushButton, "Save", 282, 67, 26, 12, T },
    { ctl::kKeyboardSaveAs, K::PushButton, "SaveAs", 310, 67, 30, 12, T },
    { ctl::kTouchResponse, K::CheckBox, "Touch response", 255, 81, 65, 10, T },
    { S, K::Label, "+offset", 329, 82, 22, 8, 0 },
    { ctl::kVelocityOffset, K::HSlider, "", 250, 93, 75, 10, T },
    { ctl::kVelocityOffsetValue, K::Label, "0", 329, 92, 22, 8, style::kCentre },
    // Section 1.
    { S, K::Group, "", 2, 102, 117, 58, 0 },
    { ctl::kSections[0].select, K::RadioPush, "Section &1", 18, 110, 84, 15, style::kGroupStart },
    { ctl::kSections[0].active, K::CheckBox, "", 6, 113, 8, 8, T },
    { ctl::kSections[0].sustain, K::CheckBox, "SUS", 6, 126, 28, 10, T },
    { ctl::kSections[0].pitchBend, K::CheckBox, "PB", 36, 126, 23, 10, T },
    { ctl::kSections[0].reverb, K::HSlider, "", 60, 126, 41, 11, T },
    { ctl::kSections[0].volume, K::HSlider, "", 5, 137, 54, 11, T },
    { ctl::kSections[0].chorus, K::HSlider, "", 60, 137, 41, 11, T },
    { ctl::kSections[0].controllersThrough, K::CheckBox, "Controllers through", 5, 148, 75, 10, T },
    { ctl::kSections[0].transpose, K::VSlider, "", 104, 110, 11, 39, T },
    { ctl::kSections[0].transposeValue, K::Label, "0", 98, 149, 19, 8, style::kCentre },
    // Section 2.
    { S, K::Group, "", 121, 102, 117, 58, 0 },
    { ctl::kSections[1].select, K::RadioPush, "Section &2", 139, 111, 83, 15, 0 },
    { ctl::kSections[1].active, K::CheckBox, "", 126, 114, 8, 8, T },
    { ctl::kSections[1].sustain, K::CheckBox, "SUS", 126, 128, 28, 10, T },
    { ctl::kSections[1].pitchBend, K::CheckBox, "PB", 156, 128, 23, 10, T },
    { ctl::kSections[1].reverb, K::HSlider, "", 180, 128, 41, 11, T },
    { ctl::kSections[1].volume, K::HSlider, "", 125, 138, 54, 11, T },
    { ctl::kSections[1].chorus, K::HSlider, "", 180, 138, 41, 11, T },
    { ctl::kSections[1].controllersThrough, K::CheckBox, "Controllers through", 126, 148, 75, 10, T },
    { ctl::kSections[1].transpose, K::VSlider, "", 224, 111, 11, 39, T },
    { ctl::kSections[1].transposeValue, K::Label, "0", 218, 149, 19, 8, style::kCentre },
    // Section 3.
    { S, K::Group, "", 241, 102, 118, 58, 0 },
    { ctl::kSections[2].select, K::RadioPush, "Section &3", 257, 111, 84, 15, 0 },
    { ctl::kSections[2].active, K::CheckBox, "", 245, 114, 8, 8, T },
    { ctl::kSections[2].sustain, K::CheckBox, "SUS", 245, 128, 28, 10, T },
    { ctl::kSections[2].pitchBend, K::CheckBox, "PB", 275, 128, 23, 10, T },
    { ctl::kSections[2].reverb, K::HSlider, "", 299, 128, 41, 11, T },
    { ctl::kSections[2].volume, K::HSlider, "", 244, 138, 54, 11, T },
    { ctl::kSections[2].chorus, K::HSlider, "", 299, 138, 41, 11, T },
    { ctl::kSections[2].controllersThrough, K::CheckBox, "Controllers through", 245, 148, 75, 10, T },
    { ctl::kSections[2].transpose, K::VSlider, "", 344, 111, 11, 39, T },
    { ctl::kSections[2].transposeValue, K::Label, "0", 338, 149, 19, 8, style::kCentre },
    // Range strip and keyboard.
    { S, K::Label, "Range:", 2, 160, 24, 8, 0 },
    { ctl::kPlayPcKeyboard, K::PushButton, "&Play to\nPC keyb", 2, 177, 30, 33, T | style::kMultiLine },
    { ctl::kKeyboardPicture, K::Picture, "", 36, 177, 289, 33, 0 },
    { ctl::kReset, K::PushButton, "&Reset", 328, 177, 31, 33, T },
});

// The text is centred on the dialog as well as in its own rectangle: 40 + 155 / 2 = 117.5, half of
// the width 235. It is a literal separate from kMainCaption and kProgramVersion, so changing those
// does not change this row.
constexpr auto kAboutControls = std::to_array<ControlSpec>({
    { ctl::kAboutIcon, K::Icon, "", 11, 17, 20, 20, 0 },
    { ctl::kAboutText, K::Label, "Velkor Performer 1.23.02", 40, 21, 155, 8, style::kCentre },
    { ctl::kOk, K::PushButton, "OK", 178, 50, 50, 14, T | style::kDefault },
});

// The rightmost controls end at x = 359 (246 + 113, for example) and the bottom row at y = 177 +
// 33 = 210, which leaves a margin of 2 units. A control moved or enlarged past that needs a larger
// size here. With base units of 6 x 13 the window is 542 x 345 pixels: 361 * 6 / 4 = 541.5 and 212
// * 13 / 8 = 344.5, both rounded up.
constexpr DialogTemplate kMainWindow{ kMainCaption, 361, 212, kMainControls };
// The OK button ends at 178 + 50 = 228 and 50 + 14 = 64, so 7 units stay free on the right and at
// the bottom.
constexpr DialogTemplate kAboutBox{ "About...", 235, 71, kAboutControls };

} // namespace

// The template and the rows its span points to have static storage, so the reference and pointers
// to its rows stay valid for the whole run.
const DialogTemplate& MainWindowTemplate() noexcept { return kMainWindow; }
const DialogTemplate& AboutBoxTemplate() noexcept { return kAboutBox; }

// Searches linearly and returns a pointer into the template's own table, so the result lives as
// long as that table and must not be deleted. If two rows had the same number, the first in tab
// order would win.
const ControlSpec* FindControl(const DialogTemplate& dialog, int id) noexcept
{
    // Without the test against kStatic, asking the main window for that number would return its
    // first row, the "Instrument" frame, as if it were a match. With it, the loop runs through the
    // table and finds nothing.
    for (const ControlSpec& control : dialog.controls)
        if (control.id == id && id != ctl::kStatic)
            return &control;
    // Also reached for a template with no controls; callers have to check before they dereference.
    return nullptr;
}

} // namespace velkor
