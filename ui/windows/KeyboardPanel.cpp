/*
 * Carries the master keyboard's settings both ways between the engine's record and the controls. A
 * user's edit is written into the record at once, under the engine lock. A show copies the whole
 * record under that lock and fills the widgets from the copy after releasing it. SetRanges has to
 * come before the first show, because the slider limits what it is given to the range it has by
 * then.
 */
#include "KeyboardPanel.h"

#include "DialogControls.h"
#include "TrackBar.h"

#include <Engine.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <mutex>

namespace velkor {

KeyboardPanel::KeyboardPanel(
    const DialogControls& controls, Engine& engine, const SectionPanel::Hooks& hooks, QObject* parent)
    : QObject(parent)
    , engine_(engine)
    , controls_(controls)
{
    for (int i = 0; i < kSectionCount; ++i)
        sections_[i] = std::make_unique<SectionPanel>(i, controls, engine, hooks);
    keyboardFileName_ = controls.Get<QLabel>(ctl::kKeyboardFileName);
    allInOneFileName_ = controls.Get<QLabel>(ctl::kAllInOneFileName);
    touchResponse_ = controls.Get<QCheckBox>(ctl::kTouchResponse);
    velocityOffset_ = controls.Get<TrackBar>(ctl::kVelocityOffset);
    velocityOffsetValue_ = controls.Get<QLabel>(ctl::kVelocityOffsetValue);

    connect(touchResponse_, &QCheckBox::clicked, this, [this] { OnTouchResponseClicked(); });
    connect(velocityOffset_, &TrackBar::notified, this, &KeyboardPanel::OnVelocityOffset);
}

KeyboardPanel::~KeyboardPanel() = default;

void KeyboardPanel::SetRanges()
{
    {
        // Setting the range can move the slider's value; unblocked, that could reach
        // OnVelocityOffset and overwrite the record before it was ever shown.
        const QSignalBlocker block(velocityOffset_);
        velocityOffset_->setRange(1, 127);
        velocityOffset_->setPageStep(TrackBar::DefaultPageStep(1, 127));
    }
    for (auto& section : sections_)
        section->SetRanges();
}

void KeyboardPanel::ShowKeyboard()
{
    // Has to precede the copy below, or ShowTranspose would be handed the transpositions as they
    // were before fitting.
    for (auto& section : sections_)
        section->FitTranspose();
    MasterKeyboard keyboard;
    engine_.Locked([&](Engine::Guard& locked) { keyboard = locked.Keyboard(); });
    keyboardFileName_->setText(QString::fromLocal8Bit(GetText(keyboard.keyboardFileName)));
    allInOneFileName_->setText(QString::fromLocal8Bit(GetText(keyboard.allInOneFileName)));
    {
        const QSignalBlocker block(touchResponse_);
        touchResponse_->setChecked(keyboard.touchResponse == 1);
    }
    // setChecked never emits clicked, so the handler is called directly. A record value other than
    // 1, say 5, shows unchecked and is stored back as 0.
    OnTouchResponseClicked();
    {
        const QSignalBlocker block(velocityOffset_);
        velocityOffset_->setValue(keyboard.velocityOffset);
    }
    // Passes the slider's value, not the record's: a stored 0 becomes 1 in the slider, the record
    // and the label alike.
    OnVelocityOffset(velocityOffset_->value());
    for (auto& section : sections_)
        section->ShowSwitches(keyboard.sections[section->Index()]);
    for (auto& section : sections_)
        section->ShowMix(keyboard.sections[section->Index()]);
    for (auto& section : sections_)
        section->ShowTranspose(keyboard.sections[section->Index()]);
}

void KeyboardPanel::CheckSectionButton(int section)
{
    auto* button = controls_.Get<QPushButton>(ctl::kSections[section].select);
    const QSignalBlocker block(button);
    button->setChecked(true);
}

void KeyboardPanel::OnTouchResponseClicked()
{
    engine_.Locked([&](Engine::Guard& locked) {
        locked.Keyboard().touchResponse = touchResponse_->isChecked() ? 1 : 0;
    });
}

void KeyboardPanel::OnVelocityOffset(int position)
{
    // The lock covers just the write; the label is set after its release.
    engine_.Locked([&](Engine::Guard& locked) { locked.Keyboard().velocityOffset = position; });
    velocityOffsetValue_->setText(QString::number(position));
}

} // namespace velkor
