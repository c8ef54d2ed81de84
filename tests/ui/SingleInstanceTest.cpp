// One copy per user and JACK server: the hand-off's rule, a second start handing its files
// to the first, and a socket left behind by a copy that crashed.
#include <SingleInstance.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace velkor;

namespace {

// Writes the value as four bytes, highest first, whatever the machine's own byte order. 1001 is
// 0x3E9 and becomes 00 00 03 E9.
QByteArray Number(std::uint32_t value)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFFU));
    return out;
}

// Builds a hand-off by hand: the header line, the count, then for each file its length in bytes
// and its bytes. The count is a separate argument from the list, so a row can announce more files
// than follow.
QByteArray Message(std::uint32_t count, const QList<QByteArray>& files)
{
    QByteArray out("VELKOR OPEN 1\n");
    out += Number(count);
    for (const QByteArray& file : files)
        out += Number(static_cast<std::uint32_t>(file.size())) + file;
    return out;
}

// Claims the name on another thread, as a second process would, blocking there.
std::future<SingleInstance::Start> ClaimElsewhere(const QString& name, std::vector<std::string> files)
{
    // The launch policy forces a real thread. The second copy is made, used and destroyed on it,
    // so its blocking Claim never stops the thread that runs the first copy.
    return std::async(std::launch::async, [name, files = std::move(files)] {
        SingleInstance second(name);
        return second.Claim(files);
    });
}

// Waits for the future while the first copy's event loop answers.
SingleInstance::Start Await(std::future<SingleInstance::Start>& claim)
{
    QElapsedTimer timer;
    timer.start();
    // The zero wait only asks whether the claim is done. Blocking here would deadlock, because the
    // first copy lives on this thread and answers through its events. After 30 seconds the loop
    // gives up, and get() then waits without serving events.
    while (
        claim.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return claim.get();
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void aSecondStartHandsItsFilesOver();
    void aSocketLeftByACrashIsTakenOver();
    void theNameIsTheUsersAndTheJackServers();
};

void SingleInstanceTest::decode_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("files");
    // Starts at the root so that the path counts as absolute on the platform at hand. The quote
    // and the space go through the same round trip as any other character.
    const QByteArray absolute = QDir::rootPath().toUtf8() + "songs/live\" b.vki";
    QTest::newRow("two files") << Message(2, { absolute, absolute + "x" }) << true << 2;
    QTest::newRow("none: only the window") << Message(0, {}) << true << 0;
    QTest::newRow("a relative path") << Message(1, { "b.vki" }) << false << 0;
    // The NUL is added as an array of one byte, because a string literal would end at it and the
    // row would lose its point.
    QTest::newRow("a NUL in a path") << Message(1, { absolute + QByteArray(1, '\0') + "x" }) << false << 0;
    QTest::newRow("an empty path") << Message(1, { "" }) << false << 0;
    QTest::newRow("fewer files than counted") << Message(2, { absolute }) << false << 0;
    QTest::newRow("bytes after the last file") << Message(1, { absolute }) + "x" << false << 0;
    QTest::newRow("too many files") << Message(1001, {}) << false << 0;
    QTest::newRow("a path too long") << Message(1, { QByteArray(40000, '/') }) << false << 0;
    QTest::newRow("another header") << QByteArray("VELKOR OPEN 2\n") + Number(0) << false << 0;
    // The header takes 14 bytes and the count 4, so 20 bytes end two bytes into the first file's
    // length.
    QTest::newRow("cut short") << Message(1, { absolute }).left(20) << false << 0;
}

void SingleInstanceTest::decode()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, valid);
    QFETCH(int, files);
    const auto decoded = SingleInstance::Decode(message);
    // QCOMPARE leaves the test on a mismatch, so the optional is dereferenced below only when it
    // holds a value.
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(int(decoded->size()), files);
    // What the sender writes is what the receiver reads, a quote and all.
    if (valid && files > 0)
        QCOMPARE(SingleInstance::Decode(SingleInstance::Encode(*decoded)), decoded);
}

void SingleInstanceTest::aSecondStartHandsItsFilesOver()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("velkor.socket"));
    SingleInstance first(name);
    // The first copy has to own the name before another thread claims it, or that one would come
    // first itself.
    QCOMPARE(first.Claim({}), SingleInstance::Start::First);
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    const std::vector<std::string> files{ dir.filePath(QStringLiteral("song 2.vka")).toStdString(),
        dir.filePath(QStringLiteral("live\" b.vki")).toStdString() };
    auto claim = ClaimElsewhere(name, files);
    QCOMPARE(Await(claim), SingleInstance::Start::HandedOver);
    // The second start can have its answer before the signal is emitted here, so the count is
    // retried rather than checked once.
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).value<std::vector<std::string>>(), files);

    // A start with a relative name in its hand-off is refused whole, and nothing opens;
    // so is anything else that reaches the socket, answered once however much follows.
    auto refused = ClaimElsewhere(name, { "b.vki" });
    QCOMPARE(Await(refused), SingleInstance::Start::Refused);
    // A bare socket on its own thread, using only blocking calls, so it needs no event loop of its
    // own.
    auto garbage = std::async(std::launch::async, [name] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(5000))
            return QByteArray("not connected");
        // Neither write begins with the header. Two of them show that later data brings no second
        // answer, which would read as NO twice.
        socket.write(QByteArray(4096, 'x'));
        socket.write(QByteArray(4096, 'y'));
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        // Ends when the connection closes or 10 seconds pass without data. The readAll after it
        // takes whatever is still buffered.
        while (socket.waitForReadyRead(10000))
            answer += socket.readAll();
        return answer + socket.readAll();
    });
    QElapsedTimer timer;
    timer.start();
    while (garbage.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready
        && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCOMPARE(garbage.get(), QByteArray("NO\n"));
    // Gives a stray signal its chance to arrive before the count is checked; the 1 is the good
    // hand-off from above.
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 1);
}

void SingleInstanceTest::aSocketLeftByACrashIsTakenOver()
{
#ifndef Q_OS_UNIX
    QSKIP("a socket file is a Unix thing");
#else
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("velkor.socket"));
    // Bound and closed without removing its file, as a crashed copy leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    // Copied without its terminator, which the zeroed structure supplies, so the path must be
    // shorter than sun_path.
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Without the leftover file the claim below would merely meet a free name.
    QVERIFY(QFileInfo::exists(name));

    SingleInstance next(name);
    QCOMPARE(next.Claim({ "/a.vki" }), SingleInstance::Start::First);
    // A further start that gets its files over proves that the new copy really listens on the
    // name, beyond having reported First.
    auto claim = ClaimElsewhere(name, {});
    QCOMPARE(Await(claim), SingleInstance::Start::HandedOver);
#endif
}

void SingleInstanceTest::theNameIsTheUsersAndTheJackServers()
{
    // Cleared first so that the tester's own environment doesn't decide the default name, and
    // again afterwards so that nothing leaks into another test.
    qunsetenv("JACK_DEFAULT_SERVER");
    const QString byDefault = SingleInstance::DefaultName();
    qputenv("JACK_DEFAULT_SERVER", "stage/two");
    const QString other = SingleInstance::DefaultName();
    qunsetenv("JACK_DEFAULT_SERVER");
    QVERIFY(byDefault.contains(QStringLiteral("default")));
    QVERIFY(other.contains(QStringLiteral("stage_two"))); // no folder made of the name
    QVERIFY(byDefault != other);
}

// A core application is enough for the event loop and local sockets, so this test needs no
// display.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
