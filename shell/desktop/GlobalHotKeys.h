// System-wide hot keys on X11: the keys are grabbed on the root window (with and without the
// NumLock and CapsLock masks, so the lock state does not matter) and the key presses arrive
// through a native event filter. Where the display has no such grab (no X server, Wayland)
// registering fails cleanly and says why.
#pragma once

#include "session/core/HotKey.h"

#include <QAbstractNativeEventFilter>

#include <functional>
#include <map>

class CGlobalHotKeys : public QAbstractNativeEventFilter {
public:
    CGlobalHotKeys();
    ~CGlobalHotKeys() override;

    // Whether this display can grab keys for the whole desktop at all.
    static bool Available();
    // Why not, for the status bar.
    static const char* UnavailableReason();

    // Grabs key for id (a previous key of id is released first). False when the server
    // refused (another client holds it) or no grab exists here.
    bool Register(int id, const CHotKey& key);
    void Unregister(int id);
    void UnregisterAll();

    // A grabbed key was pressed: its id and combination.
    std::function<void(int id, const CHotKey& key)> onHotKey;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool Grab(const CHotKey& key, bool grab);
    void RegrabAll();

    std::map<int, CHotKey> m_keys;
    bool m_filterInstalled = false;
};
