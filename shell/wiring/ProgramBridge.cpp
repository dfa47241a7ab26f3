#include "shell/wiring/ProgramBridge.h"

#include "script/PythonHost.h"
#include "script/ScriptBridge.h"
#include "script/ScriptHooks.h"
#include "script/ScriptLiteral.h"
#include "script/ScreenText.h"

#include "session/page/Message.h"
#include "bbs/message/MessageLog.h"
#include "session/page/ViewStatus.h"
#include "platform/IniFile.h"
#include "session/core/CommandIds.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/ShippedScripts.h"
#include "session/core/StatusText.h"
#include "shell/app/VexalApp.h"
#include "web/PicShowDlg.h"

#include <QMetaObject>
#include <Qt>

#include <map>
#include <memory>
#include <vector>

namespace {

// The script pane is one line: line breaks in a script's status text would grow the status
// bar and shrink the terminal. Each run of them shows as one blank, trailing ones not at all.
std::string PaneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            line += text[i];
        else if (i + 1 < text.size() && text[i + 1] != '\r' && text[i + 1] != '\n')
            line += ' ';
    }
    return line;
}

class CViewScriptSession : public CScriptSession {
public:
    explicit CViewScriptSession(CVexalView* view) : m_view(view) {}

    int Serial() const override { return m_view->Session().m_sessionId; }
    ScriptSiteInfo Site() const override {
        const SiteRecord& s = m_view->Session().m_site;
        ScriptSiteInfo info;
        info.name = std::string(s.Name());
        info.host = std::string(s.Host());
        info.port = static_cast<int>(s.m_port);
        info.siteType = s.m_siteType;
        info.loginId = std::string(s.User());
        info.loginPw = std::string(s.Password());
        return info;
    }
    bool IsOnline() const override { return m_view->Session().m_connected; }
    int TermWidth() const override { return m_view->Session().m_termWidth; }
    int TermHeight() const override { return m_view->Session().m_termHeight; }
    int PageState() const override { return m_view->PageState(); }
    int SubState() const override {
        return static_cast<int>(m_view->Session().m_status.m_subState);
    }
    std::string RowsText(int first, int last, bool absolute) const override {
        const CAnsiEmulator& emu = m_view->Session().m_emu;
        // Absolute line numbers and screen rows coincide: the screen top is line 0.
        (void)absolute;
        return emu.GetRowsText(first, last);
    }
    std::string AttrText(int first, int last) const override {
        return ScreenRowsAttrText(m_view->Session().m_emu, first, last, m_view->CopyOptions());
    }
    std::string SelectedText() const override {
        return m_view->HasSelection() ? m_view->CopyText() : std::string();
    }
    int CaretX() const override { return m_view->Session().m_emu.CursorCol(); }
    int CaretY() const override { return m_view->Session().m_emu.CursorRow(); }
    void Send(const std::string& bytes) override {
        m_view->Session().m_awaitingData = 1;
        m_view->Session().CVexalSock::Send(bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    void Disconnect() override { m_view->Session().CVexalSock::Disconnect(); }
    void Reconnect() override { m_view->Reconnect(Qt::NoModifier); }

    CVexalView* m_view;
};

// A script's reconnect command connects the active session again when it is offline, as
// Reconnect(serial) does, and leaves an online one alone; with no session window it opens the
// current site. The menu's command opens another window of the current site, with the toggles
// of the modifier keys held, which a script's keys (a custom command's Ctrl+Alt+Shift) would
// give it.
void ReconnectForScript() {
    if (!g_mainFrame) return;
    if (CVexalView* view = g_mainFrame->ActiveView()) {
        if (!view->Session().m_connected) view->Reconnect(Qt::NoModifier);
        return;
    }
    theApp.OpenSession(&g_currentSite, false);
}

class CProgramBridge : public CScriptBridge {
public:
    // ---- any thread ----
    std::string WorkDir() const override { return g_programDir; }
    int ConfigInt(const std::string& key) const override {
        return SetupIntAsRead(key, OptionsFilePath());
    }
    void PostScriptInfo(const std::string& text) override {
        PostOwnedMessage(g_mainFrame, WM_SCRIPT_INFO, MakeScriptInfoParam(text), 0,
                         DeleteWParamArray<char>);
    }
    void PostCommand(int id) override {
        if (!g_mainFrame) return;
        if (id == ID_RECONNECT)
            QMetaObject::invokeMethod(g_mainFrame, &ReconnectForScript, Qt::QueuedConnection);
        else
            PostMessage(g_mainFrame, WM_COMMAND, static_cast<WPARAM>(id));
    }
    // Dropped when the picture window does not exist.
    void StartPictureJob(const std::string& url, const std::string& title) override {
        RequestPictureFromView(url, title);
    }

    // ---- UI thread ----
    // The script folder as the settings file holds it (relative to the data folder unless
    // absolute): GetScriptDir gives it so, and GetWorkDir() + GetScriptDir() names the folder.
    ScriptHostOptions HostOptions() const override {
        return {g_options.EnablePython, g_options.PythonLog, MakeRelativePath(g_options.ScriptDir)};
    }
    bool PythonEnabled() const override { return g_options.EnablePython; }
    int SessionCount() const override { return g_mainFrame ? g_mainFrame->m_sessions.m_count : 0; }
    std::optional<int> SessionIdAt(int tab) const override {
        if (!g_mainFrame || g_mainFrame->m_sessions.m_count == 0) return std::nullopt;
        const SessionWindowList& list = g_mainFrame->m_sessions;
        if (tab < 0 || tab >= list.m_count) tab = list.m_active;
        if (tab < 0 || tab >= list.m_count) return std::nullopt;
        return list.SerialAt(tab);
    }
    CScriptSession* FindSession(int serial) override {
        return Wrap(g_mainFrame ? g_mainFrame->FindViewBySerial(serial) : nullptr);
    }
    CScriptSession* ActiveSession() override {
        return Wrap(g_mainFrame ? g_mainFrame->ActiveView() : nullptr);
    }
    int DefaultTermWidth() const override { return g_options.TermWidth; }
    int DefaultTermHeight() const override { return g_options.TermHeight; }
    std::string AntiIdleString() const override { return g_options.AntiIdleStr; }
    void SetAntiIdleString(const std::string& text) override {
        g_options.AntiIdleStr = BoundAntiIdleText(text);
    }
    int IdleTime() const override { return g_options.IdleTime; }
    void SetIdleTime(int seconds) override { g_options.IdleTime = seconds; }
    // A script that names a "bbs://" or "telnet://" address gets it opened, as it would be
    // from the address box or a link.
    void ConnectByName(const std::string& name) override {
        if (IsProgramAddress(name))
            theApp.ConnectAddress(name, 23, SiteFireBird);
        else
            theApp.ConnectByName(name);
    }
    void ConnectAddress(const std::string& address, int port) override {
        theApp.ConnectAddress(address, port, SiteFireBird);
    }
    void SetAutoReply(const std::optional<std::string>& text) override { ::SetAutoReply(text); }
    std::optional<std::string> ChooseFile(const std::string& filter) override {
        CFileDialogEx dialog(true, nullptr, nullptr,
                             CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_OVERWRITEPROMPT,
                             filter.c_str(), g_mainFrame);
        if (dialog.DoModal() != IDOK) return std::nullopt;
        return dialog.GetPathName();
    }
    std::string UnescapeUserString(const std::string& text) const override {
        return ::UnescapeUserString(text);
    }
    void SetStatusText(int pane, const std::string& text) override {
        ::SetStatusText(pane, pane == kPaneScript ? PaneLine(text) : text);
    }
    std::string LangString(int id, const std::string& builtin) const override {
        std::string text = LoadLangString(id);
        return text.empty() ? builtin : text;
    }

private:
    CScriptSession* Wrap(CVexalView* view) {
        if (!view) return nullptr;
        auto& slot = m_sessions[view];
        if (!slot || slot->m_view != view) slot = std::make_unique<CViewScriptSession>(view);
        return slot.get();
    }
    // One adapter per view address; an address that a new view reuses simply names that view.
    std::map<CVexalView*, std::unique_ptr<CViewScriptSession>> m_sessions;
};

// The shell's commands that run scripts (the run-script command, custom commands, the board jump,
// the single-file upload) and the view's mouse both reach the host through these members.
template <class Hooks>
void FillScriptRunHooks(Hooks& hooks) {
    hooks.runScriptCode = [](const std::string& code, int serial) { RunScriptCode(code, serial); };
    hooks.runScriptCall = [](const std::string& function, const std::vector<std::string>& texts,
                             int serial) {
        RunScriptCode(BuildScriptCall(function, std::vector<ScriptArg>(texts.begin(), texts.end())),
                      serial);
    };
    hooks.scriptingActive = [] { return ScriptingActive(); };
}

}  // namespace

int QtKeyToVirtualKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;  // same codes as 'A'..'Z'
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;  // '0'..'9'
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

// The view's mouse: the button hooks, "OnParseURL" and the script runner.
static void InstallViewMouseScriptHooks() {
    ViewMouseHooks& hooks = CVexalView::s_mouseHooks;
    FillScriptRunHooks(hooks);
    // A button whose hook the script lacks is left to the view (the middle button pastes, the
    // right one opens the menu unless its hook answered something other than None).
    hooks.buttonUp = [](const char* name, int serial, int column, int row) {
        if (!ScriptHasFunction(name)) return ButtonHook::Missing;
        return CallScriptHook(name, {serial, column, row}) ? ButtonHook::Handled : ButtonHook::Ran;
    };
    hooks.parseUrl = [](int serial, int column, int row, ParsedUrl& out) {
        ScriptHookResult r;
        if (!CallScriptHook("OnParseURL", {serial, column, row}, &r)) return false;
        out.text = r.url.text;
        out.start = r.url.start;
        out.end = r.url.start + r.url.length;
        out.isIp = r.url.hasTip;
        out.ipText = r.url.tip.substr(0, 15);
        out.isPicture = r.url.isPicture;
        return true;
    };
}

void InstallScriptHost() {
    static CProgramBridge bridge;
    SetScriptBridge(&bridge);
    g_shellHooks.initPythonHost = [] {
        if (g_options.EnablePython) CopyShippedScripts();
        InitPythonHost();
    };
    // Safe for the options sheet's stop-and-start too: a host whose scripts would not stop is
    // not finalised, and the start then only imports `globals` again.
    g_shellHooks.shutdownPythonHost = [] { ShutdownPythonHost(); };
    // The events answer whether the hook ran, for callers that fall back to their own
    // behaviour ("antiIdle").
    g_shellHooks.scriptEvent = [](const char* name) { return CallScriptHook(name, {}); };
    g_shellHooks.scriptEventSerial = [](const char* name, int serial) {
        return CallScriptHook(name, {serial});
    };
    // Whether the hook ran, not what it returned: these hooks' results mean nothing, and an
    // ordinary hook returns None ("antiIdle" replaces the anti-idle text whenever it exists).
    CVexalSession::s_scriptEvent = [](const char* name, int serial) {
        if (!ScriptHasFunction(name)) return false;
        CallScriptHook(name, {serial});
        return true;
    };
    // Quick leave is the script's own when scripting is on and `globals` defines it; a script
    // without it leaves the program's own key macro in force.
    CVexalView::s_scriptQuickAway = [](int serial, bool autoMailBack) {
        if (!ScriptingActive() || !ScriptHasFunction("QuickAway")) return false;
        RunScriptCode(BuildScriptCall("QuickAway", {serial, autoMailBack}), serial);
        return true;
    };
    // The page-state recogniser: a bell asks "OnGetMessage", PythonStatus lets "OnGetStatus"
    // decide the page.
    g_pageStateHooks.scriptModuleLoaded = [] { return ScriptingActive(); };
    g_pageStateHooks.getMessage = [](int serial, CMessage& message) {
        ScriptHookResult r;
        if (!CallScriptHook("OnGetMessage", {serial}, &r)) return false;
        message.SetSender(r.sender);
        message.SetText(r.message);
        return true;
    };
    g_pageStateHooks.getStatus = [](int serial, int& state, int& subState) {
        ScriptHookResult r;
        if (!CallScriptHook("OnGetStatus", {serial}, &r)) return false;
        state = r.state;
        subState = r.subState;
        return true;
    };
    FillScriptRunHooks(g_shellHooks);
    g_shellHooks.runScriptFile = [](const std::string& path, int serial) {
        RunScriptFile(path, serial);
    };
    InstallViewMouseScriptHooks();
    g_linkHooks.scriptOpenFile = [](const std::string& text) {
        // Only a `globals` that defines OpenFile takes links; otherwise the desktop opens them.
        if (!ScriptHasFunction("OpenFile")) return false;
        RunScriptCode(BuildScriptCall("OpenFile", {text}), -1);
        return true;
    };
}

void AttachScriptHooks(CVexalView* view) {
    if (!view) return;
    view->SetKeyDownHook([view](int qtKey, int repeat, int flags) {
        return ScriptKeyDown(view->Session().m_sessionId, QtKeyToVirtualKey(qtKey), repeat, flags)
                   ? 1
                   : 0;
    });
}
