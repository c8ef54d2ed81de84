#pragma once

#include "Records.h"

#include <filesystem>
#include <iosfwd>

namespace velkor {

// Keyboard files (".vkk"): the header "VELKOR KEYBOARD V1.1", touchResponse velocityOffset,
// then per section lowKey highKey transpose active channel volume chorus reverb
// pitchBendEnabled sustainEnabled controllersThrough (not the record's order). Version 1.0
// blocks lack controllersThrough. Neither the instruments, currentSection nor any file
// name is stored.
//
// Failures throw FileError with the user's text; every function leaves its record in the
// state that text stands for, so a caller that works on a copy can copy it back under the
// engine lock whether the call returned or threw.

// Reads one block from the current position: skips lines up to the header, then reads the
// numbers over the values the record holds (it clears nothing), and leaves the input right
// after the last number. Throws "Bad version of keyboard file." when the input has no
// header or a version above 1.1; the record is then untouched.
void ReadKeyboard(std::istream& in, MasterKeyboard& keyboard);

// Appends one version 1.1 block of five lines with CR LF line ends.
void WriteKeyboard(std::ostream& out, const MasterKeyboard& keyboard);

// Resets the keyboard settings (MasterKeyboard::SetDefaults, which empties both file
// names), reads the file and sets keyboardFileName to path. The instruments and
// currentSection are never touched. Throws "Can't open keyboard file." (nothing changed)
// or "Bad version of keyboard file." (settings at their defaults).
void LoadKeyboard(const std::filesystem::path& path, MasterKeyboard& keyboard);

// Save As: keyboardFileName becomes path, then the file at path is written. Throws "Can't
// save keyboard file." when it cannot be written; the old file is then left as it was.
void SaveKeyboard(const std::filesystem::path& path, MasterKeyboard& keyboard);
// Save: writes the file named by keyboardFileName, the whole path when it was longer than
// the 255 bytes kept (RecordPath.h); refused as SaveInstrument's is.
void SaveKeyboard(const MasterKeyboard& keyboard);

} // namespace velkor
