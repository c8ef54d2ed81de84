#pragma once

#include "SectionPanel.h"

#include <QObject>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;

namespace velkor {

class DialogControls;
class Engine;
class TrackBar;

// The master keyboard's controls: the three section panels, "Touch response", the velocity
// offset slider with its value label, and the keyboard and all-in-one file-name labels.
class KeyboardPanel final : public QObject {
    Q_OBJECT
public:
    KeyboardPanel(
        const DialogControls& controls, Engine& engine, const SectionPanel::Hooks& hooks, QObject* parent);
    ~KeyboardPanel() override;

    // Velocity offset 1..127, then each section's sliders; once, before the first show.
    void SetRanges();

    // Writes the MasterKeyboard record into the panel. Touch response and velocity offset
    // are read back from their controls, which pulls them into range; the transpositions
    // are pulled into range in the record first (SectionPanel::FitTranspose).
    // Sends nothing, leaves the section buttons alone and does not repaint the ranges.
    void ShowKeyboard();

    // Presses the button of a section without running its handler.
    void CheckSectionButton(int section);

    SectionPanel& Section(int index) { return *sections_[index]; }

    void OnTouchResponseClicked();
    void OnVelocityOffset(int position);

private:
    Engine& engine_;
    std::array<std::unique_ptr<SectionPanel>, 3> sections_;
    const DialogControls& controls_;
    QLabel* keyboardFileName_;
    QLabel* allInOneFileName_;
    QCheckBox* touchResponse_;
    TrackBar* velocityOffset_;
    QLabel* velocityOffsetValue_;
};

} // namespace velkor
