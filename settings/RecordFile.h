#pragma once

#include "FileAccess.h"
#include "FileError.h"

#include <Records.h>

#include <filesystem>
#include <sstream>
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
    SetText(result.*fileName, PathText(path));
    record = result;
}

// Writes the record's text to path in one piece, never a torn file; cantSave when it fails.
template <typename Record, typename Write>
void SaveRecordFile(
    const std::filesystem::path& path, const Record& record, std::string_view cantSave, Write write)
{
    std::ostringstream out;
    write(out, record);
    if (!WriteFileAtomically(path, out.view()))
        throw FileError(cantSave);
}

} // namespace velkor
