#pragma once

#include "Records.h"

#include <filesystem>
#include <iosfwd>

namespace velkor {

// All-in-one files (".vka"): the line "VELKOR ALLINONE V1.0", a keyboard block, then the
// instrument blocks of sections 1, 2 and 3. No file name is stored.
//
// Failures throw FileError with the user's text and leave the record as that text's row
// says, so a caller that works on a copy can copy it back under the engine lock whether
// the call returned or threw:
// - "Bad version of 'all in one' file.": nothing changed;
// - "Bad version of keyboard file.": keyboard settings at their defaults (both file names
//   empty), instruments unchanged;
// - "Bad version of instrument file.": keyboard block loaded, the instruments before the
//   failing one loaded, the failing one cleared, the later ones unchanged.

// Skips lines up to one that is exactly "VELKOR ALLINONE V1.0", then resets the keyboard
// settings and reads the keyboard block and the three instruments (each cleared first).
void ReadAllInOne(std::istream& in, MasterKeyboard& keyboard);

// Writes the header, the keyboard block and the three instrument blocks, 24 lines.
void WriteAllInOne(std::ostream& out, const MasterKeyboard& keyboard);

// Reads the file and sets allInOneFileName to path; afterwards keyboardFileName and the
// instruments' file names are empty and currentSection is unchanged. Throws "Can't open
// all in one state file." (nothing changed) or one of the texts above.
void LoadAllInOne(const std::filesystem::path& path, MasterKeyboard& keyboard);

// Save As: allInOneFileName becomes path, then the file at path is written.
void SaveAllInOne(const std::filesystem::path& path, MasterKeyboard& keyboard);
// Save: writes the file named by allInOneFileName, the whole path when it was longer than
// the 255 bytes kept (RecordPath.h); refused as SaveInstrument's is. Neither save changes
// keyboardFileName or the instruments' file names. Throws "Can't save all in one state
// file." when the file cannot be written; the old file is then left as it was.
void SaveAllInOne(const MasterKeyboard& keyboard);

} // namespace velkor
