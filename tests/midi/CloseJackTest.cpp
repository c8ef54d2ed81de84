// Closes that the JACK server never answers, and what the user is told when JACK fails.
#include "JackMidiService.h"
#include "JackStatus.h"
#include "JackTestServer.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace velkor {
namespace {

using namespace std::chrono_literals;
using test::JackTestClient;
using test::JackTestServer;
using test::WaitFor;

int FindPort(const MidiService& service, const std::string& name, bool input)
{
    const int count = input ? service.InputCount() : service.OutputCount();
    for (int i = 0; i < count; ++i)
        if ((input ? service.InputName(i) : service.OutputName(i)) == name)
            return i;
    return -1;
}

struct Ignore final : MidiInputHandler {
    void OnMidiInput(ShortMsg) noexcept override { }
};

struct Silence final : JackAudioRenderer {
    void Render(std::uint32_t, std::uint32_t frames, float* left, float* right) noexcept override
    {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
};

// A server that stops calling back (frozen with SIGSTOP) leaves every close without the
// process cycle's answer: each still returns (the test's time limit would catch a hang),
// reports the port it let go, and the sends meanwhile stay bounded as well.
TEST(JackClose, ACloseTheProcessCycleNeverAnswersReturnsAndSaysWhichPort)
{
    VELKOR_REQUIRE_JACKD();
    JackTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    JackTestClient client;
    ASSERT_TRUE(client.Open()) << client.Error();
    JackMidiService service;
    int in = -1;
    int out = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            in = FindPort(service, client.OutputDevice(), true);
            out = FindPort(service, client.InputDevice(), false);
            return in >= 0 && out >= 0;
        },
        10s));
    Ignore handler;
    Silence renderer;
    auto input = service.OpenInput(in, handler);
    auto output = service.OpenOutput(out);
    std::string why;
    auto audio = service.OpenAudioOutput("synth", renderer, why);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(audio, nullptr) << why;
    input->Start();
    ASSERT_TRUE(client.WaitCycles());
    EXPECT_EQ(service.LastError(), "");

    ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
    output->Send(MakeMsg(0x90, 60, 100)); // waits in the ring: no cycle takes it
    output->Reset();
    output->Timed()->ReleaseAll();
    struct Case {
        const char* port;
        std::function<void()> close;
    } const cases[] = {
        { "in_1", [&] { input->Close(); } },
        { "out_1", [&] { output->Close(); } },
        { "synth_left", [&] { EXPECT_FALSE(audio->Close()); } },
    };
    for (const Case& c : cases) {
        c.close();
        EXPECT_NE(service.LastError().find(std::string("the port ") + c.port + " was closed without it"),
            std::string::npos)
            << service.LastError();
    }
    ASSERT_EQ(::kill(server.Pid(), SIGCONT), 0);
}

TEST(JackErrors, AFailedClientOpenSaysWhatJackReported)
{
    struct Case {
        int status;
        const char* text;
    } const cases[] = {
        { JackFailure | JackServerFailed, "no server runs" },
        { JackFailure | JackNameNotUnique | JackServerError,
            "the client name is taken, the server reported an error" },
        { JackFailure | JackVersionError, "the server speaks another protocol version" },
        { JackFailure | JackShmFailure, "the server's shared memory could not be reached" },
        { JackFailure | JackInvalidOption, "an option of the open was invalid" },
        { JackFailure | JackClientZombie, "the server dropped the client" },
        { JackFailure, "the server refused the client" },
        { JackServerStarted, "" }, // tells nothing went wrong
    };
    for (const Case& c : cases)
        EXPECT_EQ(JackStatusText(static_cast<jack_status_t>(c.status)), c.text) << c.status;

    // Without a server, the reason reaches whoever asked for the synthesizer's ports.
    ::setenv("JACK_DEFAULT_SERVER", ("velkor-none-" + std::to_string(::getpid())).c_str(), 1);
    JackMidiService service;
    Silence renderer;
    std::string why;
    EXPECT_EQ(service.OpenAudioOutput("synth", renderer, why), nullptr);
    EXPECT_EQ(why, "no server runs");
}

} // namespace
} // namespace velkor
