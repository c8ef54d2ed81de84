/*
 * Turns an instrument into lines of text and back. ReadInstrument and WriteInstrument work on
 * streams at their current position, while the load and save functions pass them to the templates
 * of RecordFile.h, which deal with files and errors. The numbers carry no labels, so the reader
 * and the writer must keep the same field order.
 */
#include "InstrumentFile.h"

#include "FileAccess.h"
#include "FileError.h"
#include "RecordFile.h"
#include "RecordPath.h"
#include "TextInput.h"

#include <sstream>
#include <string>
#include <utility>

namespace velkor {

namespace {

constexpr std::string_view kHeader = "VELKOR INSTRUMENT V1.1";
constexpr std::string_view kMarker = "VELKOR INSTRUMENT V";
// Versions are compared as one whole number: 1.1 is 11 and 1.0 is 10.
constexpr int kNewestVersion = 11;
constexpr int kSixNumbersVersion = 10;
constexpr std::size_t kNameChars = 255;

// The name as the reader gets it back: at most 255 characters, with no line feed in them.
std::string StoredName(std::string_view name)
{
    std::string text(name.substr(0, kNameChars));
    // The name has one line in the block; a line feed in it would put its rest where the first
    // layer's numbers belong.
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

void WriteTo(const std::filesystem::path& path, const Instrument& instrument)
{
    SaveRecordFile(path, instrument, files::kCantSaveInstrument, WriteInstrument);
}

} // namespace

void ReadInstrument(std::istream& in, Instrument& instrument)
{
    const std::optional<int> version = text::FindBlockHeader(in, kMarker);
    if (!version || *version > kNewestVersion)
        throw FileError(files::kBadInstrumentVersion);
    ClearInstrument(instrument);

    std::string name;
    text::ReadLine(in, name, kNameChars);
    SetText(instrument.name, name);
    for (Layer& layer : instrument.layers) {
        text::ReadNumber(in, layer.active);
        text::ReadNumber(in, layer.program);
        text::ReadNumber(in, layer.velocity);
        text::ReadNumber(in, layer.transpose);
        text::ReadNumber(in, layer.bendDown);
        text::ReadNumber(in, layer.bendUp);
        // A 1.0 block has no such numbers, so delay and bank keep what ClearInstrument gave them.
        if (*version != kSixNumbersVersion) {
            text::ReadNumber(in, layer.delay);
            text::ReadNumber(in, layer.bank);
        }
    }
}

void WriteInstrument(std::ostream& out, const Instrument& instrument)
{
    out << kHeader << text::kLineEnd << StoredName(GetText(instrument.name)) << text::kLineEnd;
    for (const Layer& l : instrument.layers) {
        out << l.active << ' ' << l.program << ' ' << l.velocity << ' ' << l.transpose << ' ' << l.bendDown
            << ' ' << l.bendUp << ' ' << l.delay << ' ' << l.bank << text::kLineEnd;
    }
}

void LoadInstrument(const std::filesystem::path& path, Instrument& instrument)
{
    LoadRecordFile(path, instrument, files::kCantOpenInstrument, &Instrument::fileName,
        [](std::istream& in, Instrument& read) {
            // ReadInstrument clears only after it accepts the version. This earlier clear is what
            // leaves the instrument cleared on a bad version, because LoadRecordFile copies the
            // result back even when the read throws.
            ClearInstrument(read);
            ReadInstrument(in, read);
        });
}

void SaveInstrument(const std::filesystem::path& path, Instrument& instrument)
{
    // Set before the write, so the new name stays in the record even when the write throws.
    SetText(instrument.fileName, RecordPathText(path));
    // The path itself, not the stored name, which may have been cut to 255 bytes.
    WriteTo(path, instrument);
}

void SaveInstrument(const Instrument& instrument)
{
    SaveNamedRecordFile(instrument, instrument.fileName, files::kCantSaveInstrument, WriteInstrument);
}

} // namespace velkor
