// The main window's part of the controls bound to the keyboard.
#include "MainWindow.h"

#include "ControlLearn.h"
#include "KeyboardPanel.h"
#include "SetListPanel.h"

#include <Engine.h>

namespace velkor {

// Builds the binding support in a fixed order: learn_ must exist before the two connections, which
// name it as the receiver of the mailbox's signals.
void MainWindow::BuildControlLearn()
{
    ControlLearn::Hooks hooks{ [this] {
                                  // The section is copied out under the engine's lock, and the
                                  // widgets are updated from the copy only after Locked has
                                  // returned, so no drawing work runs inside the locked call.
                                  int current = 0;
                                  engine_.Locked([&](const Engine::Guard& locked) {
                                      current = locked.Keyboard().currentSection;
                                  });
                                  keyboardPanel_->ShowKeyboard();
                                  keyboardPanel_->CheckSectionButton(current);
                                  InvalidateRanges();
                              },
        [this] { return core_.SetList().Controls(); } };
    learn_ = std::make_unique<ControlLearn>(
        controls_, engine_, core_.Controls(), dialogs_, this, std::move(hooks));
    connect(&mailbox_, &OwnerMailbox::controlsChanged, learn_.get(), &ControlLearn::OnControlsChanged);
    connect(&mailbox_, &OwnerMailbox::setListChanged, learn_.get(), &ControlLearn::ShowPendingSoon);
    // The set list's controllers and the bindings never share a controller.
    setListPanel_->UseControllerHolder([this](int controller) {
        return engine_.Locked([&](const Engine::Guard& locked) {
            // Channels are searched from 0 up and the first binding found ends the search: a
            // controller bound on channels 2 and 5 is reported once, as "channel 3", since the
            // text counts from 1. An empty QString means that no channel binds it.
            for (int channel = 0; channel < 16; ++channel) {
                const int control = core_.Controls().ControlAt(
                    locked, ControlSource{ ControlSource::Type::Controller, channel, controller });
                if (control >= 0)
                    return QStringLiteral("the MIDI control %1 on channel %2")
                        .arg(QString::fromStdString(ControlName(control)))
                        .arg(channel + 1);
            }
            return QString();
        });
    });
}

} // namespace velkor
