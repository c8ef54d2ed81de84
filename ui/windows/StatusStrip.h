#pragma once

#include "DialogUnits.h"

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace velkor {

class DelayScheduler;
class DeviceControl;

// A label of the status strip: draws its text cut short with "…" where its place ends,
// never beyond it; its whole text stays in text() and the tooltip.
class StripLabel final : public QLabel {
    Q_OBJECT
public:
    explicit StripLabel(const QString& objectName, QWidget* parent);
    // What is drawn now: the text, shortened to the label's width.
    QString DrawnText() const;
    // A label that shares its place with another that goes first draws nothing.
    void SetSuppressed(bool suppressed);
    bool Suppressed() const noexcept { return suppressed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool suppressed_ = false;
};

// The strip below the window's dialog layout, a row of fixed places from left to right:
// for MIDI IN and MIDI OUT a light for traffic, the device's state (drawn whole, its place
// wide enough for every state) and its name (shortened to its place; the whole text in the
// tooltip); then one place for news, where the first shown of these is drawn: the fields
// other parts of the window added (a song of the set list that did not load), the PC
// keyboard's line (playing), the first start's hint (how to play); then the delayed
// messages waiting, in a place as wide as the largest count.
//
// It runs no timer: the window looks again (Refresh) when the play path or the devices
// changed, read from device control (owner thread) and atomic counters; it never takes
// the engine lock.
class StatusStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeightUnits = 12; // dialog units below the specified layout
    static constexpr int kLitLooks = 3; // a light stays on for this many looks after traffic
    // The first start's hint: how to hear a note when the PC keyboard is the only input.
    static constexpr const char* kPlayHint = "To play: Alt+P (Play to PC keyb), then the letter keys";

    StatusStrip(
        const DeviceControl& devices, const DelayScheduler& scheduler, DialogBaseUnits base, QWidget* parent);

    static int Height(DialogBaseUnits base) noexcept { return DialogY(kHeightUnits, base); }

    // Reads everything again now, redraws what changed and emits refreshed. True when
    // anything changed, a light is still lit or messages wait (another look is due).
    bool Refresh();

    // The PC keyboard's line in the news place; its owner sets and shows its text (hidden
    // at first).
    QLabel* PcKeyboardLine() const noexcept { return pcLine_; }
    // Another field for the news place, drawn before the PC keyboard's line while shown; its
    // owner keeps its text and shows it (hidden at first). The strip owns the label.
    QLabel* AddField(const QString& objectName);

    // A first start: shows kPlayHint while the output is connected and the PC keyboard is
    // the only input, until EndPlayHint (the first note played).
    void OfferPlayHint();
    void EndPlayHint();
    bool PlayHintShown() const;

    // The whole texts, as the tooltips hold them.
    QString InputText() const;
    QString OutputText() const;
    QString PendingText() const;
    bool InputLit() const noexcept { return in_.lit > 0; }
    bool OutputLit() const noexcept { return out_.lit > 0; }

    // Every text drawn now, as drawn, where it is drawn (strip coordinates).
    struct Drawn {
        QString name; // the label's object name
        QString text; // what is drawn: the label's text shortened to its place
        QString whole; // the label's whole text
        QRect rect; // the label's place
        int advance; // the drawn text's width
    };
    std::vector<Drawn> DrawnTexts() const;

signals:
    void refreshed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Side {
        QWidget* light = nullptr;
        StripLabel* state = nullptr;
        StripLabel* name = nullptr;
        std::uint64_t last = 0;
        int lit = 0;
        bool shown = false; // what the light shows, so that it is restyled only on change
    };
    // The side's light after its count, its texts; true when anything changed.
    static bool RefreshSide(Side& side, std::uint64_t count, const QString& whole);
    // Shows the hint when it is due; true when that changed.
    bool ShowHint();
    // Of the news fields shown, the first is drawn and the others wait.
    void ChooseNews();
    // Sets every field's place from the strip's width and font.
    void Place();

    const DeviceControl& devices_;
    const DelayScheduler& scheduler_;
    DialogBaseUnits base_;
    Side in_;
    Side out_;
    std::vector<StripLabel*> news_; // the news place's fields, the first shown drawn
    StripLabel* pcLine_ = nullptr;
    StripLabel* hint_ = nullptr;
    StripLabel* pending_ = nullptr;
    bool hintOffered_ = false;
};

} // namespace velkor
