/*
 * Ties the controls of one keyboard section to its record in the engine. The constructor finds the
 * widgets by the section's ids and connects them; the Show methods carry a record to the controls
 * with signals blocked, and the On handlers carry a user's change back into the record inside
 * engine_.Locked. SetRanges has to run before ShowTranspose and FitTranspose, which take their
 * limits from the transposition slider. That slider holds the negated transposition, so the sign
 * changes in both directions.
 */
#include "SectionPanel.h"

#include "DialogControls.h"
#include "TrackBar.h"

#include <Engine.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <mutex>

namespace velkor {
namespace {

// Only 1 counts as on: a record holding 0, 2 or -1 shows an empty box.
void SetBox(QCheckBox* box, std::int32_t value)
{
    const QSignalBlocker block(box);
    box->setChecked(value == 1);
}

// Blocked, or showing a record could run the slider's handler and write the position back as if
// the user had moved it.
void SetPosition(TrackBar* slider, int position)
{
    const QSignalBlocker block(slider);
    slider->setValue(position);
}

} // namespace

// index picks the id set and later the record in sections without a range check, so it has to be
// valid for both.
SectionPanel::SectionPanel(int index, const DialogControls& controls, Engine& engine, Hooks hooks)
    : index_(index)
    , engine_(engine)
    , hooks_(std::move(hooks))
{
    const ctl::SectionIds& ids = Ids();
    select_ = controls.Get<QPushButton>(ids.select);
    active_ = controls.Get<QCheckBox>(ids.active);
    sustain_ = controls.Get<QCheckBox>(ids.sustain);
    pitchBend_ = controls.Get<QCheckBox>(ids.pitchBend);
    controllersThrough_ = controls.Get<QCheckBox>(ids.controllersThrough);
    volume_ = controls.Get<TrackBar>(ids.volume);
    reverb_ = controls.Get<TrackBar>(ids.reverb);
    chorus_ = controls.Get<TrackBar>(ids.chorus);
    transpose_ = controls.Get<TrackBar>(ids.transpose);
    transposeValue_ = controls.Get<QLabel>(ids.transposeValue);

    connect(select_, &QPushButton::clicked, this, [this] { hooks_.selectSection(index_); });
    // The boxes use clicked, which a user's click raises and setChecked does not.
    connect(active_, &QCheckBox::clicked, this, [this] { OnActiveClicked(); });
    for (QCheckBox* box : { sustain_, pitchBend_, controllersThrough_ }) {
        const int id = box == sustain_ ? ids.sustain
            : box == pitchBend_        ? ids.pitchBend
                                       : ids.controllersThrough;
        connect(box, &QCheckBox::clicked, this, [this, id] { OnSwitchClicked(id); });
    }
    connect(volume_, &TrackBar::notified, this, &SectionPanel::OnVolume);
    connect(reverb_, &TrackBar::notified, this, &SectionPanel::OnReverb);
    connect(chorus_, &TrackBar::notified, this, &SectionPanel::OnChorus);
    connect(transpose_, &TrackBar::notified, this, &SectionPanel::OnTranspose);
}

void SectionPanel::SetRanges()
{
    // setRange may move the value to fit and signal it; the block keeps that out of the record.
    for (TrackBar* slider : { volume_, reverb_, chorus_ }) {
        const QSignalBlocker block(slider);
        slider->setRange(0, 127);
        slider->setPageStep(TrackBar::DefaultPageStep(0, 127));
    }
    const QSignalBlocker block(transpose_);
    transpose_->setRange(-36, 36);
    transpose_->setPageStep(12);
    transpose_->setSingleStep(1);
    // Minimum at the top, and the up keys move the thumb up, towards the minimum: the
    // position is the negated transposition, so pushing the thumb up raises the pitch.
    transpose_->setInvertedAppearance(true);
    transpose_->setInvertedControls(true);
}

void SectionPanel::ShowSwitches(const Section& section)
{
    SetBox(active_, section.active);
    SetBox(sustain_, section.sustainEnabled);
    SetBox(pitchBend_, section.pitchBendEnabled);
    SetBox(controllersThrough_, section.controllersThrough);
}

void SectionPanel::ShowMix(const Section& section)
{
    SetPosition(volume_, section.volume);
    SetPosition(reverb_, section.reverb);
    SetPosition(chorus_, section.chorus);
}

// A transpose of 40 is clamped to 36 and shown at position -36; the label reads the slider back
// and says "+36". The record keeps its 40 until FitTranspose.
void SectionPanel::ShowTranspose(const Section& section)
{
    // Brought into the slider's range before it is negated: a file may hold -2147483648.
    SetPosition(transpose_, -std::clamp(section.transpose, -transpose_->maximum(), -transpose_->minimum()));
    transposeValue_->setText(TransposeText(-transpose_->value()));
}

void SectionPanel::FitTranspose()
{
    engine_.Locked([&](Engine::Guard& locked) {
        std::int32_t& transpose = locked.Keyboard().sections[index_].transpose;
        transpose = std::clamp(transpose, -transpose_->maximum(), -transpose_->minimum());
    });
}

void SectionPanel::OnActiveClicked()
{
    const std::int32_t active = active_->isChecked() ? 1 : 0;
    engine_.Locked([&](Engine::Guard& locked) {
        Section& section = locked.Keyboard().sections[index_];
        section.active = active;
        // The flag is stored first, and the section is applied under the same lock. Switching off
        // only stores the flag here.
        if (active == 1)
            ApplySection(locked.Scheduler(), section, locked.Configuration());
    });
    // Called after the record holds the new flag, as the range bars are drawn from the records.
    hooks_.invalidateRanges();
}

// id is compared with this section's own ids; one that matches none of the three leaves the record
// as it is.
void SectionPanel::OnSwitchClicked(int id)
{
    const ctl::SectionIds& ids = Ids();
    engine_.Locked([&](Engine::Guard& locked) {
        Section& section = locked.Keyboard().sections[index_];
        if (id == ids.sustain)
            section.sustainEnabled = sustain_->isChecked() ? 1 : 0;
        else if (id == ids.pitchBend)
            section.pitchBendEnabled = pitchBend_->isChecked() ? 1 : 0;
        else if (id == ids.controllersThrough)
            section.controllersThrough = controllersThrough_->isChecked() ? 1 : 0;
    });
}

void SectionPanel::OnVolume(int position)
{
    engine_.Locked([&](Engine::Guard& locked) {
        locked.Keyboard().sections[index_].SetVolume(locked.Scheduler(), position);
    });
}

void SectionPanel::OnReverb(int position)
{
    engine_.Locked([&](Engine::Guard& locked) {
        locked.Keyboard().sections[index_].SetReverb(locked.Scheduler(), position);
    });
}

void SectionPanel::OnChorus(int position)
{
    engine_.Locked([&](Engine::Guard& locked) {
        locked.Keyboard().sections[index_].SetChorus(locked.Scheduler(), position);
    });
}

// Position -5 is stored as transpose 5 and labelled "+5".
void SectionPanel::OnTranspose(int position)
{
    engine_.Locked([&](Engine::Guard& locked) { locked.Keyboard().sections[index_].transpose = -position; });
    transposeValue_->setText(TransposeText(-position));
}

// Only a positive number needs its sign added; QString::number writes the minus itself and leaves
// 0 bare.
QString SectionPanel::TransposeText(int transpose)
{
    return transpose > 0 ? QStringLiteral("+%1").arg(transpose) : QString::number(transpose);
}

} // namespace velkor
