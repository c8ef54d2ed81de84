#pragma once

#include <array>

// Control numbers of the main window (dialog 102) and the About box (dialog 100). They are
// the controls' identities: the layout table, the object names ("c1042"), the handlers and
// the editor's field model all use them, by name. No Qt here: the model is below the window.
namespace velkor::ctl {

inline constexpr int kStatic = -1; // labels and frames that nothing refers to
inline constexpr int kOk = 1;
inline constexpr int kClose = 2;
inline constexpr int kDeferredStart = 101; // a command the window posts to itself, no control
inline constexpr int kConfiguration = 1001;
inline constexpr int kReset = 1002;
inline constexpr int kAbout = 1003;
inline constexpr int kAboutIcon = 1004;
inline constexpr int kAboutText = 1005;

// Instrument editor.
inline constexpr int kName = 1038;
inline constexpr int kInstrumentLoad = 1039;
inline constexpr int kInstrumentSave = 1040;
inline constexpr int kInstrumentSaveAs = 1041;
inline constexpr int kInstrumentFileName = 1042;
inline constexpr int kInstrumentClear = 1068;
inline constexpr int kSet = 1061;

// One row of the editor per layer 0..3.
struct LayerRowIds {
    int active, program, bank, velocity, transpose, bendDown, bendUp, delay;
};
inline constexpr std::array<LayerRowIds, 4> kLayerRows = { {
    { 1043, 1044, 1090, 1046, 1045, 1047, 1048, 1073 },
    { 1049, 1050, 1091, 1052, 1051, 1053, 1054, 1074 },
    { 1055, 1056, 1092, 1058, 1057, 1059, 1060, 1087 },
    { 1062, 1063, 1093, 1064, 1065, 1066, 1067, 1088 },
} };

// Right-hand column.
inline constexpr int kAllInOneFileName = 1085;
inline constexpr int kAllInOneLoad = 1082;
inline constexpr int kAllInOneSave = 1083;
inline constexpr int kAllInOneSaveAs = 1084;
inline constexpr int kKeyboardFileName = 1086;
inline constexpr int kKeyboardLoad = 1069;
inline constexpr int kKeyboardSave = 1070;
inline constexpr int kKeyboardSaveAs = 1071;
inline constexpr int kTouchResponse = 1008;
inline constexpr int kVelocityOffset = 1007;
inline constexpr int kVelocityOffsetValue = 1009;

// One section panel per section 0..2.
struct SectionIds {
    int select, active, sustain, pitchBend, controllersThrough, volume, reverb, chorus, transpose,
        transposeValue;
};
inline constexpr std::array<SectionIds, 3> kSections = { {
    { 1016, 1034, 1018, 1019, 1095, 1031, 1020, 1021, 1075, 1078 },
    { 1017, 1036, 1022, 1023, 1096, 1032, 1024, 1025, 1076, 1079 },
    { 1026, 1037, 1027, 1028, 1097, 1033, 1029, 1030, 1077, 1080 },
} };

// Bottom row.
inline constexpr int kPlayPcKeyboard = 1081;
inline constexpr int kKeyboardPicture = 1072;

} // namespace velkor::ctl
