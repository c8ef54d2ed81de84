#pragma once

#include "DialogUnits.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>

class QHBoxLayout;
class QLabel;

namespace velkor {

class DelayScheduler;
class DeviceControl;

// The strip below the window's dialog layout: MIDI IN and MIDI OUT with their device and
// its state, a light for traffic in and one for traffic out, and the delayed messages
// waiting. Refreshed by a timer at most 30 times a second from device control (owner
// thread) and atomic counters; it never takes the engine lock.
class StatusStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeightUnits = 12; // dialog units below the specified layout
    static constexpr int kRefreshMs = 34; // just under 30 refreshes a second
    static constexpr int kLitTicks = 3; // a light stays on this many refreshes after traffic

    StatusStrip(
        const DeviceControl& devices, const DelayScheduler& scheduler, DialogBaseUnits base, QWidget* parent);

    static int Height(DialogBaseUnits base) noexcept { return DialogY(kHeightUnits, base); }

    // Reads everything again now (the timer does it on its own), then emits refreshed.
    void Refresh();

    // Another text field for the strip, placed before the delayed messages; its owner
    // keeps its text (refreshed is a good moment to look) and shows it, hidden at first.
    // The strip owns the label.
    QLabel* AddField(const QString& objectName);

    QString InputText() const;
    QString OutputText() const;
    QString PendingText() const;
    bool InputLit() const noexcept { return inLit_ > 0; }
    bool OutputLit() const noexcept { return outLit_ > 0; }

signals:
    void refreshed();

private:
    const DeviceControl& devices_;
    const DelayScheduler& scheduler_;
    QLabel* in_ = nullptr;
    QLabel* out_ = nullptr;
    QLabel* pending_ = nullptr;
    QWidget* inLight_ = nullptr;
    QWidget* outLight_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    QTimer timer_;
    std::uint64_t lastIn_ = 0;
    std::uint64_t lastOut_ = 0;
    int inLit_ = 0;
    int outLit_ = 0;
    bool inShown_ = false; // what the lights show, so that they are restyled only on change
    bool outShown_ = false;
};

} // namespace velkor
