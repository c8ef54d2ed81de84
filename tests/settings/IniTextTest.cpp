#include "IniText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velkor;

namespace {

struct IniCase {
    const char* name;
    const char* text;
    std::optional<std::string> soundFont;
};

TEST(IniValue, ReadsTheSynthSettingsAsUsersWriteThem)
{
    const IniCase cases[] = {
        { "plain", "[synth]\nsoundFont=/sf/gm.sf2\n", "/sf/gm.sf2" },
        { "CR LF and blanks", "  [ synth ]\r\n soundFont =  /sf/gm.sf2 \r\n", "/sf/gm.sf2" },
        { "quoted with blanks inside", "[synth]\nsoundFont=\" /my fonts/\\\"gm\\\".sf2\"\n",
            " /my fonts/\"gm\".sf2" },
        { "another section", "[other]\nsoundFont=/no.sf2\n[synth]\naudioDriver=alsa\n", std::nullopt },
        { "after another section", "[synth]\nsoundFont=/yes.sf2\n[other]\nsoundFont=/no.sf2\n", "/yes.sf2" },
        { "comments", "[synth]\n;soundFont=/no.sf2\n# soundFont=/no.sf2\n", std::nullopt },
        { "the last one counts", "[synth]\nsoundFont=/a.sf2\nsoundFont=/b.sf2", "/b.sf2" },
        { "empty value", "[synth]\nsoundFont=\n", "" },
        { "keys are case-sensitive", "[synth]\nsoundfont=/no.sf2\n", std::nullopt },
        { "no section", "soundFont=/no.sf2\n", std::nullopt },
        { "binary junk", "\x01\x02[synth\n=\n\0\n", std::nullopt },
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IniValue(c.text, "synth", "soundFont"), c.soundFont);
    }
}

} // namespace
