/*
 * Checks how one setting is read out of INI text and how one is put back. Both tests walk a table
 * of texts and name the failing row through SCOPED_TRACE. The reader and the writer have to agree
 * on which line counts: where a key is repeated the last line wins, so that is the line a write
 * replaces. Each text that is written goes back through IniValue, which ties quoting and unquoting
 * together.
 */
#include "IniText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velkor;

namespace {

struct IniCase {
    const char* name;
    const char* text;
    // Empty optional: the key is not set in that section. A key with nothing after its equals sign
    // gives an empty string instead, so the two can be told apart.
    std::optional<std::string> soundFont;
};

TEST(IniValue, ReadsTheSynthSettingsAsUsersWriteThem)
{
    // The texts are C strings, so the junk row ends at its NUL and the last line feed is not part
    // of the input.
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

struct WriteCase {
    const char* name;
    const char* text;
    const char* value;
    // Empty optional: the value is refused, as with "a\nb", whose second half would become a line
    // of its own.
    std::optional<std::string> written;
};

TEST(WithIniValue, SetsOneKeyAndKeepsEveryOtherByte)
{
    // Added lines take the line end the text already uses, and CR LF where it has none, as in the
    // empty file or a lone "[setlist]".
    const WriteCase cases[] = {
        { "empty file", "", "80", "[setlist]\r\nnext=80\r\n" },
        { "other section kept, LF kept", "; mine\n[synth]\nsoundFont=/a.sf2\n", "80",
            "; mine\n[synth]\nsoundFont=/a.sf2\n[setlist]\nnext=80\n" },
        { "no line end at the end", "[synth]\nx=1", "80", "[synth]\nx=1\n[setlist]\nnext=80\n" },
        { "replaced in place, CR LF kept", "[setlist]\r\n  next = 7 \r\nprev=1\r\n", "80",
            "[setlist]\r\nnext=80\r\nprev=1\r\n" },
        { "the line that counts is replaced", "[setlist]\nnext=1\n[setlist]\nnext=2\n", "80",
            "[setlist]\nnext=1\n[setlist]\nnext=80\n" },
        { "added after the section's last setting, before its comments",
            "[setlist]\nprev=1\n\n; later\n[synth]\n", "80",
            "[setlist]\nprev=1\nnext=80\n\n; later\n[synth]\n" },
        { "a section header at the very end", "[setlist]", "80", "[setlist]\r\nnext=80\r\n" },
        { "a commented key is not the key", "[setlist]\n;next=1\n", "80", "[setlist]\nnext=80\n;next=1\n" },
        { "blanks at the ends are quoted", "", " a\\b\"c ", "[setlist]\r\nnext=\" a\\\\b\\\"c \"\r\n" },
        { "a quoted-looking value is quoted", "", "\"x\"", "[setlist]\r\nnext=\"\\\"x\\\"\"\r\n" },
        { "a line end cannot be written", "[setlist]\n", "a\nb", std::nullopt },
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> written = WithIniValue(c.text, "setlist", "next", c.value);
        EXPECT_EQ(written, c.written);
        if (written) { // reads back as given
            EXPECT_EQ(IniValue(*written, "setlist", "next"), c.value);
        }
    }
}

} // namespace
