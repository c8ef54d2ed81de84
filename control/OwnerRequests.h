#pragma once

#include <string_view>

namespace velkor {

// What the core (see Core) asks of the thread that owns it (the window's UI thread). The
// window implements it with its mailbox; tests implement it with a recorder. RequestReset
// and DevicesChanged are the core's own work, which the owner thread gives back to it
// (Core::RunReset, Core::Reconnect); the others are news for the window and its boxes.
//
// Two kinds of member:
// - Posts (every member but ShowError): noexcept, they only leave a note for the owner
//   thread and return at once. RequestReset, RedrawField, RedrawEditor, SetListChanged and
//   ControlsChanged are called on whichever thread plays the input (the MIDI input thread,
//   JACK's real-time thread among them, or the thread that holds the engine lock), with the
//   engine lock held; DevicesChanged on a thread of the MIDI service or of device
//   control's retry timer, without it. A post allocates nothing, never takes the engine
//   lock and never waits for the owner thread (that thread may be closing the very input
//   that is calling).
// - ShowError: no post. Called on the owner thread itself without the engine lock, it
//   shows its text and may block until the user closes the box.
class OwnerRequests {
public:
    virtual ~OwnerRequests() = default;

    // Controller 121 arrived: call Core::RunReset on the owner thread soon. Input that
    // arrives meanwhile waits in the router's inbox and plays after that reset.
    virtual void RequestReset() noexcept = 0;

    // A capture stored a number into one editor field (a control number of EditorModel);
    // the owner thread makes the field's text from it (EditorModel::WriteCapturedTexts),
    // reads the field again (both under the engine lock) and repaints the widget.
    virtual void RedrawField(int control) noexcept = 0;

    // Every editor field may have changed; read them all again.
    virtual void RedrawEditor() noexcept = 0;

    // MIDI ports or the MIDI service came or went: call Core::Reconnect on the owner
    // thread soon. Called on a thread of the MIDI service (JACK's notification thread, a
    // watch thread) or by device control's retry timer.
    virtual void DevicesChanged() noexcept = 0;

    // The set list switched or stepped onto an entry that could not be loaded (from MIDI):
    // redraw the editor, the keyboard and the set list, and show the entry's error.
    virtual void SetListChanged() noexcept { }

    // A control bound to the keyboard changed a section, learnt its binding or was refused
    // one: redraw the section panels and the bindings (at most 30 times a second).
    virtual void ControlsChanged() noexcept { }

    // Not a post: shows text unchanged in a message box captioned "ERROR" with the error
    // icon. Called on the owner thread (from DeviceControl::ResetAll), without the engine
    // lock; it may block until the user closes the box.
    virtual void ShowError(std::string_view text) = 0;

protected:
    OwnerRequests() = default;
    OwnerRequests(const OwnerRequests&) = default;
    OwnerRequests& operator=(const OwnerRequests&) = default;
};

} // namespace velkor
