// Any input read as the configuration file against a fixed list of devices: no crash, no
// sanitizer report, only the reader's own error texts, and a configuration that was read
// through (names shorter than a line read, which longer names cannot be) writes and reads
// back unchanged.
// The input comes through the bounded read of the file readers (BoundedInput.h).
#include "BoundedInput.h"
#include "ConfigFile.h"
#include "FileError.h"
#include "FuzzCheck.h"
#include "RecordingMidiPort.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

using namespace velkor;

namespace {

const RecordingMidiService& Devices()
{
    static const RecordingMidiService midi(
        { "Keys", "Only PC keyboard", "Keys", "*UNDEFINED*" }, { "Synth", " Synth", "*UNDEFINED*" }, 1);
    return midi;
}

bool IsDeviceText(const std::string& text)
{
    return text == "MIDI IN device is undefined." || text == "MIDI OUT device is undefined."
        || text == "MIDI IN and OUT device is undefined.";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FileContents contents = ThroughBoundedRead(data, size);
    const bool tooLarge = contents.result == FileRead::TooLarge;
    std::istringstream in(std::move(contents.bytes));
    Config read;
    try {
        ReadConfig(in, read, Devices());
    } catch (const FileError& e) {
        FUZZ_CHECK(!tooLarge || std::string(e.what()) == files::kIncompatibleConfig);
        const std::string text = e.what();
        if (text == files::kIncompatibleConfig) {
            FUZZ_CHECK(read == Config{});
            return 0;
        }
        if (text == files::kFirstStart)
            return 0;
        FUZZ_CHECK(IsDeviceText(text));
    }
    FUZZ_CHECK(!tooLarge); // an input above the bound has no header
    FUZZ_CHECK(read.midiInSelection >= -1 && read.midiInSelection <= Devices().InputCount());
    FUZZ_CHECK(read.midiOutDevice >= -1 && read.midiOutDevice < Devices().OutputCount());

    if (GetText(read.midiInName).size() >= 127 || GetText(read.midiOutName).size() >= 127)
        return 0;
    std::ostringstream out;
    WriteConfig(out, read);
    std::istringstream again(out.str());
    Config reread;
    try {
        ReadConfig(again, reread, Devices());
    } catch (const FileError& e) {
        FUZZ_CHECK(IsDeviceText(e.what()));
    }
    FUZZ_CHECK(reread == read);
    return 0;
}
