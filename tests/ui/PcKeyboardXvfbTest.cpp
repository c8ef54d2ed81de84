// The built program on an X server of its own: real key presses (through the X test
// extension) on its focused button 1081 reach a JACK test client as notes, sustain and
// note-offs, the X server's auto-repeat of a held key plays nothing more, however late the
// program reads its events, and a held key ends when the focus or the window moves on.
// Nothing-more is seen by a marker key played after the keys under test: once its note has
// arrived, whatever they played has arrived before it.
//
// Runs under xvfb-run, which CTest starts with VELKOR_TEST_XVFB set, so that the keys
// never go to a desktop the test happens to be started on.
#include <JackTestServer.h>
#include <WaitFor.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

using ByteList = std::vector<std::vector<int>>;

// Runs xdotool; its standard output, or nothing when it failed.
std::optional<QString> Xdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(15000) || xdotool.exitStatus() != QProcess::NormalExit
        || xdotool.exitCode() != 0) {
        qWarning("xdotool %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
            xdotool.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

// Whether an "Exit" question is on screen now (xdotool fails when it finds no window).
bool ExitQuestionShown()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--name", "^Exit$" });
    return xdotool.waitForFinished(15000) && xdotool.exitCode() == 0;
}

// Keeps a key down for a time of the X server's: this is what is played, not a wait for
// something to happen.
void Hold(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

// Section 1, channel 0: velocity 96 + offset 64 held at 127, scaled by the layer's 127 to
// 126; the note-off as a note-on with velocity 0.
std::vector<int> On(int note) { return { 0x90, note, 126 }; }
std::vector<int> Off(int note) { return { 0x90, note, 0 }; }

// V, pressed and let go: the note that tells the program has read every key event before it
// (the X server delivers them in order) and that button 1081 has the focus.
constexpr int kMarkerNote = 53;

} // namespace

// One program on one X server and one JACK server for the whole run, its steps in order:
// the start, a held key with the pedal, keys held while the focus leaves, and Esc.
class PcKeyboardXvfbTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aHeldKeyAndThePedalPlayOnceThroughTheAutoRepeat();
    void aHeldKeyEndsWhenTheFocusLeaves_data();
    void aHeldKeyEndsWhenTheFocusLeaves();
    void escAsksToExitOnlyAwayFromTheButton();
    void cleanupTestCase();

private:
    // Alt+P, the button's mnemonic, gives it the focus; then the marker. What arrived
    // before it goes; false when the marker did not arrive.
    bool FocusTheButton();
    // Plays the marker and waits for it; what arrived before it, without it.
    std::optional<ByteList> UpToTheMarker();

    velkor::test::JackTestServer server_;
    velkor::test::JackTestClient client_;
    QTemporaryDir dir_;
    QProcess velkor_;
    QProcess other_; // another program's window (xev's), for the focus to go to
    QString window_; // the program's X window
};

void PcKeyboardXvfbTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("VELKOR_TEST_XVFB") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server of its own: run through CTest with xvfb-run installed");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xev")).isEmpty())
        QSKIP("xdotool or xev (x11-utils) is not installed");
    if (!velkor::test::JackTestServer::Installed())
        QSKIP("jackd is not installed");
    QVERIFY2(server_.Start(), server_.Error().c_str());
    QVERIFY2(client_.Open(), client_.Error().c_str());

    // The program reads velkor.ini beside itself: a copy in a folder of its own, playing
    // from the PC keyboard alone into the test client.
    const QString program = dir_.filePath(QStringLiteral("velkor"));
    QVERIFY(QFile::copy(QStringLiteral(VELKOR_PROGRAM), program));
    QFile ini(dir_.filePath(QStringLiteral("velkor.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("VELKOR V1.23\r\nOnly PC keyboard\r\n");
    ini.write(("JACK: " + client_.InputPort() + "\r\n").c_str());
    ini.write("0\r\n0\r\n0\r\n0\r\n1\r\n");
    ini.close();

    QProcessEnvironment environment
        = QProcessEnvironment::systemEnvironment(); // DISPLAY, JACK_DEFAULT_SERVER
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data"))); // its takes
    velkor_.setProcessEnvironment(environment);
    velkor_.setProcessChannelMode(QProcess::ForwardedChannels);
    velkor_.start(program, {});
    QVERIFY(velkor_.waitForStarted());

    // The deferred start has run once every section's five messages have arrived.
    QVERIFY2(client_.WaitForReceived(15, std::chrono::seconds(20)), "the sections' settings did not arrive");
    const auto window = Xdotool({ "search", "--sync", "--onlyvisible", "--name", "Velkor Performer" });
    QVERIFY2(window && !window->isEmpty(), "the program's window did not appear");
    window_ = window->split(QLatin1Char('\n')).first();
    QVERIFY(Xdotool({ "windowfocus", "--sync", window_ }));
    // The name field that had the focus until now commits and sends section 1 once more as
    // it loses it.
    QVERIFY2(FocusTheButton(), "the PC keys do not play after Alt+P");
}

// Z held for longer than the auto-repeat delay, the space bar pressed meanwhile, then both
// released: the X server's auto-repeat of a held key plays nothing more, however late the
// program reads its events.
void PcKeyboardXvfbTest::aHeldKeyAndThePedalPlayOnceThroughTheAutoRepeat()
{
    QVERIFY(Xdotool({ "keydown", "z" }));
    Hold(std::chrono::milliseconds(1200));
    QVERIFY(Xdotool({ "keydown", "space" }));
    Hold(std::chrono::milliseconds(800));
    QVERIFY(Xdotool({ "keyup", "z" }));
    QVERIFY(Xdotool({ "keyup", "space" }));
    // Sustain 64 and 0.
    const auto played = UpToTheMarker();
    QVERIFY2(played, "the keys after the held ones did not play");
    QCOMPARE(*played, (ByteList{ On(48), { 0xB0, 64, 64 }, Off(48), { 0xB0, 64, 0 } }));
}

void PcKeyboardXvfbTest::aHeldKeyEndsWhenTheFocusLeaves_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("note");
    QTest::addColumn<bool>("toOtherProgram"); // else to the next control
    QTest::newRow("Tab") << QStringLiteral("x") << 50 << false;
    QTest::newRow("another program's window") << QStringLiteral("c") << 52 << true;
}

// A held key goes up when the focus leaves the button (Tab) and when another program's
// window takes the input focus; its key-up, which then goes elsewhere, adds nothing.
void PcKeyboardXvfbTest::aHeldKeyEndsWhenTheFocusLeaves()
{
    QFETCH(QString, key);
    QFETCH(int, note);
    QFETCH(bool, toOtherProgram);
    QStringList leave{ "key", "Tab" };
    if (toOtherProgram) {
        if (other_.state() == QProcess::NotRunning) {
            other_.setProcessChannelMode(QProcess::MergedChannels); // xev's report, unread
            other_.start(QStringLiteral("xev"),
                { QStringLiteral("-name"), QStringLiteral("Other program"), QStringLiteral("-geometry"),
                    QStringLiteral("100x100+900+650"), QStringLiteral("-event"), QStringLiteral("focus") });
            QVERIFY(other_.waitForStarted());
        }
        const auto otherWindow
            = Xdotool({ "search", "--sync", "--onlyvisible", "--name", "^Other program$" });
        QVERIFY2(otherWindow && !otherWindow->isEmpty(), "the other program's window did not appear");
        leave = QStringList{ "windowfocus", "--sync", otherWindow->split(QLatin1Char('\n')).first() };
    }
    QVERIFY(Xdotool({ "keydown", key }));
    QVERIFY2(client_.WaitForReceived(1, std::chrono::seconds(10)), "the held key did not play");
    QVERIFY(Xdotool(leave));
    QVERIFY2(client_.WaitForReceived(2, std::chrono::seconds(10)), "the held key did not end");
    QVERIFY(Xdotool({ "keyup", key }));
    // xdotool lets Alt up before P: P's key-up then reaches the button and sends P's
    // note-off, as a key-up without its key-down does.
    QVERIFY(Xdotool({ "windowfocus", "--sync", window_ }));
    QVERIFY(Xdotool({ "key", "--delay", "50", "alt+p" }));
    const auto played = UpToTheMarker();
    QVERIFY2(played, "the PC keys do not play after Alt+P");
    QCOMPARE(*played, (ByteList{ On(note), Off(note), Off(88) }));
}

// Esc is silent while the button has the focus; once Tab has moved it on, Esc asks
// "Exit". A stray Enter answers No and the show goes on; Alt+Y answers Yes.
void PcKeyboardXvfbTest::escAsksToExitOnlyAwayFromTheButton()
{
    QVERIFY(Xdotool({ "key", "Escape" }));
    const auto played = UpToTheMarker(); // the button still has the focus: Esc was read
    QVERIFY2(played, "the PC keys do not play after Esc");
    QCOMPARE(*played, ByteList{});
    QCOMPARE(velkor_.state(), QProcess::Running);
    QVERIFY(Xdotool({ "search", "--onlyvisible", "--name", "^Exit$" }) == std::nullopt);
    const auto askExit = [] {
        const auto question = Xdotool({ "search", "--sync", "--onlyvisible", "--name", "^Exit$" });
        return question && !question->isEmpty()
            && Xdotool({ "windowfocus", "--sync", question->split(QLatin1Char('\n')).first() });
    };
    QVERIFY(Xdotool({ "key", "Tab", "Escape" }));
    QVERIFY2(askExit(), "Esc away from the button did not ask to exit");
    QVERIFY(Xdotool({ "key", "Return" }));
    // The question goes, the window stays and asks again.
    QVERIFY2(velkor::test::WaitFor([] { return !ExitQuestionShown(); }, std::chrono::seconds(10)),
        "Enter did not answer the question");
    QVERIFY(Xdotool({ "windowfocus", "--sync", window_ }));
    QVERIFY(Xdotool({ "key", "Escape" }));
    QVERIFY2(askExit(), "Esc did not ask to exit again");
    QVERIFY(Xdotool({ "key", "alt+y" }));
    QVERIFY2(velkor_.waitForFinished(10000), "Alt+Y did not end the program");
    QCOMPARE(velkor_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velkor_.exitCode(), 0);
}

void PcKeyboardXvfbTest::cleanupTestCase()
{
    for (QProcess* process : { &other_, &velkor_ }) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

bool PcKeyboardXvfbTest::FocusTheButton()
{
    // On a loaded machine the first Alt+P can reach the window before it reads its
    // shortcuts, and is lost; a second one on the focused button only focuses it again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Xdotool({ "key", "--delay", "50", "alt+p" }))
            return false;
        if (UpToTheMarker().has_value())
            return true;
    }
    return false;
}

std::optional<ByteList> PcKeyboardXvfbTest::UpToTheMarker()
{
    // Alt+P clicks the button a moment after it takes the focus (the click is animated):
    // until then V plays nothing, and it is pressed again.
    const auto markerEnded = [this] {
        const ByteList got = client_.ReceivedBytes();
        return std::find(got.begin(), got.end(), Off(kMarkerNote)) != got.end();
    };
    bool arrived = false;
    for (int i = 0; i < 40 && !arrived; ++i) {
        if (!Xdotool({ "key", "v" }))
            return std::nullopt;
        arrived = velkor::test::WaitFor(markerEnded, std::chrono::milliseconds(250));
    }
    ByteList got = client_.ReceivedBytes();
    client_.Clear();
    const auto marker = std::find(got.begin(), got.end(), On(kMarkerNote));
    if (!arrived || marker == got.end())
        return std::nullopt;
    got.erase(marker, got.end());
    return got;
}

QTEST_GUILESS_MAIN(PcKeyboardXvfbTest)
#include "PcKeyboardXvfbTest.moc"
