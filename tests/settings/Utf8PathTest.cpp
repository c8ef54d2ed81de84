// Paths made from UTF-8 text and kept as UTF-8 text, in a folder whose name is not ASCII:
// on Windows a narrow string is read in the ANSI code page, so "Jürgen" would name another
// folder ("JÃ¼rgen") and the file beside the program would never be found.
#include "Utf8Path.h"
#include "ConfigFile.h"
#include "InstrumentFile.h"
#include "RecordingMidiPort.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace velkor;
using velkor::test::TempFolder;

namespace {

constexpr const char* kJuergen = "J\xC3\xBCrgen"; // "Jürgen" in UTF-8

// The folder's own name as the system spells it, never read through a narrow string.
std::filesystem::path SystemJuergen() { return std::filesystem::path(u8"J\u00FCrgen"); }

TEST(Utf8Path, ConfigFileBesideAProgramInANonAsciiFolder)
{
    const TempFolder dir;
    // The program's folder as the window has it: UTF-8 text.
    const std::string programDir = Utf8FromPath(dir.Path()) + "/" + kJuergen;
    const std::filesystem::path folder = PathFromUtf8(programDir);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(std::filesystem::is_directory(dir.Path() / SystemJuergen()));
    EXPECT_EQ(Utf8FromPath(folder), programDir);

    Config saved;
    SetText(saved.midiInName, "Keys");
    SetText(saved.midiOutName, "Synth");
    SaveConfig(folder / "velkor.ini", saved);
    ASSERT_TRUE(std::filesystem::is_regular_file(dir.Path() / SystemJuergen() / "velkor.ini"));

    // Found beside the program, and read back.
    const std::filesystem::path path = ConfigFilePath(folder, [](const char*) { return std::nullopt; });
    EXPECT_EQ(path, dir.Path() / SystemJuergen() / "velkor.ini");
    const RecordingMidiService midi({ "Keys" }, { "Synth" });
    Config loaded;
    LoadConfig(PathFromUtf8(Utf8FromPath(path)), loaded, midi);
    EXPECT_EQ(GetText(loaded.midiInName), "Keys");
    EXPECT_EQ(loaded.midiOutDevice, 0);
}

TEST(Utf8Path, InstrumentSavedByItsRecordedNameInANonAsciiFolder)
{
    const TempFolder dir;
    std::filesystem::create_directories(dir.Path() / SystemJuergen());
    const std::filesystem::path path = dir.Path() / SystemJuergen() / u8"\u00C9tude.vki";

    Instrument inst;
    SetText(inst.name, "Strings");
    SaveInstrument(path, inst);
    // The record keeps UTF-8, and saving by that text writes the same file.
    const std::string text = Utf8FromPath(dir.Path()) + "/" + kJuergen + "/\xC3\x89tude.vki";
    EXPECT_EQ(PathFromUtf8(GetText(inst.fileName)), PathFromUtf8(text).lexically_normal());
    SetText(inst.name, "Brass");
    SaveInstrument(inst);

    Instrument loaded;
    LoadInstrument(path, loaded);
    EXPECT_EQ(GetText(loaded.name), "Brass");
    EXPECT_EQ(GetText(loaded.fileName), GetText(inst.fileName));
}

TEST(Utf8Path, TextThatIsNotUtf8StillNamesAFile)
{
    // "Jürgen" in Latin-1: Windows reads it as such (old files written in a Western code
    // page); elsewhere the bytes are the name.
    const std::filesystem::path path = PathFromUtf8("J\xFCrgen");
#ifdef _WIN32
    EXPECT_EQ(path, SystemJuergen());
#else
    EXPECT_EQ(path.native(), "J\xFCrgen");
#endif
}

} // namespace
