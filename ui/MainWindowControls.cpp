// The main window's part of the controls bound to the keyboard.
#include "MainWindow.h"

#include "ControlLearn.h"
#include "KeyboardPanel.h"

#include <Engine.h>

namespace velkor {

// Must run before anything uses learn_, which is created here. The hooks capture this, so they may
// be called only while the window exists.
void MainWindow::BuildControlLearn()
{
    router_.AttachControls(&controlBindings_);
    ControlLearn::Hooks hooks{ [this] {
                                  int current = 0;
                                  {
                                      // The guard lives only in this inner block: the section
                                      // number is copied out, and the engine is unlocked before
                                      // the panel's widgets are updated.
                                      const Engine::Guard locked = engine_.Lock();
                                      current = locked.keyboard.currentSection;
                                  }
                                  keyboardPanel_->ShowKeyboard();
                                  keyboardPanel_->CheckSectionButton(current);
                                  InvalidateRanges();
                              },
        [this] { return setList_.Controls(); } };
    learn_ = std::make_unique<ControlLearn>(
        controls_, engine_, controlBindings_, dialogs_, this, std::move(hooks));
    // Connected after learn_ is created, as learn_.get() has to name an existing receiver.
    connect(&mailbox_, &OwnerMailbox::controlsChanged, learn_.get(), &ControlLearn::OnControlsChanged);
    connect(&mailbox_, &OwnerMailbox::setListChanged, learn_.get(), &ControlLearn::ShowPendingSoon);
}

} // namespace velkor
