#pragma once

#include <QObject>

class QSocketNotifier;

namespace velkor {

// SIGTERM, SIGINT and SIGHUP (session end, Ctrl+C in a terminal, the terminal closed; a
// hang-up ignored from the start, as under nohup, stays ignored) end the program the orderly way at
// any moment. Until the devices are about to open, nothing is open that an end must close,
// so the handler ends the process at once (status 0): during the start, while files are
// read and before the event loop runs. From HandToEventLoop on, the signal is carried out
// of its handler through a socket pair and becomes the `terminate` signal on the UI thread,
// so that the devices still close before the tick thread stops; from EndAtOnce on (the
// devices closed for good) the handler ends the process at once again. One instance per
// process.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; call it first in main. The constructor calls it as well.
    static void Install();

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override; // the handler ends the process at once again

    void HandToEventLoop();
    void EndAtOnce();

signals:
    void terminate();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace velkor
