#include "PortNames.h"
#include "PortCatalog.h"
#include "RecordingMidiPort.h"
#include "SystemMidiService.h"
#ifdef VELKOR_HAVE_JACK
#include "JackMidiService.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace velkor {
namespace {

TEST(PortNames, DisplayNameIsCutTo126BytesOnACharacterBoundary)
{
    EXPECT_EQ(PortDisplayName("JACK", "keys:out"), "JACK: keys:out");

    const std::string longName(200, 'x');
    const std::string cut = PortDisplayName("ALSA", longName);
    EXPECT_EQ(cut.size(), 126u);
    EXPECT_EQ(cut.substr(0, 6), "ALSA: ");

    // "é" is two bytes; with the prefix of 6 its second byte would be byte 127.
    const std::string accented = std::string(119, 'a') + "\xC3\xA9" + "zz";
    const std::string cutAccented = PortDisplayName("JACK", accented);
    EXPECT_EQ(cutAccented.size(), 125u);
    EXPECT_EQ(cutAccented.back(), 'a');
}

TEST(PortNames, AlsaAddressIsDropped)
{
    struct Case {
        const char* listed;
        const char* stable;
    };
    const Case cases[] = {
        { "Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0" },
        { "USB Keys:USB Keys MIDI 1 20:0", "USB Keys:USB Keys MIDI 1" },
        { "Synth:out 128:12", "Synth:out" },
        { "Synth:out", "Synth:out" }, // nothing to drop
        { "Synth:out 14", "Synth:out 14" }, // not an address
        { "Synth:out :0", "Synth:out :0" },
        { "14:0", "14:0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutAlsaAddress(c.listed), c.stable) << c.listed;
}

TEST(PortNames, NaturalOrderIsTotal)
{
    std::vector<std::string> names = { "system:midi_capture_10", "b:in", "system:midi_capture_2", "a:z",
        "system:midi_capture_1", "a:Z", "x:p01", "x:p1" };
    std::sort(names.begin(), names.end(),
        [](const std::string& a, const std::string& b) { return PortNameLess(a, b); });
    const std::vector<std::string> expected = { "a:Z", "a:z", "b:in", "system:midi_capture_1",
        "system:midi_capture_2", "system:midi_capture_10", "x:p01", "x:p1" };
    EXPECT_EQ(names, expected);
    for (const std::string& n : names)
        EXPECT_FALSE(PortNameLess(n, n));
}

constexpr PortNaming kAlsa{ &AlsaStableName, "velkor" };

// An ALSA sequencer's port lists as RtMidi names them, listed through a catalog.
struct FakeAlsa {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    int listings = 0;
    PortCatalog catalog{ "ALSA", [this](bool in) {
                            ++listings;
                            return ListedNames(in ? inputs : outputs, kAlsa);
                        } };

    std::vector<std::string> Shown(bool in)
    {
        std::vector<std::string> names;
        for (int i = 0, n = catalog.Count(in); i < n; ++i)
            names.push_back(catalog.DisplayName(in, i));
        return names;
    }
};

TEST(PortCatalog, ListsAlsaPortsByStableNamesButNeverTheProgramsOwn)
{
    const std::string longClient(150, 'k');
    FakeAlsa alsa;
    alsa.inputs = { "Midi Through:Midi Through Port-0 14:0", "velkor:in_1 130:0", "Keys:Keys MIDI 1 20:0",
        "Keys:Keys MIDI 1 24:0", "", longClient + ":out 28:0", "velkor:out_1 130:1", "velkorama:out 131:0" };
    alsa.outputs = { "velkor:in_1 130:0" };
    const std::vector<std::string> expected
        = { "ALSA: Midi Through:Midi Through Port-0", "ALSA: Keys:Keys MIDI 1", "ALSA: Keys:Keys MIDI 1",
              "ALSA: " + longClient.substr(0, kMaxPortNameLength - 6), "ALSA: velkorama:out" };
    EXPECT_EQ(alsa.Shown(true), expected);
    EXPECT_EQ(alsa.Shown(false), std::vector<std::string>{});
}

// A port is opened on a fresh look at the system: found by its name, and among ports of
// the same name by its place, so that the first one listed finds the first one there.
TEST(PortCatalog, FindsAListedPortAgainByNameAndOccurrence)
{
    const std::string thru = "Midi Through:Midi Through Port-0 14:0";
    const std::vector<std::string> listedFrom = { "Keys:Keys MIDI 1 20:0", thru, "Keys:Keys MIDI 1 24:0" };
    const std::vector<std::string> listed = ListedNames(listedFrom, kAlsa);
    struct Case {
        const char* what;
        std::vector<std::string> now;
        int expected[3]; // for listed[0], [1], [2]
    };
    const Case cases[] = {
        { "unchanged", listedFrom, { 0, 1, 2 } },
        { "replugged, own port first",
            { "velkor:in_1 130:0", "Keys:Keys MIDI 1 24:0", thru, "Keys:Keys MIDI 1 28:0" }, { 1, 2, 3 } },
        { "one of the two left", { thru, "Keys:Keys MIDI 1 28:0" }, { 1, 0, -1 } },
        { "nothing left", {}, { -1, -1, -1 } },
    };
    for (const Case& c : cases)
        for (std::size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(FindListedPort(listed, i, c.now, kAlsa), c.expected[i]) << c.what << ", listed " << i;
    EXPECT_EQ(FindListedPort(listed, 3, listedFrom, kAlsa), -1);
}

// Names are cut only where they are shown: two ports whose names differ past the cut look
// the same to the user, and each still opens its own port.
TEST(PortCatalog, ANameCutWhereShownStillOpensItsOwnPort)
{
    const std::string stem(kMaxPortNameLength, 's');
    FakeAlsa alsa;
    alsa.outputs = { "Synth:" + stem + "A 20:0", "Synth:" + stem + "B 21:0" };
    ASSERT_EQ(alsa.catalog.Count(false), 2);
    EXPECT_EQ(alsa.catalog.DisplayName(false, 0), alsa.catalog.DisplayName(false, 1));
    EXPECT_EQ(alsa.catalog.DisplayName(false, 0).size(), kMaxPortNameLength);
    const std::vector<std::string> swapped = { alsa.outputs[1], alsa.outputs[0] };
    EXPECT_EQ(FindListedPort(alsa.catalog.Names(false), 0, swapped, kAlsa), 1);
    EXPECT_EQ(FindListedPort(alsa.catalog.Names(false), 1, swapped, kAlsa), 0);
}

// Names and opens refer to the latest listing; an open lists first only when that listing
// found nothing (before any listing, or while the system had no ports).
TEST(PortCatalog, NamesAndOpensReferToTheLatestListing)
{
    FakeAlsa alsa;
    alsa.inputs = { "A:a 20:0", "B:b 21:0" };
    const std::string* opened = alsa.catalog.ForOpen(true, 1);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(*opened, "B:b");
    EXPECT_EQ(alsa.listings, 1);

    alsa.inputs = { "C:c 22:0" }; // not listed again yet
    EXPECT_EQ(alsa.catalog.DisplayName(true, 1), "ALSA: B:b");
    ASSERT_NE(alsa.catalog.ForOpen(true, 0), nullptr);
    EXPECT_EQ(*alsa.catalog.ForOpen(true, 0), "A:a");
    EXPECT_EQ(alsa.listings, 1);

    EXPECT_EQ(alsa.catalog.Count(true), 1);
    EXPECT_EQ(alsa.catalog.DisplayName(true, 0), "ALSA: C:c");
    EXPECT_EQ(alsa.catalog.DisplayName(true, 1), "");
    EXPECT_EQ(alsa.catalog.DisplayName(true, -1), "");
    EXPECT_EQ(alsa.catalog.ForOpen(true, 1), nullptr);
}

TEST(PortNames, WinMmDeviceNumberIsDropped)
{
    struct Case {
        const char* listed;
        const char* stable;
    };
    const Case cases[] = {
        { "USB Keys 1", "USB Keys" },
        { "USB Keys 12", "USB Keys" },
        { "Synth2", "Synth2" }, // no space: part of the name
        { "Synth", "Synth" },
        { "7", "7" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinMmStableName(c.listed), c.stable) << c.listed;
}

// The combined service numbers the second backend's ports on from the first's and sends
// every call to the backend that owns the port.
TEST(SystemMidiService, NumbersBackendsOneAfterTheOther)
{
    auto alsa = std::make_unique<RecordingMidiService>(
        std::vector<std::string>{ "ALSA: a:1", "ALSA: a:2" }, std::vector<std::string>{ "ALSA: a:out" });
    auto jack = std::make_unique<RecordingMidiService>(std::vector<std::string>{ "JACK: keys:out" },
        std::vector<std::string>{ "JACK: synth:in", "JACK: fluid:midi" });
    RecordingMidiService& alsaRef = *alsa;
    RecordingMidiService& jackRef = *jack;
    std::vector<std::unique_ptr<MidiService>> backends;
    backends.push_back(std::move(alsa));
    backends.push_back(std::move(jack));
    SystemMidiService service(std::move(backends));

    ASSERT_EQ(service.InputCount(), 3);
    EXPECT_EQ(service.InputName(0), "ALSA: a:1");
    EXPECT_EQ(service.InputName(2), "JACK: keys:out");
    EXPECT_EQ(service.InputName(3), "");
    EXPECT_EQ(service.InputName(-1), "");
    ASSERT_EQ(service.OutputCount(), 3);
    EXPECT_EQ(service.OutputName(0), "ALSA: a:out");
    EXPECT_EQ(service.OutputName(2), "JACK: fluid:midi");

    struct Handler : MidiInputHandler {
        void OnMidiInput(ShortMsg) noexcept override { }
    } handler;
    auto in = service.OpenInput(2, handler);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(jackRef.OpenInputs(), 1);
    EXPECT_EQ(alsaRef.OpenInputs(), 0);
    auto out = service.OpenOutput(2);
    ASSERT_NE(out, nullptr);
    out->Send(MakeMsg(0x90, 60, 100));
    ASSERT_EQ(jackRef.Entries().size(), 1u);
    EXPECT_EQ(jackRef.Entries()[0].port, 1);
    EXPECT_EQ(service.OpenOutput(3), nullptr);
    EXPECT_EQ(service.OpenInput(-1, handler), nullptr);
}

#ifdef VELKOR_HAVE_JACK
// No server under that name: nothing is listed, nothing opens, nothing throws.
TEST(JackMidiService, WithoutServerListsNothing)
{
    setenv("JACK_DEFAULT_SERVER", "velkor-test-no-such-server", 1);
    JackMidiService service;
    EXPECT_EQ(service.InputCount(), 0);
    EXPECT_EQ(service.OutputCount(), 0);
    EXPECT_EQ(service.InputName(0), "");
    struct Handler : MidiInputHandler {
        void OnMidiInput(ShortMsg) noexcept override { }
    } handler;
    EXPECT_EQ(service.OpenInput(0, handler), nullptr);
    EXPECT_EQ(service.OpenOutput(0), nullptr);
    EXPECT_FALSE(service.Connected());
    EXPECT_EQ(service.ClientName(), "");
    unsetenv("JACK_DEFAULT_SERVER");
}
#endif

} // namespace
} // namespace velkor
