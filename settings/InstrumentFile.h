#pragma once

#include "Records.h"

#include <filesystem>
#include <iosfwd>

namespace velkor {

// Instrument files (".vki"): the header "VELKOR INSTRUMENT V1.1", the name, then per layer
// active program velocity transpose bendDown bendUp delay bank. Version 1.0 blocks lack
// delay and bank. The file name is never stored in the file.
//
// Failures throw FileError with the user's text; every function leaves its record in the
// state that text stands for, so a caller that works on a copy can copy it back under the
// engine lock whether the call returned or threw.

// Reads one block from the current position: skips lines up to the header, clears the
// instrument, reads the name and the layers, and leaves the input right after the last
// number (the rest of that line unread). Throws "Bad version of instrument file." when
// the input has no header or a version above 1.1; the instrument is then untouched.
void ReadInstrument(std::istream& in, Instrument& instrument);

// Appends one version 1.1 block of six lines with CR LF line ends.
void WriteInstrument(std::ostream& out, const Instrument& instrument);

// Reads the file into instrument and sets fileName to path. Throws "Can't open instrument
// file." (instrument unchanged) or "Bad version of instrument file." (instrument cleared).
void LoadInstrument(const std::filesystem::path& path, Instrument& instrument);

// Save As: fileName becomes path, then the file at path is written. Throws "Can't save
// instrument file." when it cannot be written; the old file is then left as it was.
void SaveInstrument(const std::filesystem::path& path, Instrument& instrument);
// Save: writes the file named by fileName, the whole path when it was longer than the
// 255 bytes kept (RecordPath.h). Also throws "Can't save instrument file." with a second
// line that says why, for a write-protected file or folder and for a cut name that is not
// known in full.
void SaveInstrument(const Instrument& instrument);

} // namespace velkor
