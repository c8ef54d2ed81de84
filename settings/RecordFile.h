#pragma once

#include "FileAccess.h"
#include "FileError.h"
#include "RecordPath.h"

#include <Records.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace velkor {

// The one shape of the instrument, keyboard and all-in-one files.
//
// Loading reads the whole file through the bounded regular-file read: a file above the
// bound reads as empty, so it has no header. A file that cannot be opened throws cantOpen
// and leaves the record as it was. `read` parses into a copy of the record; when it throws,
// the record takes what was read up to the fault, as these formats always have; when it
// succeeds, the copy takes the path as its file name and replaces the record.
template <typename Record, typename Read>
void LoadRecordFile(const std::filesystem::path& path, Record& record, std::string_view cantOpen,
    NameText Record::*fileName, Read read)
{
    FileContents contents = ReadRegularFile(path);
    if (contents.result == FileRead::NotReadable)
        throw FileError(cantOpen);
    std::istringstream file(std::move(contents.bytes));
    Record result = record;
    try {
        read(file, result);
    } catch (const FileError&) {
        record = result;
        throw;
    }
    SetText(result.*fileName, RecordPathText(path));
    record = result;
}

// Writes the record's text to path in one piece, never a torn file; cantSave when it fails.
template <typename Record, typename Write>
void SaveRecordFile(
    const std::filesystem::path& path, const Record& record, std::string_view cantSave, Write write)
{
    std::ostringstream out;
    write(out, record);
    const FileWrite written = ReplaceFileContents(path, out.view());
    if (written != FileWrite::Written)
        throw SaveError(cantSave, WhyNotWritten(written));
}

// Save: writes the file that the record's file name stands for, which may be longer than
// the name kept (see RecordPathOf); a name that may have been cut and is not known in full
// is refused rather than written under its cut text.
template <typename Record, typename Write>
void SaveNamedRecordFile(
    const Record& record, const NameText& fileName, std::string_view cantSave, Write write)
{
    const std::optional<std::filesystem::path> path = RecordPathOf(GetText(fileName));
    if (!path)
        throw SaveError(cantSave, files::kNameTooLong);
    SaveRecordFile(*path, record, cantSave, write);
}

} // namespace velkor
