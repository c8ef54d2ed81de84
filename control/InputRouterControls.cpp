// The router's part of the controls bound to the keyboard: a bound message is applied under
// the lock, in its own cycle, and consumed.
#include "InputRouter.h"

#include "ControlBindings.h"
#include "EditorModel.h"
#include "SetListPlayer.h"

namespace velkor {

std::optional<InputRouter::Outcome> InputRouter::ControlInput(
    Engine::Guard& engine, int status, int data1, int data2) noexcept
{
    // The set list's controllers are its own: a learn does not take them.
    const SetListControls none;
    const SetListControls& held = setList_ != nullptr ? setList_->Controls() : none;
    const ControlBindings::Result result
        = controls_->OnMidi(engine, status, data1, data2, held.nextController, held.previousController);
    switch (result.effect) {
    case ControlBindings::Effect::NotMine:
        return std::nullopt;
    case ControlBindings::Effect::Consumed:
        return Outcome{};
    case ControlBindings::Effect::Changed:
    case ControlBindings::Effect::Pending:
    case ControlBindings::Effect::Learned:
    case ControlBindings::Effect::Refused:
        return Outcome{ After::Controls, result.control };
    case ControlBindings::Effect::Select: {
        // As the section button does: the editor leaves its instrument in the record and
        // shows the new section's (its texts keep their capacity).
        const auto section = static_cast<std::size_t>(SectionOf(result.control));
        editor_.CommitInstrument(engine);
        engine.Keyboard().currentSection = static_cast<std::int32_t>(section);
        editor_.Bind(&engine.Keyboard().sections[section].instrument);
        editor_.ShowInstrument(engine);
        return Outcome{ After::Select, result.control };
    }
    case ControlBindings::Effect::Reset:
        resetPending_.store(true, std::memory_order_release);
        return Outcome{ After::Reset, 0 };
    }
    return std::nullopt;
}

} // namespace velkor
