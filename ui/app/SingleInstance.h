#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QWidget;

namespace velkor {

// One copy of the program per user and JACK server: a second start hands the files it was
// given to the copy that runs and ends, so that two copies never play the same devices.
// The copies meet at a local socket (a named pipe on Windows) named after the user and the
// JACK server (JACK_DEFAULT_SERVER, or "default"), which only the user can reach.
//
// The hand-off is outside input, read by this rule: the line "VELKOR OPEN 1", a 32-bit
// big-endian count of files, then per file a 32-bit big-endian length and that many bytes
// of an absolute path (UTF-8 on Windows, the name's own bytes elsewhere). At most
// kMaxFiles files of 1 to kMaxPathBytes bytes, no NUL in them; anything else is refused
// whole. The receiver answers "OK\n" when it takes the files, "NO\n" when it refuses them.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxFiles = 1000;
    static constexpr std::size_t kMaxPathBytes = 32768;
    static constexpr int kAnswerMs = 10000; // a copy busy with its start still answers in time

    enum class Start {
        First, // no copy runs: this one listens now and gets the files of later starts
        HandedOver, // the copy that runs took the files
        Refused, // the copy that runs refused them
        NoAnswer, // a copy runs but did not answer
        Alone, // the socket cannot be made: this copy runs without it
    };

    // The name for this user and JACK server (a socket path on Unix: the user's runtime
    // folder, else the temporary folder).
    static QString DefaultName();

    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands files (absolute paths) to the copy that runs under the name; when none does
    // (also after one crashed and left its socket behind), listens under it.
    Start Claim(const std::vector<std::string>& files);
    // From now on a later start is a first one: the socket goes (also at destruction).
    void StopListening();
    // Why Claim gave Alone, NoAnswer or Refused, for standard error.
    const QString& Problem() const noexcept { return problem_; }

    // The message for files, and the files of a whole message (nothing for one that is
    // malformed); the rule above.
    static QByteArray Encode(const std::vector<std::string>& files);
    static std::optional<std::vector<std::string>> Decode(const QByteArray& message);
    // How many bytes of buffer hold a whole message, or 0 while more must come; -1 when
    // the bytes already break the rule.
    static std::int64_t MessageLength(const QByteArray& buffer);

signals:
    // A later start handed files over (perhaps none: then it only wants the window).
    void filesReceived(const std::vector<std::string>& files);

private:
    enum class HandOff { Delivered, Refused, NoAnswer, NoServer };
    HandOff TryHandOff(const QByteArray& message);
    bool Listen();
    void Accept();

    QString name_;
    QString problem_;
    QLocalServer* server_ = nullptr;
};

// Brings window to the front (restored, raised, activated), then calls open(files) as soon
// as no other box or dialog of the program stands over it.
void OpenInWindow(QWidget& window, std::vector<std::string> files,
    std::function<void(const std::vector<std::string>&)> open);

} // namespace velkor
