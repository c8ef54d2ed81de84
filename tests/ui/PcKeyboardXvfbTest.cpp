// The built program on an X server of its own: real key presses (through the X test
// extension) on its focused button 1081 reach a JACK test client as notes, sustain and
// note-offs, the X server's auto-repeat of a held key plays nothing more, however late the
// program reads its events, and a held key ends when the focus or the window moves on.
//
// Runs under xvfb-run, which CTest starts with VELKOR_TEST_XVFB set, so that the keys
// never go to a desktop the test happens to be started on.
#include <JackTestServer.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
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

void Hold(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

} // namespace

class PcKeyboardXvfbTest : public QObject {
    Q_OBJECT
private slots:
    void realKeysPlayThroughJack();
};

void PcKeyboardXvfbTest::realKeysPlayThroughJack()
{
    if (qEnvironmentVariableIsEmpty("VELKOR_TEST_XVFB") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server of its own: run through CTest with xvfb-run installed");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xev")).isEmpty())
        QSKIP("xdotool or xev (x11-utils) is not installed");
    if (!velkor::test::JackTestServer::Installed())
        QSKIP("jackd is not installed");
    velkor::test::JackTestServer server;
    QVERIFY2(server.Start(), server.Error().c_str());
    velkor::test::JackTestClient client;
    QVERIFY2(client.Open(), client.Error().c_str());

    // The program reads velkor.ini beside itself: a copy in a folder of its own, playing
    // from the PC keyboard alone into the test client.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("velkor"));
    QVERIFY(QFile::copy(QStringLiteral(VELKOR_PROGRAM), program));
    QFile ini(dir.filePath(QStringLiteral("velkor.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("VELKOR V1.23\r\nOnly PC keyboard\r\n");
    ini.write(("JACK: " + client.InputPort() + "\r\n").c_str());
    ini.write("0\r\n0\r\n0\r\n0\r\n1\r\n");
    ini.close();

    QProcess velkor;
    QProcessEnvironment environment
        = QProcessEnvironment::systemEnvironment(); // DISPLAY, JACK_DEFAULT_SERVER
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data"))); // its takes
    velkor.setProcessEnvironment(environment);
    velkor.setProcessChannelMode(QProcess::ForwardedChannels);
    velkor.start(program, {});
    QVERIFY(velkor.waitForStarted());
    auto stop = qScopeGuard([&velkor] {
        velkor.kill();
        velkor.waitForFinished();
    });

    // The deferred start has run once every section's five messages have arrived.
    QVERIFY2(client.WaitForReceived(15, std::chrono::seconds(20)), "the sections' settings did not arrive");
    client.ReceivedAfterQuiet();
    client.Clear();

    const auto window = Xdotool({ "search", "--sync", "--onlyvisible", "--name", "Velkor Performer" });
    QVERIFY(window && !window->isEmpty());
    const QString id = window->split(QLatin1Char('\n')).first();
    QVERIFY(Xdotool({ "windowfocus", "--sync", id }));
    // Alt+P, the button's mnemonic, gives it the focus. The name field that had it until
    // now commits and sends section 1 once more as it loses the focus.
    QVERIFY(Xdotool({ "key", "--delay", "50", "alt+p" }));
    Hold(std::chrono::milliseconds(300));
    client.ReceivedAfterQuiet(std::chrono::milliseconds(300));
    client.Clear();

    // Z held for longer than the auto-repeat delay, the space bar pressed meanwhile, then
    // both released.
    QVERIFY(Xdotool({ "keydown", "z" }));
    Hold(std::chrono::milliseconds(1200));
    QVERIFY(Xdotool({ "keydown", "space" }));
    Hold(std::chrono::milliseconds(800));
    QVERIFY(Xdotool({ "keyup", "z" }));
    QVERIFY(Xdotool({ "keyup", "space" }));

    // Section 1, channel 0: velocity 96 + offset 64 held at 127, scaled by the layer's 127
    // to 126; sustain 64 and 0; the note-off as a note-on with velocity 0.
    const ByteList expected{ { 0x90, 48, 126 }, { 0xB0, 64, 64 }, { 0x90, 48, 0 }, { 0xB0, 64, 0 } };
    QVERIFY(client.WaitForReceived(expected.size(), std::chrono::seconds(10)));
    client.ReceivedAfterQuiet(std::chrono::milliseconds(500));
    QCOMPARE(client.ReceivedBytes(), expected);
    client.Clear();

    // A held key goes up when the focus leaves the button (Tab) and when another program's
    // window takes the input focus (xev's); its key-up, which then goes elsewhere, adds
    // nothing. Alt+P brings the focus back each time.
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels); // xev's report, unread
    other.start(QStringLiteral("xev"),
        { QStringLiteral("-name"), QStringLiteral("Other program"), QStringLiteral("-geometry"),
            QStringLiteral("100x100+900+650"), QStringLiteral("-event"), QStringLiteral("focus") });
    QVERIFY(other.waitForStarted());
    auto stopOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished();
    });
    const auto otherWindow = Xdotool({ "search", "--sync", "--onlyvisible", "--name", "^Other program$" });
    QVERIFY(otherWindow && !otherWindow->isEmpty());
    struct Leave {
        const char* key;
        int note;
        QStringList leave;
    };
    const Leave leaves[] = {
        { "x", 50, { "key", "Tab" } },
        { "c", 52, { "windowfocus", "--sync", otherWindow->split(QLatin1Char('\n')).first() } },
    };
    for (const Leave& leave : leaves) {
        QVERIFY(Xdotool({ "keydown", leave.key }));
        QVERIFY(client.WaitForReceived(1, std::chrono::seconds(10)));
        QVERIFY(Xdotool(leave.leave));
        QVERIFY2(client.WaitForReceived(2, std::chrono::seconds(10)), leave.key);
        QVERIFY(Xdotool({ "keyup", leave.key }));
        client.ReceivedAfterQuiet(std::chrono::milliseconds(500));
        QCOMPARE(client.ReceivedBytes(), (ByteList{ { 0x90, leave.note, 126 }, { 0x90, leave.note, 0 } }));
        // xdotool lets Alt up before P: P's key-up then reaches the button and sends P's
        // note-off, as a key-up without its key-down does.
        QVERIFY(Xdotool({ "windowfocus", "--sync", id }));
        QVERIFY(Xdotool({ "key", "--delay", "50", "alt+p" }));
        client.ReceivedAfterQuiet(std::chrono::milliseconds(300));
        client.Clear();
    }

    // Esc is silent while the button has the focus; once Tab has moved it on, Esc asks
    // "Exit". A stray Enter answers No and the show goes on; Alt+Y answers Yes.
    QVERIFY(Xdotool({ "key", "Escape" }));
    Hold(std::chrono::milliseconds(300));
    QCOMPARE(velkor.state(), QProcess::Running);
    QVERIFY(Xdotool({ "search", "--onlyvisible", "--name", "^Exit$" }) == std::nullopt);
    const auto askExit = [] {
        const auto question = Xdotool({ "search", "--sync", "--onlyvisible", "--name", "^Exit$" });
        return question && !question->isEmpty()
            && Xdotool({ "windowfocus", "--sync", question->split(QLatin1Char('\n')).first() });
    };
    QVERIFY(Xdotool({ "key", "Tab", "Escape" }));
    QVERIFY(askExit());
    QVERIFY(Xdotool({ "key", "Return" }));
    // The question goes, the window stays and asks again.
    QVERIFY(QTest::qWaitFor([] { return !ExitQuestionShown(); }, 10000));
    QVERIFY(Xdotool({ "windowfocus", "--sync", id }));
    QVERIFY(Xdotool({ "key", "Escape" }));
    QVERIFY(askExit());
    QVERIFY(Xdotool({ "key", "alt+y" }));
    QVERIFY(velkor.waitForFinished(10000));
    QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velkor.exitCode(), 0);
    stop.dismiss();
}

QTEST_GUILESS_MAIN(PcKeyboardXvfbTest)
#include "PcKeyboardXvfbTest.moc"
