// The built program killed with SIGKILL in the middle of a take on a private JACK server:
// its next start makes the journal it left into the take's file, with what was played.
#include <JackTestServer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

class TakeKillJackTest : public QObject {
    Q_OBJECT
private slots:
    void aTakeSurvivesAKill();
};

namespace {

QStringList Files(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({ pattern }, QDir::Files, QDir::Name);
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

void TakeKillJackTest::aTakeSurvivesAKill()
{
    if (!velkor::test::JackTestServer::Installed())
        QSKIP("jackd is not installed");
    velkor::test::JackTestServer server;
    QVERIFY2(server.Start(), server.Error().c_str());
    velkor::test::JackTestClient client;
    QVERIFY2(client.Open(), client.Error().c_str());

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
    const QString takes = dir.filePath(QStringLiteral("data/velkor/takes"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(); // JACK_DEFAULT_SERVER
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    const auto start = [&](QProcess& velkor) {
        velkor.setProcessEnvironment(environment);
        velkor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velkor.start(program, { QStringLiteral("--new-instance") });
        return velkor.waitForStarted();
    };

    QProcess first;
    QVERIFY(start(first));
    // The deferred start has sent every section: the devices are open.
    QVERIFY(client.WaitForReceived(15, std::chrono::seconds(20)));
    for (int i = 0; i < 20; ++i)
        client.Send({ 0x90, static_cast<std::uint8_t>(40 + i), 100 }, 10);
    // The journal synced at least once a second: it holds the notes within two.
    const qint64 wanted = 8 + 20 * 16;
    const bool journaled = WaitFor(
        [&] {
            const QStringList journals = Files(takes, QStringLiteral("*.take"));
            return !journals.isEmpty() && QFileInfo(takes + "/" + journals[0]).size() >= wanted;
        },
        20000);
    // The test's own client leaves first: a server that runs clients in step waits out the
    // killed program's cycles for close to a minute before it lets another client go.
    client.Close();
    first.kill(); // SIGKILL
    first.waitForFinished(10000);
    QVERIFY(journaled);
    QVERIFY(Files(takes, QStringLiteral("*.mid")).isEmpty());

    QProcess second;
    QVERIFY(start(second));
    // The file is made, then the journal removed.
    const bool made = WaitFor(
        [&] {
            return !Files(takes, QStringLiteral("*.mid")).isEmpty()
                && Files(takes, QStringLiteral("*.take")).isEmpty();
        },
        20000);
    // Ended before its devices open: jackd takes its time to let go of the killed client,
    // which does not concern the take.
    second.terminate();
    if (!second.waitForFinished(10000))
        second.kill();
    QVERIFY(made);
    const QStringList mids = Files(takes, QStringLiteral("*.mid"));
    QFile mid(takes + "/" + mids[0]);
    QVERIFY(mid.open(QIODevice::ReadOnly));
    const QByteArray bytes = mid.readAll();
    QVERIFY(bytes.startsWith("MThd"));
    // Every note played is in it, as it came (read back by mido in the takes' own tests).
    for (int i = 0; i < 20; ++i)
        QVERIFY2(
            bytes.contains(QByteArray("\x90") + char(40 + i) + char(100)), qPrintable(QString::number(i)));
}

QTEST_GUILESS_MAIN(TakeKillJackTest)
#include "TakeKillJackTest.moc"
