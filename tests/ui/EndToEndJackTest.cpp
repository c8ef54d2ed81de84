// The built program against a private JACK server: a configuration that names the test
// client's ports, and the deferred start sends every section's settings to it.
#include <JackTestServer.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

class EndToEndJackTest : public QObject {
    Q_OBJECT
private slots:
    void deferredStartSendsEverySection();
};

void EndToEndJackTest::deferredStartSendsEverySection()
{
    if (!velkor::test::JackTestServer::Installed())
        QSKIP("jackd is not installed");
    velkor::test::JackTestServer server;
    QVERIFY2(server.Start(), server.Error().c_str());
    velkor::test::JackTestClient client;
    QVERIFY2(client.Open(), client.Error().c_str());

    // The program reads velkor.ini beside itself: run a copy in a folder of its own.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("velkor"));
    QVERIFY(QFile::copy(QStringLiteral(VELKOR_PROGRAM), program));
    QFile ini(dir.filePath(QStringLiteral("velkor.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("VELKOR V1.23\r\n");
    ini.write(("JACK: " + client.OutputPort() + "\r\n").c_str());
    ini.write(("JACK: " + client.InputPort() + "\r\n").c_str());
    ini.write("0\r\n0\r\n0\r\n0\r\n1\r\n");
    ini.close();

    QProcess velkor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // JACK_DEFAULT_SERVER
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data"))); // its takes
    velkor.setProcessEnvironment(environment);
    velkor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    velkor.start(program, {});
    QVERIFY(velkor.waitForStarted());

    // Section 1 on channel 0, 2 on channel 5, 3 on channel 10: program, neutral wheel,
    // volume, reverb, chorus.
    std::vector<std::vector<int>> expected;
    for (int c : { 0, 5, 10 }) {
        for (const std::vector<int>& bytes : std::vector<std::vector<int>>{ { 0xC0 | c, 0 },
                 { 0xE0 | c, 0, 64 }, { 0xB0 | c, 7, 64 }, { 0xB0 | c, 91, 0 }, { 0xB0 | c, 93, 0 } })
            expected.push_back(bytes);
    }
    const bool arrived = client.WaitForReceived(expected.size(), std::chrono::seconds(20));
    const auto received = client.ReceivedBytes();
    // A termination signal closes the devices (each output's reset: sustain off and All
    // Notes Off per channel) before the program ends.
    client.Clear();
    velkor.terminate();
    const bool finished = velkor.waitForFinished(10000);
    if (!finished)
        velkor.kill();
    QVERIFY2(arrived, qPrintable(QStringLiteral("%1 messages arrived").arg(received.size())));
    QCOMPARE(received, expected);
    QVERIFY(finished);
    QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velkor.exitCode(), 0);
    const auto reset = client.ReceivedBytes();
    QVERIFY(!reset.empty());
    QCOMPARE(reset.back(), (std::vector<int>{ 0xBF, 123, 0 }));
}

QTEST_GUILESS_MAIN(EndToEndJackTest)
#include "EndToEndJackTest.moc"
