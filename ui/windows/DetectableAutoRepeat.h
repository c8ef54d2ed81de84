#pragma once

namespace velkor {

// Asks the X server to send a held key's auto-repeat as presses alone, without the release
// before each one (XKB's detectable auto-repeat, for this program's connection only). Then
// a repeat can never look like a key going up, however late the program reads its events.
// True when the server agreed; false on any other platform or without XKB. UI thread,
// after the application object exists.
bool RequestDetectableAutoRepeat() noexcept;

} // namespace velkor
