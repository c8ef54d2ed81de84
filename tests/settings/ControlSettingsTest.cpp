// velkor.conf [controls]: reading, skipped lines with their reasons, and rewriting that
// keeps the rest of the file.
#include "ControlSettings.h"

#include "FileAccess.h"
#include "SetListSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace velkor;

namespace {

using Type = ControlSource::Type;

// Channels are given here as the file writes them, 1 to 16, and stored from 0: channel 10 becomes
// 9.
ControlLine Line(int control, Type type, int channel1, int number)
{
    return { control, { type, channel1 - 1, number } };
}

} // namespace

TEST(ControlSettings, ReadsTheBindingsAndSkipsBadLinesNamingThem)
{
    const std::string text = "[setlist]\n"
                             "nextController=80\n"
                             "[controls]\n"
                             "section2.volume=cc 1 7\n"
                             "; a comment\n"
                             "  section1.on = note 10 36  \n"
                             "section4.volume=cc 1 8\n"
                             "section1.sus=cc 17 7\n"
                             "section1.pb=cc 1 7\n"
                             "section2.volume=cc 2 7\n"
                             "reset=cc 3 80\n"
                             "rubbish\n"
                             "reset=note 16 127\r\n"
                             "[synth]\n"
                             "section1.chorus=cc 1 93\n";
    // The 80 is what rules out "reset=cc 3 80", whatever its channel. The -1 stands for no
    // controller, as no CC number equals it.
    const ControlSettings read = ReadControlSettings(text, 80, -1);
    // ControlOf counts sections from 0, so section2 is 1 here.
    const std::vector<ControlLine> expected = { Line(ControlOf(1, BindableKind::Volume), Type::Controller, 1,
                                                    7),
        Line(ControlOf(0, BindableKind::On), Type::Note, 10, 36), Line(kResetControl, Type::Note, 16, 127) };
    EXPECT_EQ(read.bindings, expected);
    // The first good line wins: section2.volume keeps CC 7 on channel 1, and both later claims are
    // refused. A skipped line claims nothing, so reset can still take note 127 after its CC 80
    // line failed. The parentheses mark adjacent literals that join into one element.
    const std::vector<std::string> problems = {
        ("velkor.conf line 7 \"section4.volume=cc 1 8\" is skipped: there is no control named "
         "\"section4.volume\"."),
        ("velkor.conf line 8 \"section1.sus=cc 17 7\" is skipped: the binding is not "
         "\"cc CHANNEL NUMBER\" or \"note CHANNEL NUMBER\" (channel 1..16, number 0..127)."),
        ("velkor.conf line 9 \"section1.pb=cc 1 7\" is skipped: CC 7 on channel 1 is bound to "
         "section2.volume already."),
        "velkor.conf line 10 \"section2.volume=cc 2 7\" is skipped: section2.volume is bound already.",
        "velkor.conf line 11 \"reset=cc 3 80\" is skipped: controller 80 is the set list's next controller.",
        "velkor.conf line 12 \"rubbish\" is skipped: it is no CONTROL=BINDING line.",
    };
    EXPECT_EQ(read.problems, problems);
}

TEST(ControlSettings, RewritingKeepsEveryOtherLine)
{
    struct Case {
        const char* what;
        std::string before;
        std::vector<ControlLine> bindings;
        std::string after;
    };
    // Reset comes first here but last in the expected texts, so the writer has to sort the lines
    // itself.
    const std::vector<ControlLine> two = { Line(kResetControl, Type::Controller, 16, 64),
        Line(ControlOf(1, BindableKind::Volume), Type::Controller, 1, 7) };
    // New lines take the line ends the file already uses, and CRLF if it is empty. A missing last
    // line end is added before the header. In the replaced section the bindings go before the
    // blank line that closes it.
    const Case cases[] = {
        { "an empty file", "", two, "[controls]\r\nsection2.volume=cc 1 7\r\nreset=cc 16 64\r\n" },
        { "no bindings, no section: unchanged", "[synth]\nsoundFont=a b\n", {}, "[synth]\nsoundFont=a b\n" },
        { "added after the other sections, with their line ends", "[synth]\nsoundFont=a b", two,
            "[synth]\nsoundFont=a b\n[controls]\nsection2.volume=cc 1 7\nreset=cc 16 64\n" },
        { "replaced in place; comments, bad lines and later sections kept",
            "[setlist]\r\nfile=x\r\n[controls]\r\n; mine\r\nsection1.on=note 10 36\r\nbad line\r\n\r\n"
            "[synth]\r\ngain=1\r\n",
            two,
            "[setlist]\r\nfile=x\r\n[controls]\r\n; mine\r\nbad line\r\nsection2.volume=cc 1 7\r\n"
            "reset=cc 16 64\r\n\r\n[synth]\r\ngain=1\r\n" },
        { "forgotten: the lines go, the section stays", "[controls]\nreset=cc 1 5\n[synth]\n", {},
            "[controls]\n[synth]\n" },
        { "a second block loses its bindings",
            "[controls]\nreset=cc 1 5\n[x]\n[controls]\nsection1.on=cc 1 6\n", two,
            "[controls]\nsection2.volume=cc 1 7\nreset=cc 16 64\n[x]\n[controls]\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string after = WithControlSettings(c.before, c.bindings);
        EXPECT_EQ(after, c.after);
        // Reading the result back shows that each written line is accepted. Kept bad lines become
        // problems and do not add to the count.
        EXPECT_EQ(ReadControlSettings(after, -1, -1).bindings.size(), c.bindings.size());
    }
}

TEST(ControlSettings, FileRoundTripLeavesTheSetListAndSynthAlone)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "velkor-control-settings";
    // The folder name is fixed, so what an aborted run left there has to go first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "velkor.conf";
    const std::string start = "[setlist]\nnextController=80\n[synth]\ngain=0.5\n";
    ASSERT_TRUE(WriteFileAtomically(path, start));

    std::vector<ControlLine> bindings;
    bindings.reserve(kBindableCount);
    // Each control gets its own number, so no two bindings clash: control 17 becomes note 17 on
    // channel 2. Controller 80 is reserved in the load below, so the comparison holds only while
    // kBindableCount is at most 80.
    for (int control = 0; control < kBindableCount; ++control)
        bindings.push_back(
            Line(control, control % 2 == 0 ? Type::Controller : Type::Note, 1 + control % 16, control));
    ASSERT_TRUE(SaveControlSettings(path, bindings));
    const ControlSettings read = LoadControlSettings(path, 80, -1);
    EXPECT_EQ(read.bindings, bindings);
    EXPECT_TRUE(read.problems.empty());
    EXPECT_EQ(LoadSetListSettings(path).controls.nextController, 80);

    ASSERT_TRUE(SaveControlSettings(path, {}));
    // Saving no bindings removes their lines but keeps the header that the first save appended.
    EXPECT_EQ(ReadRegularFile(path).bytes, start + "[controls]\n");
    std::filesystem::remove_all(dir);
}
