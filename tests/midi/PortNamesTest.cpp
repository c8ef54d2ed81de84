#include "PortNames.h"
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
