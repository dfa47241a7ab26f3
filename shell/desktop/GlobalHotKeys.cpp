/*
 * Grabs key combinations on the X root window, so they are heard whichever program has the focus,
 * and reports presses through onHotKey. Register goes from virtual key to key symbol to key code,
 * grabs that code and keeps the key in m_keys. A native event filter, installed once when first
 * needed, compares key presses with that map. Without XCB support, or on a platform other than
 * xcb, Available is false and Register refuses.
 */
#include "shell/desktop/GlobalHotKeys.h"

#include <QGuiApplication>

#ifdef VEXAL_HAVE_XCB
#include <xcb/xcb.h>
#include <cstdlib>
#include <memory>
#include <vector>
#endif

#ifdef VEXAL_HAVE_XCB
namespace {

// Null without an application object or when Qt does not run on X11, so callers check it.
xcb_connection_t* Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : 0;
}

// The X key symbol of a virtual key (letters as their lower-case symbols).
std::uint32_t KeySymOf(int vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<std::uint32_t>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<std::uint32_t>(vk);
    // For example 116 gives 0xffbe + 4 = 0xffc2, the symbol of F5.
    if (vk >= 112 && vk <= 135) return 0xffbe + static_cast<std::uint32_t>(vk - 112);  // F1..F24
    if (vk >= 96 && vk <= 105) return 0xffb0 + static_cast<std::uint32_t>(vk - 96);  // keypad 0..9
    switch (vk) {
    case 8: return 0xff08;
    case 9: return 0xff09;
    case 13: return 0xff0d;
    case 19: return 0xff13;
    case 27: return 0xff1b;
    case 32: return 0x20;
    case 33: return 0xff55;
    case 34: return 0xff56;
    case 35: return 0xff57;
    case 36: return 0xff50;
    case 37: return 0xff51;
    case 38: return 0xff52;
    case 39: return 0xff53;
    case 40: return 0xff54;
    case 44: return 0xff61;
    case 45: return 0xff63;
    case 46: return 0xffff;
    case 106: return 0xffaa;
    case 107: return 0xffab;
    case 109: return 0xffad;
    case 110: return 0xffae;
    case 111: return 0xffaf;
    // 0 stands for a key without a symbol here; Grab then fails and the event filter skips the
    // key.
    default: return 0;
    }
}

// Asks the server for the whole keyboard table, a round trip, and returns the first key code that
// carries the symbol in any of its columns. The table is flat: with first = 8 and per = 7, k = 30
// covers entries 210 to 216 and means key code 38. 0 reports failure, since X key codes start at
// 8.
xcb_keycode_t KeyCodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr),
        &std::free);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int per = reply->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < per; ++j)
            if (syms[k * per + j] == keysym) return static_cast<xcb_keycode_t>(first + k);
    return 0;
}

std::uint16_t XModifiers(std::uint8_t flags) {
    return static_cast<std::uint16_t>((flags & kHotKeyShift ? XCB_MOD_MASK_SHIFT : 0) |
                                      (flags & kHotKeyCtrl ? XCB_MOD_MASK_CONTROL : 0) |
                                      (flags & kHotKeyAlt ? XCB_MOD_MASK_1 : 0));
}

// CapsLock and (on the usual layouts) NumLock.
constexpr std::uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace
#endif

CGlobalHotKeys::CGlobalHotKeys() = default;

// The grabs are given back while the application may still have its connection; qApp is null once
// the application object is gone.
CGlobalHotKeys::~CGlobalHotKeys() {
    UnregisterAll();
    if (m_filterInstalled && qApp) qApp->removeNativeEventFilter(this);
}

bool CGlobalHotKeys::Available() {
#ifdef VEXAL_HAVE_XCB
    return QGuiApplication::platformName() == QLatin1String("xcb") && Connection() != nullptr;
#else
    return false;
#endif
}

// Meant for when Available has returned false; it does not test that itself.
const char* CGlobalHotKeys::UnavailableReason() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return "Wayland 下没有全局热键：老板键和呼出热键不起作用";
    return "此显示环境不支持全局热键";
}

bool CGlobalHotKeys::Grab(const CHotKey& key, bool grab) {
#ifdef VEXAL_HAVE_XCB
    xcb_connection_t* c = Connection();
    if (!c || key.IsEmpty()) return false;
    const std::uint32_t sym = KeySymOf(key.m_vk);
    const xcb_keycode_t code = sym ? KeyCodeOf(c, sym) : 0;
    if (!code) return false;
    const xcb_window_t root = RootWindow(c);
    bool ok = true;
    // X matches a grab against the exact modifier state, so each lock combination needs its own
    // grab, or the hot key would be dead while CapsLock or NumLock is on.
    for (std::uint16_t lock : kLockMasks) {
        const std::uint16_t mods = XModifiers(key.m_modifiers) | lock;
        if (!grab) {
            xcb_ungrab_key(c, code, root, mods);
            continue;
        }
        // The checked form waits for the server's reply; that is how a combination already held by
        // another client shows up as an error here.
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC));
        if (error) {
            ok = false;
            // XCB hands over the error as malloc'd memory that the receiver frees.
            std::free(error);
        }
    }
    // The ungrab requests are unchecked and could otherwise sit in the output buffer.
    xcb_flush(c);
    return ok;
#else
    (void)key;
    (void)grab;
    return false;
#endif
}

// The id's previous key is released first, so after a failure the id has no hot key at all. The
// key is stored only once all its grabs have succeeded.
bool CGlobalHotKeys::Register(int id, const CHotKey& key) {
    Unregister(id);
    if (!Available()) return false;
    if (!m_filterInstalled) {
        qApp->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    if (!Grab(key, true)) {
        Grab(key, false);  // the masks that did succeed
        return false;
    }
    m_keys[id] = key;
    return true;
}

void CGlobalHotKeys::Unregister(int id) {
    auto it = m_keys.find(id);
    if (it == m_keys.end()) return;
    Grab(it->second, false);
    m_keys.erase(it);
}

void CGlobalHotKeys::UnregisterAll() {
    while (!m_keys.empty()) Unregister(m_keys.begin()->first);
}

void CGlobalHotKeys::RegrabAll() {
    for (auto& [id, key] : m_keys) {
        Grab(key, false);
        Grab(key, true);
    }
}

bool CGlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef VEXAL_HAVE_XCB
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        // The key codes behind the symbols may have moved.
        RegrabAll();
        return false;
    }
    if (type != XCB_KEY_PRESS) return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    xcb_connection_t* c = Connection();
    if (!c) return false;
    // Lock bits are dropped to match what XModifiers yields: Ctrl+Alt with NumLock on arrives as
    // 0x1c and becomes 0x0c.
    const std::uint16_t state =
        press->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    for (const auto& [id, key] : m_keys) {
        const std::uint32_t sym = KeySymOf(key.m_vk);
        // Modifiers are compared first, which spares the server round trip in KeyCodeOf for keys
        // that cannot match.
        if (XModifiers(key.m_modifiers) == state && sym && KeyCodeOf(c, sym) == press->detail) {
            if (onHotKey) onHotKey(id, key);
            // True ends the event here, so Qt does not also handle it as an ordinary key press.
            return true;
        }
    }
#else
    (void)eventType;
    (void)message;
#endif
    return false;
}
