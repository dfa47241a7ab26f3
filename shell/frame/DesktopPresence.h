// The main frame on the desktop: the boss and summon hot keys shared by every running copy,
// the tray icon, the screen lock and the idle timer.
#pragma once

#include <cstdint>
#include <string>

class CGlobalHotKeys;
class CHotKey;
class CLockDlg;
class CMainFrame;
class QString;
class QSystemTrayIcon;

extern std::uint8_t g_screenLocked;

class CDesktopPresence {
public:
    explicit CDesktopPresence(CMainFrame& frame) : m_frame(frame) {}

    void InitDesktop();
    void ReleaseDesktop();  // the shut-down hands the hot keys over to another copy
    void OnControlCode(std::uint32_t code, const std::string& payload);
    void RegisterHotKeys();
    void OnControlHotKeys(bool reRegister);
    void OnHotKey(const CHotKey& pressed);
    void ToggleBossMode();
    void BringToFront(bool click);
    void LockScreen();
    void Unlock();
    void OnIdleTick();
    void OnFlashTick();
    void OnWindowStateChanged();
    bool m_bossHidden = false;
    bool m_ownsHotKeys = false;
    bool m_trayShown = false;
    bool m_wasMaximized = false;
    int m_flashIconIndex = 0;
    QSystemTrayIcon* m_trayIcon = nullptr;
    CLockDlg* m_lockDlg = nullptr;

private:
    void ShowTrayIcon(const QString& tip);
    void HideTrayIcon();
    void ShowLockDialog();
    void EndLock();

    CMainFrame& m_frame;
    CGlobalHotKeys* m_globalHotKeys = nullptr;
};
