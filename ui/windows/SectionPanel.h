#pragma once

#include "ControlIds.h"

#include <QObject>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace velkor {

class DialogControls;
class Engine;
struct Section;
class TrackBar;

// The controls of one keyboard section: section button, on/off, SUS, PB and "Controllers
// through" boxes, volume, reverb and chorus sliders and the transposition slider with its
// value label. It keeps no state: every change goes straight into the section's record.
class SectionPanel final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(int section)> selectSection; // the section button was clicked
        std::function<void()> invalidateRanges;
    };

    SectionPanel(int index, const DialogControls& controls, Engine& engine, Hooks hooks);

    int Index() const noexcept { return index_; }
    const ctl::SectionIds& Ids() const noexcept { return ctl::kSections[index_]; }

    // Slider ranges, set once before the first show: mix 0..127, transposition -36..36
    // with a page of one octave.
    void SetRanges();

    // Show the record in the controls; none of them raises its handler or writes the record.
    // The transposition slider and its label show transpose brought into -36..36.
    void ShowSwitches(const Section& section);
    void ShowMix(const Section& section);
    void ShowTranspose(const Section& section);
    // The command that pulls the section's transpose into the slider's range -36..36 in the
    // record (a file may hold any number), before the keyboard is shown.
    void FitTranspose();

    // The handlers, as the controls call them.
    void OnActiveClicked();
    void OnSwitchClicked(int id);
    void OnVolume(int position);
    void OnReverb(int position);
    void OnChorus(int position);
    void OnTranspose(int position);

    // "+12", "0", "-5".
    static QString TransposeText(int transpose);

private:
    int index_;
    Engine& engine_;
    Hooks hooks_;
    QPushButton* select_;
    QCheckBox* active_;
    QCheckBox* sustain_;
    QCheckBox* pitchBend_;
    QCheckBox* controllersThrough_;
    TrackBar* volume_;
    TrackBar* reverb_;
    TrackBar* chorus_;
    TrackBar* transpose_;
    QLabel* transposeValue_;
};

} // namespace velkor
