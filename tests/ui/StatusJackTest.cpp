// The window on a private JACK server: its status strip follows a test client that closes
// its ports and opens them again, and a server killed with SIGKILL and started again
// under its name; each time the devices come back by themselves with every section.
#include "UiTestSupport.h"

#include <JackMidiService.h>
#include <JackTestServer.h>
#include <StatusStrip.h>

#include <QLabel>
#include <QTest>

using namespace velkor;
using velkor::test::JackTestClient;
using velkor::test::JackTestServer;
using velkor::test::ScriptedDialogs;

class StatusJackTest : public QObject {
    Q_OBJECT
private slots:
    void followsPortsAndServerThatGoAndComeBack();
};

namespace {

// The whole text of a side, as its tooltip holds it.
QString Label(MainWindow& window, const char* name)
{
    return QLatin1String(name) == QLatin1String("statusIn") ? window.Status().InputText()
                                                            : window.Status().OutputText();
}

// What a returning output gets first: the silence of Reset and every section's settings.
constexpr std::size_t kComebackMessages = 16 * 3 + 3 * 5;

} // namespace

void StatusJackTest::followsPortsAndServerThatGoAndComeBack()
{
    if (!JackTestServer::Installed())
        QSKIP("jackd is not installed");
    JackTestServer server;
    QVERIFY2(server.Start(), server.Error().c_str());
    JackTestClient client;
    QVERIFY2(client.Open(), client.Error().c_str());

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("velkor.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("VELKOR V1.23\n" + client.OutputDevice() + "\n" + client.InputDevice() + "\n0\n0\n0\n0\n1\n")
                   .c_str());
    file.close();

    Engine engine;
    JackMidiService midi;
    ScriptedDialogs dialogs;
    MainWindow window(
        engine, midi, dialogs, CommandLine{ dir.filePath(QStringLiteral("velkor.ini")).toStdString(), {} });
    QTRY_VERIFY_WITH_TIMEOUT(window.DeferredStartDone(), 5000);
    const QString inConnected = QStringLiteral("MIDI IN: JACK: keys:out (connected)");
    const QString outConnected = QStringLiteral("MIDI OUT: JACK: synth:in (connected)");
    const QString inWaiting = QStringLiteral("MIDI IN: JACK: keys:out (waiting for it)");
    const QString outWaiting = QStringLiteral("MIDI OUT: JACK: synth:in (waiting for it)");
    QCOMPARE(Label(window, "statusIn"), inConnected);
    QCOMPARE(Label(window, "statusOut"), outConnected);

    // The tester's ports go and come back.
    client.Close();
    QTRY_COMPARE_WITH_TIMEOUT(Label(window, "statusIn"), inWaiting, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Label(window, "statusOut"), outWaiting, 5000);
    QVERIFY2(client.Open(), client.Error().c_str());
    client.Clear();
    QTRY_COMPARE_WITH_TIMEOUT(Label(window, "statusIn"), inConnected, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Label(window, "statusOut"), outConnected, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(client.ReceivedCount(), kComebackMessages, 5000);

    // The server dies (the tester's clients go first, see ReconnectJackTest) and returns.
    client.Close();
    QTRY_COMPARE_WITH_TIMEOUT(Label(window, "statusOut"), outWaiting, 5000);
    server.Kill();
    QTRY_VERIFY_WITH_TIMEOUT(!midi.Connected() && !midi.HoldsDeadClient(), 5000);
    QCOMPARE(Label(window, "statusIn"), inWaiting);
    QVERIFY2(server.Start(), server.Error().c_str());
    QVERIFY2(client.Open(), client.Error().c_str());
    client.Clear();
    QTRY_COMPARE_WITH_TIMEOUT(Label(window, "statusIn"), inConnected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Label(window, "statusOut"), outConnected, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(client.ReceivedCount(), kComebackMessages, 5000);

    // And it plays.
    client.Clear();
    client.Send({ 0x90, 60, 100 });
    QTRY_COMPARE_WITH_TIMEOUT(client.ReceivedCount(), std::size_t{ 1 }, 5000);
    QVERIFY(dialogs.boxes.empty());
    window.done(QDialog::Accepted);
}

QTEST_MAIN(StatusJackTest)
#include "StatusJackTest.moc"
