#include "shell/desktop/LockKeys.h"

#include <QGuiApplication>

#ifdef VEXAL_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

bool QueryKeyboardLocks(KeyboardLocks* locks) {
#ifdef VEXAL_HAVE_XCB
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return false;
    // The pointer query carries the keyboard's modifier state, locked modifiers included:
    // Caps Lock is the Lock modifier, Num Lock the second modifier on the usual key maps.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, screens.data->root), nullptr);
    if (!reply) return false;
    locks->capsLock = (reply->mask & XCB_MOD_MASK_LOCK) != 0;
    locks->numLock = (reply->mask & XCB_MOD_MASK_2) != 0;
    std::free(reply);
    return true;
#else
    (void)locks;
    return false;
#endif
}
