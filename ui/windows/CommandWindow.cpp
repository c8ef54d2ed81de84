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
    if (invalidateRanges_)
        invalidateRanges_();
}

void WindowParts::ApplyCurrentSection()
{
    Engine::Guard locked = engine_.Lock();
    ApplySection(locked.scheduler, locked.keyboard.CurrentSection(), locked.config);
}

void WindowParts::ApplyAllSections()
{
    Engine::Guard locked = engine_.Lock();
    velkor::ApplyAllSections(locked.scheduler, locked.keyboard, locked.config);
}

} // namespace velkor
