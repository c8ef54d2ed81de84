// The built program against a private JACK server, as a user meets it: a second start hands
// its file to the copy that runs, which plays what it loaded, and ends; --new-instance starts
// another copy on purpose; a hang-up (the terminal closed) with a note held silences every
// channel as SIGTERM does.
#include <JackTestServer.h>

#include <InstrumentFile.h>
#include <KeyboardFile.h>
#include <Records.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <vector>

#include <sys/types.h>

using velkor::test::JackTestClient;
using velkor::test::JackTestServer;

namespace {

using Bytes = std::vector<std::vector<int>>;
constexpr auto kWait = std::chrono::seconds(20);

// What every start sends once its devices are open: 5 messages for each of 3 sections.
constexpr std::size_t kStartMessages = 15;

bool Contains(const Bytes& received, const std::vector<int>& message)
{
    return std::find(received.begin(), received.end(), message) != received.end();
}

// A folder with velkor.ini beside a copy of the program (a portable copy), naming the test
// client's ports, and the user's folders of the test's own.
class Stage {
public:
    explicit Stage(const JackTestClient& client)
    {
        program = dir.filePath(QStringLiteral("velkor"));
        QFile::copy(QStringLiteral(VELKOR_PROGRAM), program);
        std::ofstream ini(dir.filePath(QStringLiteral("velkor.ini")).toStdString(), std::ios::binary);
        ini << "VELKOR V1.23\r\n"
            << client.OutputDevice() << "\r\n"
            << client.InputDevice() << "\r\n"
            << "0\r\n0\r\n0\r\n0\r\n1\r\n";
    }

    std::unique_ptr<QProcess> Start(const QStringList& arguments) const
    {
        auto velkor = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // JACK_DEFAULT_SERVER
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.insert(
            QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data"))); // its takes
        velkor->setProcessEnvironment(environment);
        velkor->setWorkingDirectory(dir.path());
        velkor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velkor->setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
        velkor->start(program, arguments);
        velkor->waitForStarted();
        return velkor;
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString program;
};

// Ends a copy with SIGTERM; its exit status, -1 when it had to be killed.
int End(QProcess& velkor, int signal = SIGTERM)
{
    if (velkor.state() == QProcess::NotRunning)
        return velkor.exitStatus() == QProcess::NormalExit ? velkor.exitCode() : -1;
    ::kill(static_cast<pid_t>(velkor.processId()), signal);
    if (!velkor.waitForFinished(10000)) {
        velkor.kill();
        velkor.waitForFinished(5000);
        return -1;
    }
    return velkor.exitStatus() == QProcess::NormalExit ? velkor.exitCode() : -1;
}

} // namespace

class SecondStartJackTest : public QObject {
    Q_OBJECT
private slots:
    void aSecondStartHandsItsFileOver();
    void aHangUpSilencesAHeldNote_data();
    void aHangUpSilencesAHeldNote();
};

void SecondStartJackTest::aSecondStartHandsItsFileOver()
{
    if (!JackTestServer::Installed())
        QSKIP("jackd is not installed");
    JackTestServer server;
    QVERIFY2(server.Start(), server.Error().c_str());
    JackTestClient client;
    QVERIFY2(client.Open(), client.Error().c_str());
    Stage stage(client);
    velkor::Instrument organ;
    velkor::SetText(organ.name, "Organ");
    organ.layers[0].program = 42;
    {
        std::ofstream out(stage.Path(QStringLiteral("organ.vki")).toStdString(), std::ios::binary);
        velkor::WriteInstrument(out, organ);
    }

    const auto first = stage.Start({});
    QVERIFY2(client.WaitForReceived(kStartMessages, kWait), "the first copy did not start");
    client.Clear();
    // Named relative to the second start's folder; it hands the file over and ends.
    const auto second = stage.Start({ QStringLiteral("organ.vki") });
    const bool secondEnded = second->waitForFinished(30000);
    const bool played = client.WaitForReceived(kStartMessages, kWait);
    const Bytes sent = client.ReceivedBytes();
    // Another copy on purpose stays, and plays its own start on the same devices.
    client.Clear();
    const auto another = stage.Start({ QStringLiteral("--new-instance") });
    const bool anotherStarted = client.WaitForReceived(kStartMessages, kWait);
    const bool anotherRuns = another->state() == QProcess::Running;
    const int anotherStatus = End(*another);
    const int firstStatus = End(*first);

    QVERIFY2(secondEnded, "the second start did not end");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(played, "the first copy did not send the sections again");
    QVERIFY2(Contains(sent, { 0xC0, 42 }), "the first copy did not load the file");
    QVERIFY2(anotherStarted && anotherRuns, "--new-instance did not start another copy");
    QCOMPARE(anotherStatus, 0);
    QCOMPARE(firstStatus, 0);
}

void SecondStartJackTest::aHangUpSilencesAHeldNote_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void SecondStartJackTest::aHangUpSilencesAHeldNote()
{
    QFETCH(int, signal);
    if (!JackTestServer::Installed())
        QSKIP("jackd is not installed");
    JackTestServer server;
    QVERIFY2(server.Start(), server.Error().c_str());
    JackTestClient client;
    QVERIFY2(client.Open(), client.Error().c_str());
    Stage stage(client);
    velkor::MasterKeyboard keyboard;
    keyboard.sections[0].active = 1; // the whole keyboard on channel 1
    {
        std::ofstream out(stage.Path(QStringLiteral("live.vkk")).toStdString(), std::ios::binary);
        velkor::WriteKeyboard(out, keyboard);
    }
    const auto velkor = stage.Start({ QStringLiteral("live.vkk") });
    QVERIFY2(client.WaitForReceived(kStartMessages, kWait), "the program did not start");
    client.Clear();
    client.Send({ 0x90, 60, 100 });
    const bool held = client.WaitForReceived(1, kWait);
    const Bytes sounding = client.ReceivedBytes();
    client.Clear();
    const int status = End(*velkor, signal);
    const Bytes silenced = client.ReceivedBytes();

    QVERIFY2(held, "the note never sounded");
    QVERIFY(std::any_of(sounding.begin(), sounding.end(),
        [](const std::vector<int>& m) { return m.size() == 3 && m[0] == 0x90 && m[1] == 60 && m[2] > 0; }));
    QCOMPARE(status, 0);
    // The output's reset on every channel before the program ended, the note's own first.
    QVERIFY(Contains(silenced, { 0xB0, 123, 0 }));
    QVERIFY(!silenced.empty());
    QCOMPARE(silenced.back(), (std::vector<int>{ 0xBF, 123, 0 }));
}

QTEST_GUILESS_MAIN(SecondStartJackTest)
#include "SecondStartJackTest.moc"
