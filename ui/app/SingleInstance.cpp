/*
 * Turns a start of the program into either a hand-over of its files to a running copy or a new
 * listener for later starts. Claim encodes the files, takes a lock file, tries a blocking hand-off
 * over the local socket and, when nobody serves the name, removes a stale socket and listens. On
 * the listening side Accept gathers bytes until MessageLength can judge them, answers, and emits
 * filesReceived from the event loop. Sender and receiver share MessageLength as the judge of the
 * format. OpenInWindow then raises the window and holds the files back while another modal dialog
 * is open.
 */
#include "SingleInstance.h"

#include <Utf8Path.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velkor {
namespace {

constexpr QByteArrayView kMagic = "VELKOR OPEN 1\n";
// Both answers must stay the same length: Accept writes kTaken.size() bytes for either one, and
// TryHandOff reads until it has that many.
constexpr QByteArrayView kTaken = "OK\n";
constexpr QByteArrayView kRefused = "NO\n";
constexpr int kConnectMs = 2000;
constexpr int kReceiveMs = 5000; // a sender that stops half-way is dropped after this
constexpr int kRetryMs = 250; // while another dialog stands over the window
// A whole message is far below this: a thousand long paths.
constexpr qsizetype kMaxMessageBytes = qsizetype{ 1 } << 20;

// Makes text fit for one part of a file or pipe name: "a/b" becomes "a_b", so a slash cannot lead
// into another folder. isLetterOrNumber also accepts letters beyond ASCII, hence the separate test
// below 128.
QString NamePart(QString text)
{
    for (QChar& c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return text.left(48);
}

void AppendNumber(QByteArray& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFFU));
}

// The caller makes sure that four bytes exist at the position. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended into the higher bits; 00 00 01 2C gives 300.
std::uint32_t NumberAt(const QByteArray& in, qsizetype at)
{
    std::uint32_t value = 0;
    for (qsizetype i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

bool IsAbsolutePath(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.contains('\0'))
        return false;
    return PathFromUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        .is_absolute();
}

#ifdef Q_OS_UNIX
// A socket left in a shared folder by another user is never ours to talk to or remove.
bool ForeignSocket(const QString& path)
{
    // lstat looks at the name itself, so a symbolic link counts as foreign, as does anything else
    // that is no socket. When nothing is there yet, lstat fails and Claim may go on.
    struct stat info = {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0)
        return false;
    return !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid();
}
#else
bool ForeignSocket(const QString&) { return false; }
#endif

} // namespace

QString SingleInstance::DefaultName()
{
    const QString jack = qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER")
        ? QStringLiteral("default")
        : qEnvironmentVariable("JACK_DEFAULT_SERVER");
#ifdef Q_OS_UNIX
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without a usable runtime folder the socket goes to the temporary folder, which users may
    // share; the user id in the name keeps their sockets apart, as in velkor-1000-default.socket.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return QDir(folder).filePath(
        QStringLiteral("velkor-%1-%2.socket").arg(QString::number(::geteuid()), NamePart(jack)));
#else
    return QStringLiteral("velkor-%1-%2").arg(NamePart(qEnvironmentVariable("USERNAME")), NamePart(jack));
#endif
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , name_(std::move(name))
{
}

SingleInstance::~SingleInstance() { StopListening(); }

QByteArray SingleInstance::Encode(const std::vector<std::string>& files)
{
    QByteArray out(kMagic.data(), kMagic.size());
    AppendNumber(out, static_cast<std::uint32_t>(files.size()));
    for (const std::string& file : files) {
        AppendNumber(out, static_cast<std::uint32_t>(file.size()));
        out.append(file.data(), static_cast<qsizetype>(file.size()));
    }
    return out;
}

// Walks the length fields without looking at the paths. A message for no files takes 18 bytes (14
// of magic, 4 of count), and one for "/a" takes 18 + 4 + 2 = 24. The result may be smaller than
// the buffer when more bytes follow, so callers compare the two.
std::int64_t SingleInstance::MessageLength(const QByteArray& buffer)
{
    const qsizetype magic = kMagic.size();
    // Compares just the bytes that have arrived, so a wrong start is refused at once while a short
    // or empty buffer still counts as unfinished.
    if (!buffer.startsWith(kMagic.first(std::min(magic, buffer.size()))))
        return -1;
    if (buffer.size() < magic + 4)
        return 0;
    const std::uint32_t count = NumberAt(buffer, magic);
    if (count > kMaxFiles)
        return -1;
    qsizetype at = magic + 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (buffer.size() < at + 4)
            return 0;
        const std::uint32_t length = NumberAt(buffer, at);
        if (length == 0 || length > kMaxPathBytes)
            return -1;
        at += 4 + static_cast<qsizetype>(length);
        // Tested before the arrival check below, so an oversized message is refused as soon as its
        // lengths show it, not after its bytes are buffered. 31 paths of 32768 bytes fit into the
        // 1048576 bytes; a 32nd does not.
        if (at > kMaxMessageBytes)
            return -1;
        if (at > buffer.size())
            return 0;
    }
    return at;
}

std::optional<std::vector<std::string>> SingleInstance::Decode(const QByteArray& message)
{
    // This equality is what keeps the unchecked NumberAt reads in the loop inside the message; it
    // also turns away unfinished messages and trailing bytes.
    if (MessageLength(message) != message.size())
        return std::nullopt;
    std::vector<std::string> files;
    qsizetype at = kMagic.size() + 4;
    while (at < message.size()) {
        const auto length = static_cast<qsizetype>(NumberAt(message, at));
        const QByteArray file = message.mid(at + 4, length);
        if (!IsAbsolutePath(file))
            return std::nullopt;
        files.emplace_back(file.constData(), static_cast<std::size_t>(file.size()));
        at += 4 + length;
    }
    return files;
}

SingleInstance::Start SingleInstance::Claim(const std::vector<std::string>& files)
{
    const QByteArray message = Encode(files);
    // Encode checks no limits, so the message is put through the receiver's own test first. An
    // empty file name fails here too, as its length would be 0.
    if (message.size() > kMaxMessageBytes || MessageLength(message) != message.size()) {
        problem_ = QStringLiteral("too many or too long file names to hand to the running program");
        return Start::Refused;
    }
    // Two starts at once: one claims the name, the other hands over to it.
    QLockFile lock(name_ + QStringLiteral(".lock"));
    // The lock has to span the hand-off attempt, the removal and Listen: otherwise two starts
    // could both find no server, and the later one would remove the socket the first had just
    // made. The early returns release it through the destructor of QLockFile.
    const bool locked = lock.tryLock(kAnswerMs + kConnectMs);
    if (ForeignSocket(name_)) {
        problem_ = QStringLiteral("%1 belongs to another user").arg(name_);
        return Start::Alone;
    }
    switch (TryHandOff(message)) {
    case HandOff::Delivered:
        return Start::HandedOver;
    case HandOff::Refused:
        problem_ = QStringLiteral("the running program refused the files");
        return Start::Refused;
    case HandOff::NoAnswer:
        problem_ = QStringLiteral("the running program does not answer");
        return Start::NoAnswer;
    case HandOff::NoServer:
        break;
    }
    // Nobody answers: a socket left by a copy that crashed goes.
    QLocalServer::removeServer(name_);
    const bool listening = Listen();
    if (locked)
        lock.unlock();
    return listening ? Start::First : Start::Alone;
}

// Blocks without an event loop. The time limit applies to each wait, not to the whole exchange.
// NoServer lets Claim take over the name, while NoAnswer, with the connection still open, does
// not.
SingleInstance::HandOff SingleInstance::TryHandOff(const QByteArray& message)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectMs))
        return HandOff::NoServer;
    socket.write(message);
    QByteArray answer;
    while (answer.size() < kTaken.size()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(kAnswerMs);
        if (!socket.waitForReadyRead(kAnswerMs))
            // A copy that closed the connection unanswered is on its way out.
            return socket.state() == QLocalSocket::ConnectedState ? HandOff::NoAnswer : HandOff::NoServer;
        answer += socket.readAll();
    }
    return answer.startsWith(kTaken) ? HandOff::Delivered : HandOff::Refused;
}

bool SingleInstance::Listen()
{
    server_ = new QLocalServer(this);
    // Has to be set before listen, which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        problem_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return true;
}

// May be called repeatedly. Accepted sockets are children of the server, so deleting it also ends
// connections still unanswered; their senders see the close and treat it as NoServer.
void SingleInstance::StopListening()
{
    if (server_ == nullptr)
        return;
    server_->close();
    delete server_;
    server_ = nullptr;
}

void SingleInstance::Accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A sender that never finishes is dropped; the timer lives only as long as it.
        QTimer::singleShot(kReceiveMs, socket, [socket] { socket->abort(); });
        // Shared by the successive calls of the lambda, since a message may arrive in several
        // pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const std::int64_t length = MessageLength(*buffer);
            if (length == 0)
                return; // more to come
            // One answer per connection, whatever the sender goes on to write.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            // A length of -1 never equals the buffer size, so malformed bytes and a message with
            // extra bytes behind it (24 of 25, say) both end in a refusal.
            const auto files = length == buffer->size() ? Decode(*buffer) : std::nullopt;
            socket->write(files ? kTaken.data() : kRefused.data(), kTaken.size());
            socket->flush();
            socket->disconnectFromServer();
            // Queued, so that slots which open files or run a dialog do so after this socket
            // handler has returned and the answer has been sent.
            if (files)
                QMetaObject::invokeMethod(
                    this, [this, received = *files] { emit filesReceived(received); }, Qt::QueuedConnection);
        });
    }
}

namespace {

// Polls by rescheduling itself, handing files and open on to the next try. With window as the
// timer's context, its destruction cancels the wait and the files are dropped.
void OpenWhenFree(const QPointer<QWidget>& window, std::vector<std::string> files,
    std::function<void(const std::vector<std::string>&)> open)
{
    if (window.isNull())
        return;
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != window.data()) {
        QTimer::singleShot(
            kRetryMs, window.data(), [window, files = std::move(files), open = std::move(open)]() mutable {
                OpenWhenFree(window, std::move(files), std::move(open));
            });
        return;
    }
    open(files);
}

} // namespace

void OpenInWindow(QWidget& window, std::vector<std::string> files,
    std::function<void(const std::vector<std::string>&)> open)
{
    // Clears the minimized flag alone, so a maximized window comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    // A box or dialog open over the window stays in front of it, where it is answered.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
    // With no files, open is not called and the window just comes forward. With no other modal
    // dialog, open runs before this function returns.
    if (!files.empty())
        OpenWhenFree(QPointer<QWidget>(&window), std::move(files), std::move(open));
}

} // namespace velkor
