// The built program ends on SIGTERM (and SIGHUP, a closed terminal) while its start is held up
// by files that are no regular files: a FIFO or a device where a file is read. Each start is
// caught at the moment it opens the file (an inotify open event), and the signal is sent
// then. A start with Qt's own options before its file gets that far as well.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>

class TerminationTest : public QObject {
    Q_OBJECT
private slots:
    void sigtermDuringABlockedStart_data();
    void sigtermDuringABlockedStart();
};

void TerminationTest::sigtermDuringABlockedStart_data()
{
    QTest::addColumn<QString>("watched"); // the file whose opening is waited for
    QTest::addColumn<QString>("fifo"); // made a FIFO, relative to the program's folder
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal");

    QTest::newRow("velkor.ini is a FIFO") << "velkor.ini"
                                          << "velkor.ini" << QStringList() << SIGTERM;
    QTest::newRow("FIFO instrument on the command line")
        << "pipe.vki"
        << "pipe.vki" << QStringList{ "pipe.vki" } << SIGTERM;
    QTest::newRow("FIFO all-in-one on the command line")
        << "pipe.vka"
        << "pipe.vka" << QStringList{ "pipe.vka" } << SIGTERM;
    QTest::newRow("/dev/zero behind a keyboard file") << "/dev/zero"
                                                      << "" << QStringList{ "zero.vkk" } << SIGTERM;
    QTest::newRow("velkor.conf is a FIFO") << "xdg/velkor/velkor.conf"
                                           << "xdg/velkor/velkor.conf" << QStringList() << SIGTERM;
    QTest::newRow("SIGHUP") << "pipe.vki"
                            << "pipe.vki" << QStringList{ "pipe.vki" } << SIGHUP;
    QTest::newRow("Qt's options before the file")
        << "pipe.vki"
        << "pipe.vki" << QStringList{ "-style", "Fusion", "-reverse", "pipe.vki" } << SIGTERM;
}

void TerminationTest::sigtermDuringABlockedStart()
{
#ifndef Q_OS_LINUX
    QSKIP("needs FIFOs and inotify");
#else
    QFETCH(QString, watched);
    QFETCH(QString, fifo);
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);

    // The program reads velkor.ini beside itself: run a copy in a folder of its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("velkor"));
    QVERIFY(QFile::copy(QStringLiteral(VELKOR_PROGRAM), program));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("xdg/velkor")));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero.vkk"))));
    if (fifo != QStringLiteral("velkor.ini")) {
        QFile ini(dir.filePath(QStringLiteral("velkor.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("VELKOR V1.23\r\nOnly PC keyboard\r\n*UNDEFINED*\r\n0\r\n0\r\n0\r\n0\r\n1\r\n");
    }
    if (!fifo.isEmpty())
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(fifo)).constData(), 0644), 0);

    const QString watchedPath = watched.startsWith('/') ? watched : dir.filePath(watched);
    const int events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    QVERIFY(events >= 0);
    QVERIFY(::inotify_add_watch(events, QFile::encodeName(watchedPath).constData(), IN_OPEN) >= 0);

    QProcess velkor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("xdg")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path()); // a copy of its own
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data"))); // its takes
    velkor.setProcessEnvironment(environment);
    velkor.setWorkingDirectory(dir.path());
    velkor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A hang-up ignored by whoever runs the tests (nohup) would be ignored by the program too.
    velkor.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
    velkor.start(program, arguments);
    QVERIFY(velkor.waitForStarted());

    // The start has reached the file once it has opened it (a start blocked inside the
    // open never gets there).
    pollfd fd{ events, POLLIN, 0 };
    const int ready = ::poll(&fd, 1, 20000);
    ::close(events);
    ::kill(static_cast<pid_t>(velkor.processId()), signal);
    const bool finished = velkor.waitForFinished(20000);
    if (!finished)
        velkor.kill();
    QVERIFY2(ready == 1, "the program never opened the file");
    QVERIFY2(finished, "the signal did not end the program");
    QCOMPARE(velkor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velkor.exitCode(), 0);
#endif
}

QTEST_GUILESS_MAIN(TerminationTest)
#include "TerminationTest.moc"
