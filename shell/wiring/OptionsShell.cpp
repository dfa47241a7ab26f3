#include "shell/wiring/OptionsShell.h"

#include "platform/Messages.h"
#include "session/core/Options.h"
#include "settings/OptionPages.h"
#include "settings/OptionsSheet.h"
#include "shell/desktop/ControlSock.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/desktop/SharedInstance.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"

bool IsOptionsCommand(int id) { return id == ID_SYSTEM_OPTIONS; }

void InstallOptionsSheet() {
    auto previous = g_appCommandHook;
    g_appCommandHook = [previous](int id) {
        if (IsOptionsCommand(id)) {
            ShowOptionsSheet(theApp.m_mainWnd);
            return true;
        }
        return previous && previous(id);
    };
    auto known = g_shellHooks.appCommandKnown;
    g_shellHooks.appCommandKnown = [known](int id) {
        return IsOptionsCommand(id) || (known && known(id));
    };
    // The main frame's one entry that puts the options in force in its tabs, scripting and
    // every open session.
    g_optionsSheetHooks.optionsApplied = [] {
        CMainFrame* frame = theApp.m_mainWnd;
        if (!frame) return;
        SendMessage(frame, WM_OPTIONS_APPLIED);
        ApplyTransparency(frame);
    };
    g_optionsSheetHooks.hotKeysChanged = [](const std::string& boss, const std::string& summon) {
        AnnounceHotKeyTexts(boss, summon);
    };
    // The multi-instance switch lives in the shared block: the sheet shows and sets it there,
    // and the settings file is written from there.
    g_optionsSheetHooks.allowMultiInForce = [] { return g_sharedInstance.AllowMulti(); };
    g_optionsSheetHooks.setAllowMulti = [](bool allow) { g_sharedInstance.SetAllowMulti(allow); };
    g_optionHooks.allowMultiToSave = [](bool& allow) { allow = g_sharedInstance.AllowMulti(); };
    g_optionHooks.askWrapSettings = [](QWidget* parent) { return AskWrapSettings(parent); };
    // The picture script is offered only when the main frame's VBScript engine runs.
    g_optionPageHooks.vbscriptAvailable = [] { return g_vbsReady != 0; };
}
