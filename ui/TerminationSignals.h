#pragma once

#include <QObject>

class QSocketNotifier;

namespace velkor {

// SIGTERM and SIGINT (session end, Ctrl+C in a terminal) end the program the orderly way:
// the signal is carried out of its handler through a socket pair and becomes the
// `terminate` signal on the UI thread, so that the devices still close before the tick
// thread stops. One instance per process.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminate();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace velkor
