#include "DetectableAutoRepeat.h"

#include <QGuiApplication>

#ifdef VELKOR_HAVE_XKBLIB
// Xlib's macros (KeyPress, FocusOut, None, Bool) would shadow Qt's names: this file alone
// includes it.
#include <X11/XKBlib.h>
#endif

namespace velkor {

bool RequestDetectableAutoRepeat() noexcept
{
#if defined(VELKOR_HAVE_XKBLIB) && QT_CONFIG(xcb)
    const auto* x11
        = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr)
        return false; // another platform plugin (Wayland, offscreen), or Qt without Xlib
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (XkbQueryExtension(display, nullptr, nullptr, nullptr, &major, &minor) == 0)
        return false;
    Bool supported = 0;
    return XkbSetDetectableAutoRepeat(display, 1, &supported) != 0 && supported != 0;
#else
    return false;
#endif
}

} // namespace velkor
