/*
 * Hides the program, locks it and brings it back, through the boss key, the tray icon, the idle
 * timer and codes from other running copies. One copy owns the desktop-wide hot keys; a press is
 * sent out over the control socket, and the copies that receive it act in OnControlCode. Hiding
 * and locking are separate states that can overlap, and BringToFront is where a hidden frame
 * returns and a pending lock is settled. InitDesktop installs callbacks that hold this object, so
 * ReleaseDesktop has to run before it goes away.
 */
#include "shell/frame/DesktopPresence.h"

#include "session/core/TextHelpers.h"
#include "bbs/message/MessageLog.h"
#include "session/core/Charset.h"
#include "session/core/HotKey.h"
#include "session/core/Options.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/desktop/ControlSock.h"
#include "shell/desktop/GlobalHotKeys.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/desktop/SharedInstance.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/StatusBar.h"
#include "session/core/StatusText.h"
#include "session/net/VexalSock.h"
#include "shell/frame/SwitchBar.h"
#include "shell/frame/FrameApplication.h"

#include <QApplication>
#include <QStyle>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>
#include <QWindowStateChangeEvent>

// Nonzero from LockScreen until EndLock; it also greys out the tray menu and makes BringToFront
// settle the lock.
std::uint8_t g_screenLocked = 0;

namespace {

constexpr int kBossHotKeyId = 1;
constexpr int kSummonHotKeyId = 2;

// A key given without modifiers gets the usual ones, so a bare letter never takes the
// whole desktop's typing.
CHotKey WithDefaultModifiers(CHotKey key, std::uint8_t added) {
    // A bare B with Ctrl+Alt to add becomes Ctrl+Alt+B. A key that has a modifier, or that is not
    // a letter, stays as given.
    if (key.m_modifiers == 0 && key.m_vk >= 'A' && key.m_vk <= 'Z') key.m_modifiers = added;
    return key;
}

// Boss mode and the lock answer messages with the reply text in force; leaving them puts the
// user's own "ReplyStr" back.
void SetBossAutoReply(bool on) {
    if (on)
        SetAutoReply(AutoReplyText());
    else
        SetAutoReply(std::nullopt);
}

// Does nothing unless AutoLockBBS is on and a script hook is set; the added newline ends the
// statement.
void RunLockScript(const char* code) {
    if (g_options.AutoLockBBS && g_shellHooks.runScriptCode)
        g_shellHooks.runScriptCode(std::string(code) + "\n", 0);
}

// "BossExecFile" as one program with its arguments, never through a shell; a plain document
// opens with its desktop handler.
void RunBossProgram(const std::string& gbkCommand) {
    // Splits at spaces but respects double quotes, so a path with spaces has to be quoted. A blank
    // command gives no parts and nothing is started.
    const QStringList parts = QProcess::splitCommand(GbkToQString(gbkCommand));
    if (parts.isEmpty()) return;
    QFileInfo file(parts.front());
    // Only a lone name of an existing, non-executable file counts as a document; with arguments
    // after it, it is started as a program.
    if (parts.size() == 1 && file.isFile() && !file.isExecutable()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
        return;
    }
    QProcess::startDetached(parts.front(), parts.mid(1));
}

}  // namespace

void CDesktopPresence::InitDesktop() {
    if (g_controlSock) {
        g_controlSock->onCode = [this](std::uint32_t code, const std::string& payload) {
            OnControlCode(code, payload);
        };
        g_controlSock->onCut = [](std::size_t size, const std::string& head) {
            FrameApplication().TellCutDatagram(size, head);
        };
    }
    // The shared flag lets a single copy hold the keys. It is claimed before registering, and a
    // copy that finds it taken leaves the keys alone.
    if (!g_sharedInstance.HotKeysOwned() && g_sharedInstance.InstanceCount() > 0) {
        g_sharedInstance.SetHotKeysOwned(true);
        m_ownsHotKeys = true;
        RegisterHotKeys();
    } else if (!CGlobalHotKeys::Available()) {
        SetStatusText(kPaneMessage, QString::fromUtf8(CGlobalHotKeys::UnavailableReason()));
    }
}

// The order matters: the keys are released and the shared flag is cleared before the others are
// told. A copy that gets the code while the flag is still set returns from OnControlHotKeys at
// once, and the keys would be left without an owner.
void CDesktopPresence::ReleaseDesktop() {
    if (m_ownsHotKeys) {
        if (m_globalHotKeys) m_globalHotKeys->UnregisterAll();
        g_sharedInstance.SetHotKeysOwned(false);
        m_ownsHotKeys = false;
        if (g_controlSock) g_controlSock->BroadcastControlCode(kControlTakeHotKeys, false);
    }
    delete m_globalHotKeys;
    m_globalHotKeys = nullptr;
    if (g_controlSock) {
        g_controlSock->onCode = nullptr;
        g_controlSock->onCut = nullptr;
    }
    // Deleting the icon also takes it off the frame's list of children, so the frame does not
    // delete it again.
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

void CDesktopPresence::OnControlCode(std::uint32_t code, const std::string& payload) {
    switch (code) {
    case kControlWake:
    case kControlSummonKey:
        // A copy in boss mode has to come back through ToggleBossMode, which also restores the
        // bars and the automatic reply; BringToFront alone would leave m_bossHidden set.
        if (m_bossHidden)
            ToggleBossMode();
        else
            BringToFront(false);
        return;
    case kControlBossKey: ToggleBossMode(); return;
    case kControlTakeHotKeys: OnControlHotKeys(false); return;
    case kControlReRegister: OnControlHotKeys(true); return;
    case kControlOpenAddress: FrameApplication().HandleCommandLineUrl(payload); return;
    default: return;
    }
}

// Can be run again at any time: it reads both key texts afresh, drops a key whose text has become
// empty, and goes on to the second key when the first is refused.
void CDesktopPresence::RegisterHotKeys() {
    if (!CGlobalHotKeys::Available()) {
        SetStatusText(kPaneMessage, QString::fromUtf8(CGlobalHotKeys::UnavailableReason()));
        return;
    }
    if (!m_globalHotKeys) {
        m_globalHotKeys = new CGlobalHotKeys;
        m_globalHotKeys->onHotKey = [this](int, const CHotKey& key) { OnHotKey(key); };
    }
    const auto registerOne = [this](int id, CHotKey& global, const std::string& text,
                                    std::uint8_t added) {
        global.SetString(text);
        if (global.IsEmpty()) {
            m_globalHotKeys->Unregister(id);
            return;
        }
        // The completed key is stored in the global itself, because OnHotKey compares the pressed
        // key with that global.
        global = WithDefaultModifiers(global, added);
        if (!m_globalHotKeys->Register(id, global))
            SetStatusText(kPanePicture, QStringLiteral("热键注册失败！"));
    };
    registerOne(kBossHotKeyId, g_bossHotKey, g_sharedInstance.BossHotKeyText(),
                kHotKeyCtrl | kHotKeyAlt);
    registerOne(kSummonHotKeyId, g_summonHotKey, g_sharedInstance.SummonHotKeyText(),
                kHotKeyCtrl | kHotKeyShift);
}

// The owner uses this to register anew after a change of keys. In any other copy both codes mean
// the same: take the keys if nobody holds them, otherwise do nothing.
void CDesktopPresence::OnControlHotKeys(bool reRegister) {
    if (reRegister && m_ownsHotKeys) {
        if (m_globalHotKeys) m_globalHotKeys->UnregisterAll();
        RegisterHotKeys();
        return;
    }
    if (g_sharedInstance.HotKeysOwned() || g_sharedInstance.InstanceCount() <= 0) return;
    g_sharedInstance.SetHotKeysOwned(true);
    m_ownsHotKeys = true;
    RegisterHotKeys();
}

// Nothing is hidden or shown here; the press only goes out as a code, so without a control socket
// it has no effect. The summon key is compared first and wins if both keys are the same. An empty
// key that gets past that test counts as the boss key, which is how a session view's own boss key
// arrives.
void CDesktopPresence::OnHotKey(const CHotKey& pressed) {
    if (!g_controlSock) return;
    if (pressed.IsEqual(g_summonHotKey))
        g_controlSock->BroadcastControlCode(kControlSummonKey, true);
    else if (pressed.IsEqual(g_bossHotKey) || pressed.IsEmpty())
        g_controlSock->BroadcastControlCode(kControlBossKey, true);
}

void CDesktopPresence::ShowTrayIcon(const QString& tip) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // The icon and its menu are built on first use and then kept; later calls only change the tip
    // and show it again.
    if (!m_trayIcon) {
        m_trayIcon = new QSystemTrayIcon(m_frame.windowIcon(), &m_frame);
        QObject::connect(m_trayIcon, &QSystemTrayIcon::activated, &m_frame,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger ||
                                 reason == QSystemTrayIcon::DoubleClick)
                                 BringToFront(false);
                         });
        // The tray icon does not take ownership of its context menu, so the frame is made its
        // parent.
        auto* menu = new QMenu(&m_frame);
        menu->addAction(QStringLiteral("恢复窗口(&R)"), &m_frame, [this] { BringToFront(false); });
        menu->addAction(QStringLiteral("系统选项(&O)..."), &m_frame,
                        [this] { m_frame.OnCommand(ID_SYSTEM_OPTIONS); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("退出(&X)"), &m_frame, [this] { m_frame.close(); });
        m_frame.TranslatePopup(menu);
        QObject::connect(menu, &QMenu::aboutToShow, &m_frame, [menu] {
            // No way around the lock through the tray.
            for (QAction* action : menu->actions()) action->setEnabled(!g_screenLocked);
        });
        m_trayIcon->setContextMenu(menu);
    }
    m_trayIcon->setToolTip(tip);
    m_trayIcon->show();
    m_trayShown = true;
}

void CDesktopPresence::HideTrayIcon() {
    if (m_trayIcon) m_trayIcon->hide();
    m_trayShown = false;
}

void CDesktopPresence::BringToFront(bool) {
    // Has to be asked before the frame is shown, since afterwards it would count as visible and
    // the icon would stay.
    if (!m_frame.isVisible()) HideTrayIcon();
    if (m_wasMaximized)
        m_frame.showMaximized();
    else
        m_frame.showNormal();
    // Activation only: the window system decides, nothing is clicked on the user's behalf.
    m_frame.raise();
    m_frame.activateWindow();
    if (g_screenLocked) {
        // Without the lock password, coming back ends the lock; with one, the dialog asks.
        if (m_lockDlg) return;
        if (g_userProfile.m_password.empty())
            Unlock();
        else
            ShowLockDialog();
    }
}

void CDesktopPresence::ToggleBossMode() {
    if (m_bossHidden) {
        // Cleared before BringToFront, which may open the lock dialog and return only when that is
        // closed; the bars and the user's own reply come back after that.
        m_bossHidden = false;
        BringToFront(true);
        m_frame.HideOrRestoreBars(true, false);
        SetBossAutoReply(false);
        return;
    }
    // With style 1, a frame that is visible but not active is brought forward by the first press;
    // pressing again while it is active hides it.
    if (g_options.BossKeyStyle == 1 && !m_frame.isActiveWindow() && m_frame.isVisible()) {
        BringToFront(false);
        return;
    }
    // Remembered before hiding, so that BringToFront can show the frame maximized again.
    m_wasMaximized = m_frame.isMaximized();
    m_frame.HideOrRestoreBars(false, false);
    m_frame.hide();
    HideTrayIcon();
    SetBossAutoReply(true);
    m_bossHidden = true;
    if (g_options.BossExec && !g_options.BossExecFile.empty())
        RunBossProgram(g_options.BossExecFile);
}

void CDesktopPresence::LockScreen() {
    // Without an open session there is nothing to lock: the idle count starts over and a lock
    // state left behind is cleared.
    if (!m_frame.ActiveChild()) {
        g_idleSeconds = 0;
        g_screenLocked = 0;
        SetBossAutoReply(false);
        return;
    }
    // Keeps a repeated call from running the lock script again.
    if (g_screenLocked) return;
    RunLockScript("LockBBS()");
    g_screenLocked = 1;
    SetBossAutoReply(true);
    constexpr int kAwayMark = 61445;  // " [离开]"
    const QString awayTip = m_frame.windowTitle() + LoadLangQString(kAwayMark);
    if (!m_frame.isVisible() && m_trayIcon) m_trayIcon->setToolTip(awayTip);
    // A frame hidden by the boss key is only marked as locked. The password question waits until
    // BringToFront shows it again, and the same goes for a frame sent to the tray below.
    if (m_bossHidden) return;
    if (g_options.MinWhenLeave && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_wasMaximized = m_frame.isMaximized();
        m_frame.hide();
        ShowTrayIcon(awayTip);
        return;
    }
    ShowLockDialog();
}

void CDesktopPresence::ShowLockDialog() {
    // One dialog at a time; the pointer is set only while DoModal runs, because the dialog is a
    // local object.
    if (m_lockDlg) return;
    if (!m_frame.isVisible()) {
        if (m_wasMaximized)
            m_frame.showMaximized();
        else
            m_frame.showNormal();
    }
    CLockDlg dialog(&m_frame);
    dialog.m_password = g_userProfile.m_password;
    m_lockDlg = &dialog;
    dialog.DoModal();
    m_lockDlg = nullptr;
    // Unlock closes the dialog from outside and calls EndLock itself, which clears the flag before
    // DoModal returns. The test keeps the unlock script from running twice.
    if (g_screenLocked) EndLock();
}

void CDesktopPresence::Unlock() {
    if (!g_screenLocked) return;
    if (m_lockDlg) m_lockDlg->done(-1);
    EndLock();
}

void CDesktopPresence::EndLock() {
    RunLockScript("UnlockBBS()");
    HideTrayIcon();
    // Without this the count would still be over the limit and the next idle tick would lock
    // again.
    g_idleSeconds = 0;
    g_screenLocked = 0;
    SetBossAutoReply(false);
}

// Each call adds the option Timer, so it is meant to be called at that interval, in the unit of
// AutoProtectTime. With Timer 5 and a limit of 60, the twelfth call after a reset locks. A limit
// of 0 turns this off.
void CDesktopPresence::OnIdleTick() {
    if (m_frame.ActiveChild())
        g_idleSeconds += g_options.Timer;
    else
        g_idleSeconds = 0;
    if (g_options.AutoProtectTime > 0 && g_idleSeconds >= g_options.AutoProtectTime &&
        !g_screenLocked)
        LockScreen();
}

// After an instant message: the task bar asks for attention, and a hidden frame's tray icon
// blinks between the program's icon and the message icon.
void CDesktopPresence::OnFlashTick() {
    QApplication::alert(&m_frame, 500);
    if (m_frame.isVisible() || !m_trayIcon) return;
    m_trayIcon->setToolTip(QStringLiteral("you got message!"));
    // The counter carries on from call to call: even counts show the window's icon, odd ones the
    // message icon.
    const bool even = (m_flashIconIndex++ % 2) == 0;
    m_trayIcon->setIcon(even ? m_frame.windowIcon()
                             : m_frame.style()->standardIcon(QStyle::SP_MessageBoxInformation));
}

// Minimising hides the frame into the tray when asked to and when a tray exists; without a
// tray it stays an ordinary minimised window.
void CDesktopPresence::OnWindowStateChanged() {
    if (m_frame.isMinimized()) {
        if (g_options.MinToTray && QSystemTrayIcon::isSystemTrayAvailable()) {
            m_frame.hide();
            ShowTrayIcon(m_frame.windowTitle());
        }
        // Leaves before m_wasMaximized is updated, so the flag still holds the state from before
        // minimising, which BringToFront restores.
        return;
    }
    m_wasMaximized = m_frame.isMaximized();
}
