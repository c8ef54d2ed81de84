#pragma once

#include <string_view>

namespace velkor {

// Requests that the core (see Core) hands over to the thread that owns it (the window's UI
// thread): not a thread itself, the way to post work to that thread. The window implements
// it with its mailbox; tests implement it with a recorder. RequestReset and DevicesChanged
// are the core's own work, which the owner thread gives back to it (Core::RunReset,
// Core::Reconnect); the others are news for the window and its boxes.
//
// RequestReset, RedrawField, RedrawEditor and SetListChanged are called on whichever
// thread plays the input (the MIDI input thread, or the thread that released the engine
// lock), with the engine lock held. They must return at once, never take the engine lock and never wait for
// the owner thread (that thread may be closing the very input that is calling).
class OwnerRequests {
public:
    virtual ~OwnerRequests() = default;

    // Controller 121 arrived: call Core::RunReset on the owner thread soon. Input that
    // arrives meanwhile waits in the router's inbox and plays after that reset.
    virtual void RequestReset() noexcept = 0;

    // A capture rewrote the text of one editor field (a control number of EditorModel);
    // the widget mirroring it should read it again (under the engine lock) and repaint.
    virtual void RedrawField(int control) noexcept = 0;

    // Every editor field may have changed; read them all again.
    virtual void RedrawEditor() noexcept = 0;

    // MIDI ports or the MIDI service came or went: call Core::Reconnect on the owner
    // thread soon. Called on a thread of the MIDI service (JACK's notification
    // thread, a watch thread), with the same rules as above.
    virtual void DevicesChanged() noexcept = 0;

    // The set list switched or stepped onto an entry that could not be loaded (from MIDI):
    // redraw the editor, the keyboard and the set list, and show the entry's error.
    virtual void SetListChanged() noexcept { }

    // A control bound to the keyboard changed a section, learnt its binding or was refused
    // one: redraw the section panels and the bindings (at most 30 times a second).
    virtual void ControlsChanged() noexcept { }

    // Shows text unchanged in a message box captioned "ERROR" with the error icon.
    // Called on the owner thread (from DeviceControl::ResetAll), without the engine lock;
    // it may block until the user closes the box.
    virtual void ShowError(std::string_view text) = 0;

protected:
    OwnerRequests() = default;
    OwnerRequests(const OwnerRequests&) = default;
    OwnerRequests& operator=(const OwnerRequests&) = default;
};

} // namespace velkor
