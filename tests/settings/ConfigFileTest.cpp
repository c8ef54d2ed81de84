/*
 * Checks the settings file: an exact header line, the names of the MIDI input and output, then
 * five numeric options. Devices are stored by name and looked up in the lists of a MidiService, so
 * the RecordingMidiService of a test decides which index a name gets or whether it is undefined. A
 * read can fill in the Config and still throw, so many tests start from Flipped() and check both
 * the error and the values left. The ConfigFilePath tests check where the file belongs, given a
 * program folder and a made-up environment.
 */
#include "ConfigFile.h"
#include "FileError.h"
#include "RecordingMidiPort.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include "OrdinaryUser.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velkor;
using velkor::test::Fixture;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace {

using Names = std::vector<std::string>;

// Config's initial values with every option flipped, so a test sees what was read.
Config Flipped()
{
    // A fresh Config has the options 0 0 0 0 1 in file order and this one 1 1 1 1 0, so an option
    // that was read differs from one that was left alone.
    Config c;
    c.bankSelect = 1;
    c.lastDigitOnly = 1;
    c.programFromOne = 1;
    c.localControl = 1;
    c.allControllersThrough = 0;
    return c;
}

// Reads text into a copy of start; returns the text thrown, empty when none.
std::string Read(const std::string& text, Config& config, const MidiService& midi)
{
    std::istringstream in(text);
    try {
        // config is changed in place, and what was read before a throw stays in it; callers rely
        // on this when they check the values after an error.
        ReadConfig(in, config, midi);
    } catch (const FileError& e) {
        return e.what();
    }
    return {};
}

std::string Written(const Config& config)
{
    std::ostringstream out;
    WriteConfig(out, config);
    return out.str();
}

TEST(ConfigFile, WritesTheWorkedExampleAndReadsItBack)
{
    const std::string expected
        = "VELKOR V1.23\r\nOnly PC keyboard\r\n*UNDEFINED*\r\n0\r\n0\r\n0\r\n0\r\n1\r\n";
    EXPECT_EQ(Written(Config{}), expected);

    const RecordingMidiService midi({ "Keys" }, { "Synth" });
    Config c = Flipped();
    // The undefined output is reported only after the whole file has been read: the options below
    // have already changed from the flipped values to those of the file.
    EXPECT_EQ(Read(expected, c, midi), "MIDI OUT device is undefined.");
    Config want; // the options as in the file, which are the initial values
    EXPECT_EQ(c, want);
}

TEST(ConfigFile, AcceptsOnlyTheExactHeader)
{
    const RecordingMidiService midi({ "Keys" }, { "Synth" });
    const std::string rest = "Keys\nSynth\n1\n1\n1\n1\n0\n";
    // A single CR before the line feed is dropped. The list of refused headers below has one with
    // two, where the second counts as part of the text.
    for (const char* header : { "VELKOR V1.23\n", "VELKOR V1.23\r\n" }) {
        SCOPED_TRACE(header);
        Config c;
        EXPECT_EQ(Read(header + rest, c, midi), "");
        EXPECT_EQ(c.midiInSelection, 1);
        EXPECT_EQ(c.midiOutDevice, 0);
        EXPECT_EQ(c.bankSelect, 1);
    }
    for (const char* header : { "VELKOR V1.23 \n", "VELKOR V1.23\r\r\n", " VELKOR V1.23\n", "velkor v1.23\n",
             "VELKOR V1.24\n", "VELKOR V1.2\n", "\n", "" }) {
        SCOPED_TRACE(header);
        Config c = Flipped();
        EXPECT_EQ(Read(header + rest, c, midi), files::kIncompatibleConfig);
        // A refused header stops the read before anything is stored, so the names and options keep
        // their former values.
        EXPECT_EQ(c, Flipped());
    }
}

struct DeviceCase {
    const char* what;
    Names inputs;
    Names outputs;
    std::string inLine;
    std::string outLine;
    // Counts from 1, because 0 stands for the PC keyboard, while outDevice is a plain index from
    // 0; -1 means undefined in both. In the first row "Keys" is the third input and gives 3,
    // "Synth" the second output and gives 1.
    int inSelection;
    int outDevice;
    std::string inName; // as read; "*UNDEFINED*" when unmatched
    std::string outName;
    std::string error;
};

// Defined above kDeviceCases because the table copies it while it is being initialized.
const std::string kUndef(kUndefinedDevice);

const DeviceCase kDeviceCases[] = {
    { "found by name at a new index", { "USB A", "USB B", "Keys" }, { "Wavetable", "Synth" }, "Keys", "Synth",
        3, 1, "Keys", "Synth", "" },
    { "the first of two with one name", { "Twin", "Twin" }, { "Twin", "Twin" }, "Twin", "Twin", 1, 0, "Twin",
        "Twin", "" },
    { "the PC keyboard even when a device has its name", { "Only PC keyboard" }, { "Synth" },
        "Only PC keyboard", "Synth", 0, 0, "Only PC keyboard", "Synth", "" },
    { "names are compared exactly", { "keys", "Keys " }, { "synth" }, "Keys", "Synth", -1, -1, kUndef, kUndef,
        "MIDI IN and OUT device is undefined." },
    { "an input that is gone", {}, { "Synth" }, "Keys", "Synth", -1, 0, kUndef, "Synth",
        "MIDI IN device is undefined." },
    { "an output that is gone", { "Keys" }, {}, "Keys", "Synth", 1, -1, "Keys", kUndef,
        "MIDI OUT device is undefined." },
    { "the undefined marker never matches", { kUndef }, { kUndef }, kUndef, kUndef, -1, -1, kUndef, kUndef,
        "MIDI IN and OUT device is undefined." },
    { "blanks are part of the name", { " Keys" }, { "Synth  " }, " Keys", "Synth  ", 1, 0, " Keys", "Synth  ",
        "" },
};

TEST(ConfigFile, FindsDevicesByName)
{
    for (const DeviceCase& c : kDeviceCases) {
        SCOPED_TRACE(c.what);
        const RecordingMidiService midi(c.inputs, c.outputs);
        Config config = Flipped();
        // The options in the file are the opposite of the flipped ones, so the checks on them
        // below show that they were read even in rows where a device is undefined.
        EXPECT_EQ(Read("VELKOR V1.23\r\n" + c.inLine + "\r\n" + c.outLine + "\r\n0\r\n0\r\n0\r\n0\r\n1\r\n",
                      config, midi),
            c.error);
        EXPECT_EQ(config.midiInSelection, c.inSelection);
        EXPECT_EQ(config.midiOutDevice, c.outDevice);
        // A name without a device is not kept; the undefined marker takes its place.
        EXPECT_EQ(GetText(config.midiInName), c.inName);
        EXPECT_EQ(GetText(config.midiOutName), c.outName);
        EXPECT_EQ(config.bankSelect, 0); // the options are read whatever the devices
        EXPECT_EQ(config.allControllersThrough, 1);
    }
}

struct OptionCase {
    const char* what;
    std::string lines; // after the two names
    std::array<std::int32_t, 5> options; // starting from Flipped(): 1 1 1 1 0
};

// A leading 0 means octal and 0x hexadecimal, so 010 gives 8 and 0X10 gives 16. Reading stops at
// the first thing that is no number, and that option becomes 0: "yes" turns the second from 1 into
// 0 and the last three keep 1 1 0. When the text simply ends, the next option is not touched, so
// after two zeros the third is still 1.
const OptionCase kOptionCases[] = {
    { "plain", "0\n1\n0\n1\n1\n", { 0, 1, 0, 1, 1 } },
    { "octal and hexadecimal", "010\n0x1\n-1\n0X10\n 7 \n", { 8, 1, -1, 16, 7 } },
    { "line boundaries do not matter", "0 0\n\n\n  0\t0 1", { 0, 0, 0, 0, 1 } },
    { "a line that is no number ends the options", "0\nyes\n0\n0\n1\n", { 0, 0, 1, 1, 0 } },
    { "missing lines keep their values", "0\n0\n", { 0, 0, 1, 1, 0 } },
    { "no option lines at all", "", { 1, 1, 1, 1, 0 } },
};

TEST(ConfigFile, ReadsTheOptions)
{
    const RecordingMidiService midi({ "Keys" }, { "Synth" });
    for (const OptionCase& c : kOptionCases) {
        SCOPED_TRACE(c.what);
        Config config = Flipped();
        // Bad or absent option lines are no error: the text thrown is empty in every row, and only
        // the values tell how far the read got.
        EXPECT_EQ(Read("VELKOR V1.23\nKeys\nSynth\n" + c.lines, config, midi), "");
        const std::array<std::int32_t, 5> options = { config.bankSelect, config.lastDigitOnly,
            config.programFromOne, config.localControl, config.allControllersThrough };
        EXPECT_EQ(options, c.options);
    }
}

TEST(ConfigFile, AHeaderAloneLeavesBothDevicesUndefined)
{
    const RecordingMidiService midi({ "Keys" }, { "Synth" });
    Config config = Flipped();
    // Both name lines are absent here and count as undefined, while the options, which have no
    // lines either, keep their flipped values.
    EXPECT_EQ(Read("VELKOR V1.23\r\n", config, midi), "MIDI IN and OUT device is undefined.");
    Config expected = Flipped();
    expected.midiInSelection = -1;
    expected.midiOutDevice = -1;
    SetText(expected.midiInName, kUndefinedDevice);
    SetText(expected.midiOutName, kUndefinedDevice);
    EXPECT_EQ(config, expected);
}

TEST(ConfigFile, ALongNameShiftsTheLinesAfterIt)
{
    const std::string name(127, 'k');
    const RecordingMidiService midi({ name }, { "tail", "Synth" });
    Config config = Flipped();
    // The name line is cut at 127 characters; its rest is read as the output name, and the
    // real output line is taken as the first option, which is no number.
    EXPECT_EQ(Read("VELKOR V1.23\n" + name + "tail\nSynth\n0\n0\n0\n0\n1\n", config, midi), "");
    EXPECT_EQ(config.midiInSelection, 1);
    EXPECT_EQ(GetText(config.midiInName), name);
    // "tail", the rest of the long line, is the first output in the list, so the shift goes
    // through without an error.
    EXPECT_EQ(config.midiOutDevice, 0);
    // "Synth" is tried as the first option, which leaves 0 here and ends the options, so
    // lastDigitOnly keeps its flipped 1.
    EXPECT_EQ(config.bankSelect, 0);
    EXPECT_EQ(config.lastDigitOnly, 1);

    // Exactly 127 characters leave the line end, which reads as an empty output name.
    config = Flipped();
    EXPECT_EQ(Read("VELKOR V1.23\r\n" + name + "\r\nSynth\r\n0\r\n", config, midi),
        "MIDI OUT device is undefined.");
    EXPECT_EQ(config.midiInSelection, 1);
    // "Synth" is again taken as the first option, because the left-over line end has used up the
    // place of the output name.
    EXPECT_EQ(config.bankSelect, 0);
}

TEST(ConfigFile, FirstStartMarkerGreetsAndStops)
{
    const RecordingMidiService midi({ "Keys" }, { "Synth" });
    Config config = Flipped();
    EXPECT_EQ(Read("VELKOR V1.23\r\n*FIRST_START*\r\n", config, midi), files::kFirstStart);
    // Only the input name changes, to the marker itself. The read stops there, so neither the
    // output nor the options are touched, and the second text, which has all its lines, must give
    // the same result.
    Config expected = Flipped();
    SetText(expected.midiInName, kFirstStartMarker);
    EXPECT_EQ(config, expected);

    config = Flipped();
    EXPECT_EQ(Read("VELKOR V1.23\r\n*FIRST_START*\r\nSynth\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", config, midi),
        files::kFirstStart);
    EXPECT_EQ(config, expected);
}

TEST(ConfigFile, EachFailureSaysWhatItIsAndWhichSide)
{
    // The flags tell a caller which side has to be chosen again; they are set only for the
    // problems that concern a device.
    struct Case {
        const char* what;
        std::string text;
        ConfigProblem problem;
        bool inputUndefined;
        bool outputUndefined;
    };
    const Case cases[] = {
        { "wrong header", "VELKOR V1.22\n", ConfigProblem::Incompatible, false, false },
        { "first start", "VELKOR V1.23\n*FIRST_START*\n", ConfigProblem::FirstStart, false, false },
        { "input gone", "VELKOR V1.23\nOther\nSynth\n", ConfigProblem::InputUndefined, true, false },
        { "output gone", "VELKOR V1.23\nKeys\nOther\n", ConfigProblem::OutputUndefined, false, true },
        { "both gone", "VELKOR V1.23\nOther\nOther\n", ConfigProblem::InputAndOutputUndefined, true, true },
    };
    const RecordingMidiService midi({ "Keys" }, { "Synth" });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        Config config;
        try {
            ReadConfig(in, config, midi);
            // Reached only when nothing was thrown; without it a read that wrongly succeeds would
            // pass unnoticed.
            ADD_FAILURE();
        } catch (const ConfigError& e) {
            EXPECT_EQ(e.Problem(), c.problem);
            EXPECT_EQ(e.what(), ConfigProblemText(c.problem));
            EXPECT_EQ(e.IsInformation(), c.problem == ConfigProblem::FirstStart);
            // ReadConfig works on a stream that is already open, so its errors count as a file
            // that was opened. The load below finds no file in the empty folder and reports the
            // opposite.
            EXPECT_TRUE(e.FileOpened());
            EXPECT_EQ(e.InputUndefined(), c.inputUndefined);
            EXPECT_EQ(e.OutputUndefined(), c.outputUndefined);
        }
    }

    const TempFolder dir;
    try {
        Config config;
        LoadConfig(dir / "velkor.ini", config, midi);
        ADD_FAILURE();
    } catch (const ConfigError& e) {
        EXPECT_EQ(e.Problem(), ConfigProblem::CantRead);
        EXPECT_FALSE(e.FileOpened());
        EXPECT_FALSE(e.IsInformation());
    }
}

TEST(ConfigFile, SaveThenLoadGivesTheSameNamesAndOptions)
{
    const TempFolder dir;
    const auto path = dir / "sub" / "velkor" / "velkor.ini"; // the folder is created
    Config saved = Flipped();
    SetText(saved.midiInName, "Keys");
    SetText(saved.midiOutName, "Synth");
    // The two indices are not written to the file, only the names are; the load has to work them
    // out again from the devices it finds.
    saved.midiInSelection = 1;
    saved.midiOutDevice = 0;
    // Options are stored as whole numbers and not reduced to 0 or 1, so -5 has to come back as -5.
    saved.localControl = -5;
    SaveConfig(path, saved);
    EXPECT_EQ(ReadBytes(path), Written(saved));

    // The devices are numbered differently on the next run.
    const RecordingMidiService midi({ "Other", "Keys" }, { "Other", "More", "Synth" });
    Config loaded;
    LoadConfig(path, loaded, midi);
    Config expected = saved;
    // "Keys" is now at index 1 of the inputs, which gives selection 2 as 0 is the PC keyboard;
    // "Synth" is at index 2 of the outputs, which is used as it is.
    expected.midiInSelection = 2;
    expected.midiOutDevice = 2;
    EXPECT_EQ(loaded, expected);
}

TEST(ConfigFile, LoadAndSaveFailures)
{
    const TempFolder dir;
    const RecordingMidiService midi;
    Config config = Flipped();
    try {
        LoadConfig(dir / "velkor.ini", config, midi);
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), files::kCantReadConfig);
    }
    // A file that cannot be opened leaves the caller's settings alone.
    EXPECT_EQ(config, Flipped());

    // A file where the folder should be: neither the folder nor the file can be made.
    WriteBytes(dir / "file", "x");
    try {
        SaveConfig(dir / "file" / "velkor.ini", config);
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), files::kCantWriteConfig);
    }
    // The failed save must not have replaced the plain file that stood in the way.
    EXPECT_EQ(ReadBytes(dir / "file"), "x");
}

TEST(ConfigFile, LoadsFixtureWrittenWithLineFeeds)
{
    // The names contain blanks and colons and are compared whole. The load would throw if the
    // fixture named other devices, so returning normally already shows that both were found.
    const RecordingMidiService midi({ "ALSA: Keystation:Port 1" }, { "JACK: fluidsynth:midi_00" });
    Config config = Flipped();
    LoadConfig(Fixture("config-lf.ini"), config, midi);
    EXPECT_EQ(config.midiInSelection, 1);
    EXPECT_EQ(config.midiOutDevice, 0);
    EXPECT_EQ(config.bankSelect, 1);
    EXPECT_EQ(config.programFromOne, 1);
    EXPECT_EQ(config.allControllersThrough, 0);
}

// The environment of ConfigFilePath, for tests.
EnvLookup Env(std::map<std::string, std::filesystem::path> values)
{
    // The map is moved into the function object, which therefore owns its values and can be used
    // after Env has returned. A variable that is not in the map gives nullopt, which differs from
    // one set to an empty path.
    return [values = std::move(values)](const char* name) -> std::optional<std::filesystem::path> {
        const auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(ConfigFilePath, BesideTheProgramOnlyWhereAPortableCopyStands)
{
    const TempFolder dir;
    // The variables of the different platforms are set together, so the same test runs on each;
    // the expected folder is taken from UserSettingsFolder for that reason.
    const auto env = Env({ { "XDG_CONFIG_HOME", "/xdg" }, { "HOME", "/home/u" }, { "APPDATA", "/appdata" } });
    const std::filesystem::path user = UserSettingsFolder(env) / "velkor.ini";
    // A writable program folder without the file (a system folder, as root sees it) is
    // never where a new file is made.
    EXPECT_EQ(ConfigFilePath(dir.Path(), env), user);
    // Asking for the path must not create the file, or the next question would take the folder for
    // a portable copy.
    EXPECT_FALSE(std::filesystem::exists(dir / "velkor.ini"));
    // One that holds it is a portable copy, whatever it holds.
    WriteBytes(dir / "velkor.ini", "");
    EXPECT_EQ(ConfigFilePath(dir.Path(), env), dir / "velkor.ini");
}

TEST(ConfigFilePath, TheUserFolderIsTheOneOfVelkorConf)
{
    // Each variable points to a different folder, so using the wrong one is noticed; on Windows,
    // for example, APPDATA has to win over LOCALAPPDATA.
    const auto env = Env({ { "XDG_CONFIG_HOME", "/xdg" }, { "HOME", "/home/u" }, { "APPDATA", "/roaming" },
        { "LOCALAPPDATA", "/local" } });
#if defined(_WIN32)
    const std::filesystem::path expected = "/roaming/velkor";
#elif defined(__APPLE__)
    const std::filesystem::path expected = "/home/u/Library/Preferences/velkor";
#else
    const std::filesystem::path expected = "/xdg/velkor";
#endif
    EXPECT_EQ(UserSettingsFolder(env), expected);
    // A program folder that does not exist cannot hold a portable copy, which leaves the user's
    // folder as the answer.
    const std::filesystem::path missing = "/nonexistent-velkor-program-folder";
    EXPECT_EQ(ConfigFilePath(missing, env), expected / "velkor.ini");
    // With no variables set the result is an empty path, which callers have to expect.
    EXPECT_EQ(UserSettingsFolder(Env({})), std::filesystem::path());
}

#if defined(__linux__)
// The order is an absolute XDG_CONFIG_HOME, then .config under HOME, then an empty path.
TEST(ConfigFilePath, FallsBackToTheUsersConfigFolder)
{
    const std::filesystem::path missing = "/nonexistent-velkor-program-folder";
    EXPECT_EQ(ConfigFilePath(missing, Env({ { "XDG_CONFIG_HOME", "/xdg" }, { "HOME", "/home/u" } })),
        "/xdg/velkor/velkor.ini");
    // A relative XDG_CONFIG_HOME is ignored.
    EXPECT_EQ(ConfigFilePath(missing, Env({ { "XDG_CONFIG_HOME", "rel" }, { "HOME", "/home/u" } })),
        "/home/u/.config/velkor/velkor.ini");
    EXPECT_EQ(ConfigFilePath(missing, Env({ { "HOME", "/home/u" } })), "/home/u/.config/velkor/velkor.ini");
    // No user folder known and no portable copy: no place at all, rather than the program's.
    EXPECT_EQ(ConfigFilePath(missing, Env({})), std::filesystem::path());
}

// Finding the file beside the program is not enough: the folder must be writable too. The file
// that wins in BesideTheProgramOnlyWhereAPortableCopyStands loses here, where only the rights on
// the folder differ.
TEST(ConfigFilePath, ReadOnlyProgramFolder)
{
    const TempFolder dir;
    const auto env = Env({ { "HOME", "/home/u" } });
    // Has to be written before the folder is made read-only.
    WriteBytes(dir / "velkor.ini", "");
    ::chmod(dir.Path().c_str(), 0555);
    {
        // Every folder is writable for root: the folder is looked at as an ordinary user.
        const test::OrdinaryUser user;
        if (!user.Bound())
            GTEST_SKIP() << test::OrdinaryUser::WhyNot();
        // A file left beside an installed program does not win over the user's own.
        EXPECT_EQ(ConfigFilePath(dir.Path(), env), "/home/u/.config/velkor/velkor.ini");
    }
    std::filesystem::remove(dir / "velkor.ini");
    {
        const test::OrdinaryUser user;
        // The answer is the same without the file, so in a folder the user cannot write to, its
        // presence makes no difference.
        EXPECT_EQ(ConfigFilePath(dir.Path(), env), "/home/u/.config/velkor/velkor.ini");
    }
    ::chmod(dir.Path().c_str(), 0755);
}
#endif

} // namespace
