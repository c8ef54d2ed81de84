/*
 * Passes each refresh step on to the window part that does it, and runs the send steps on the
 * engine's scheduler under the engine lock. The parts are held by reference and must outlive this
 * object.
 */
#include "CommandWindow.h"

#include "InstrumentEditor.h"
#include "KeyboardPanel.h"

#include <Engine.h>

#include <mutex>
#include <utility>

namespace velkor {

WindowParts::WindowParts(QWidget& owner, Engine& engine, InstrumentEditor& editor, KeyboardPanel& keyboard,
    std::function<void()> invalidateRanges)
    : owner_(owner)
    , engine_(engine)
    , editor_(editor)
    , keyboard_(keyboard)
    , invalidateRanges_(std::move(invalidateRanges))
{
}

void WindowParts::ShowInstrument() { editor_.ShowInstrument(); }

void WindowParts::UpdateBankFields() { editor_.UpdateBankFields(); }

void WindowParts::ShowKeyboard() { keyboard_.ShowKeyboard(); }

void WindowParts::InvalidateRanges()
{
    // Calling an empty std::function would throw, so the callback may be left out.
    if (invalidateRanges_)
        invalidateRanges_();
}

void WindowParts::ApplyCurrentSection()
{
    engine_.Locked([&](Engine::Guard& locked) {
        ApplySection(locked.Scheduler(), locked.Keyboard().CurrentSection(), locked.Configuration());
    });
}

void WindowParts::ApplyAllSections()
{
    engine_.Locked([&](Engine::Guard& locked) {
        // Qualified because the member function of the same name hides the free one.
        velkor::ApplyAllSections(locked.Scheduler(), locked.Keyboard(), locked.Configuration());
    });
}

} // namespace velkor
