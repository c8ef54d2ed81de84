#pragma once

#include <cstdint>
#include <span>

namespace velkor {

enum class ControlKind : std::uint8_t {
    Group, // frame with an optional caption
    Label, // one line of text
    Edit, // one-line edit
    CheckBox,
    PushButton,
    RadioPush, // radio button drawn as a push button that stays pressed
    ComboBox, // drop-down list; the height is that of the opened list
    HSlider,
    VSlider,
    Picture, // static bitmap that takes the bitmap's own size
    Icon,
};

namespace style {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kTabStop = 1u << 0;
inline constexpr std::uint32_t kDisabled = 1u << 1;
inline constexpr std::uint32_t kCentre = 1u << 2; // centred text
inline constexpr std::uint32_t kNoWrap = 1u << 3; // one line, cut at the right edge
inline constexpr std::uint32_t kDigits = 1u << 4; // edit takes the digits 0-9 only
inline constexpr std::uint32_t kMultiLine = 1u << 5; // button caption on several centred lines
inline constexpr std::uint32_t kDefault = 1u << 6; // the default push button
inline constexpr std::uint32_t kGroupStart = 1u << 7; // first of a group of radio buttons
inline constexpr std::uint32_t kPath = 1u << 8; // a file path: elided in the middle, in full in a tooltip
} // namespace style

// One control of a dialog template: its number, kind, caption, rectangle in dialog units
// and style. The order of a table is the tab order and the order in which the controls
// are created.
struct ControlSpec {
    int id;
    ControlKind kind;
    const char* caption;
    int x, y, width, height;
    std::uint32_t style;
};

struct DialogTemplate {
    const char* caption;
    int width, height; // dialog units
    std::span<const ControlSpec> controls;
};

// Main window, dialog 102. The caption is the program title and version.
const DialogTemplate& MainWindowTemplate() noexcept;
// About box, dialog 100.
const DialogTemplate& AboutBoxTemplate() noexcept;

// Finds a control of a template by number; nullptr when it has none.
const ControlSpec* FindControl(const DialogTemplate& dialog, int id) noexcept;

// The caption above the editor's layer rows, one label over all eight columns.
inline constexpr const char* kLayerColumnsCaption
    = "Act  Prg      Bank     Veloc Transp    PB Down - Up                  Delay";

inline constexpr const char* kProgramTitle = "Velkor Performer";
inline constexpr const char* kProgramVersion = "1.23.02";
inline constexpr const char* kMainCaption = "Velkor Performer 1.23.02";

} // namespace velkor
