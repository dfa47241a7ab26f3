/*
 * Reports which of the program's hooks are still empty although their fill mode says they should
 * be set by now. Four functions list the hooks by area, giving each its name, a reference to it
 * and its fill mode, and one collector gathers the names of the empty ones. Hooks marked ByOwner
 * or Default are listed too, but only so that the size check of their table comes out right; they
 * are not reported. The answer holds for the moment of the call, so hooks filled later still show
 * up as unset.
 */
#include "shell/program/ProgramHooks.h"

#include "script/PythonHost.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/page/ViewStatus.h"
#include "session/term/VexalSession.h"
#include "session/view/VexalView.h"
#include "session/view/ViewBbsDuties.h"
#include "session/view/ViewMouse.h"
#include "settings/AddressBookDlg.h"
#include "settings/OptionPages.h"
#include "settings/OptionsSheet.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"
#include "shell/keys/AccelManager.h"

namespace {

// One hook: a std::function or a pointer, empty when it converts to false.
template <class Hook>
struct Slot {
    const char* name;
    // A reference, so the hook itself is tested and no std::function is copied. The hook must
    // outlive the slot, which here lasts only for the call it is passed to.
    const Hook& hook;
    HookFill fill = HookFill::ByPieces;
};
// Slot is an aggregate without constructors, and before C++20 its Hook type cannot be deduced from
// the braces alone. This guide serves the two-value form, where fill keeps its default ByPieces.
template <class Hook>
Slot(const char*, const Hook&) -> Slot<Hook>;
// The same for slots that name their fill mode; without it, each three-value slot would need its
// hook type spelled out.
template <class Hook>
Slot(const char*, const Hook&, HookFill) -> Slot<Hook>;

// Collects names in the order the slots are written, since the comma folds below run from left to
// right. One object is passed through all the listing functions, so the result is a single list.
class UnsetHooks {
public:
    // A table whose members are all hooks. Their sizes add up to the table's only when every
    // member is listed, so a hook added to a table and left out here fails the build.
    template <class Table, class... Hooks>
    void AddTable(const char* table, const Table&, const Slot<Hooks>&... listed) {
        // Works on sizes alone, so each member must be listed exactly once and the table must have
        // no padding or other data. If a hook takes 32 bytes, the four of OptionsSheetHooks make
        // 128; with one left out, the sum is 96 and compilation stops. The unnamed Table argument
        // is there only to give the type.
        static_assert((sizeof(Hooks) + ...) == sizeof(Table),
                      "every member of a hook table is listed with who fills it");
        // The table's name keeps equal member names apart: runScriptCode is in both ViewMouseHooks
        // and ShellHooks, and is reported as "ViewMouseHooks.runScriptCode" or
        // "ShellHooks.runScriptCode".
        const std::string prefix = std::string(table) + ".";
        (Note(prefix, listed), ...);
    }
    // Hooks kept one by one: static members ("CVexalView::") and globals (no prefix).
    template <class... Hooks>
    void AddLoose(const std::string& prefix, const Slot<Hooks>&... listed) {
        (Note(prefix, listed), ...);
    }
    // Callable only on an expiring object, because it moves the names out and leaves the collector
    // without them.
    std::vector<std::string> Names() && { return std::move(m_names); }

private:
    template <class Hook>
    void Note(const std::string& prefix, const Slot<Hook>& slot) {
        // The fill mode decides first: an empty hook with another mode than ByPieces is passed
        // over. The ! test works for a std::function and for a plain pointer alike, which lets one
        // template serve both.
        if (slot.fill == HookFill::ByPieces && !slot.hook) m_names.push_back(prefix + slot.name);
    }
    std::vector<std::string> m_names;
};

// A hook added to one of these tables must get a slot here together with the right fill mode. The
// build notices a missing slot, but not a wrong mode, which would report a hook that may be empty
// or hide one that may not.
void ListSessionHooks(UnsetHooks& list) {
    const OptionHooks& o = g_optionHooks;
    list.AddTable("OptionHooks", o, Slot{"hotKeysLoaded", o.hotKeysLoaded, HookFill::ByOwner},
                  Slot{"hotKeysToSave", o.hotKeysToSave, HookFill::ByOwner},
                  Slot{"allowMultiToSave", o.allowMultiToSave}, Slot{"replyLoaded", o.replyLoaded},
                  // Only while the frame writes the settings at exit.
                  Slot{"saveExtraSections", o.saveExtraSections, HookFill::ByOwner},
                  Slot{"askWrapSettings", o.askWrapSettings});
    const LinkHooks& l = g_linkHooks;
    list.AddTable("LinkHooks", l, Slot{"connectAddress", l.connectAddress, HookFill::ByOwner},
                  Slot{"scriptOpenFile", l.scriptOpenFile},
                  Slot{"bringMainWindowToFront", l.bringMainWindowToFront},
                  Slot{"startProgram", l.startProgram, HookFill::Default});
    const PageStateHooks& p = g_pageStateHooks;
    list.AddTable("PageStateHooks", p, Slot{"mainFrame", p.mainFrame, HookFill::ByOwner},
                  Slot{"getMessage", p.getMessage},
                  Slot{"scriptModuleLoaded", p.scriptModuleLoaded}, Slot{"getStatus", p.getStatus});
}

void ListViewHooks(UnsetHooks& list) {
    const ViewMouseHooks& m = CVexalView::s_mouseHooks;
    list.AddTable(
        "ViewMouseHooks", m, Slot{"buttonUp", m.buttonUp}, Slot{"parseUrl", m.parseUrl},
        Slot{"scriptingActive", m.scriptingActive}, Slot{"runScriptCode", m.runScriptCode},
        Slot{"runScriptCall", m.runScriptCall}, Slot{"addressBox", m.addressBox, HookFill::ByOwner},
        Slot{"askYesNo", m.askYesNo, HookFill::Default}, Slot{"topEdgeHover", m.topEdgeHover},
        Slot{"duplicateSession", m.duplicateSession}, Slot{"translateMenu", m.translateMenu},
        Slot{"requestPicture", m.requestPicture}, Slot{"pictureShown", m.pictureShown},
        Slot{"hidePicture", m.hidePicture}, Slot{"ipLocation", m.ipLocation},
        Slot{"ipPopup", m.ipPopup},
        Slot{"downloadToolAvailable", m.downloadToolAvailable, HookFill::ByOwner},
        Slot{"urlDialog", m.urlDialog}, Slot{"frameCommandEnabled", m.frameCommandEnabled});
    // Static members belong to no table, so no size check covers them: a new static hook has to be
    // added to this list by hand, or it is never reported.
    list.AddLoose(
        "CVexalView::", Slot{"s_isActiveView", CVexalView::s_isActiveView, HookFill::ByOwner},
        Slot{"s_createEditDlg", CVexalView::s_createEditDlg, HookFill::ByOwner},
        Slot{"s_showUploadAttDlg", CVexalView::s_showUploadAttDlg, HookFill::ByOwner},
        Slot{"s_openMessageDlg", CVexalView::s_openMessageDlg, HookFill::ByOwner},
        Slot{"s_scriptQuickAway", CVexalView::s_scriptQuickAway},
        Slot{"s_programIdleSeconds", CVexalView::s_programIdleSeconds, HookFill::ByOwner},
        Slot{"s_previewHoverPicture", CVexalView::s_previewHoverPicture},
        Slot{"s_typeMaplePost", CVexalView::s_typeMaplePost, HookFill::ByOwner});
    list.AddLoose("CVexalSession::",
                  Slot{"s_askUserPassHook", CVexalSession::s_askUserPassHook, HookFill::Default},
                  Slot{"s_scriptEvent", CVexalSession::s_scriptEvent});
    list.AddLoose("", Slot{"g_viewBbsDuties", g_viewBbsDuties, HookFill::ByOwner});
}

void ListSettingsHooks(UnsetHooks& list) {
    const OptionPageHooks& op = g_optionPageHooks;
    list.AddTable("OptionPageHooks", op, Slot{"choosePath", op.choosePath, HookFill::Default},
                  Slot{"vbscriptAvailable", op.vbscriptAvailable},
                  Slot{"openUrl", op.openUrl, HookFill::Default});
    const OptionsSheetHooks& os = g_optionsSheetHooks;
    list.AddTable("OptionsSheetHooks", os, Slot{"hotKeysChanged", os.hotKeysChanged},
                  Slot{"optionsApplied", os.optionsApplied},
                  Slot{"allowMultiInForce", os.allowMultiInForce},
                  Slot{"setAllowMulti", os.setAllowMulti});
    list.AddLoose("", Slot{"g_editSiteProperties", g_editSiteProperties});
}

void ListShellHooks(UnsetHooks& list) {
    const ShellHooks& s = g_shellHooks;
    list.AddTable(
        "ShellHooks", s, Slot{"scriptEvent", s.scriptEvent},
        Slot{"scriptEventSerial", s.scriptEventSerial}, Slot{"initPythonHost", s.initPythonHost},
        Slot{"shutdownPythonHost", s.shutdownPythonHost},
        Slot{"startUpdateCheck", s.startUpdateCheck}, Slot{"stopUpdateCheck", s.stopUpdateCheck},
        Slot{"stopAllPicDownloads", s.stopAllPicDownloads},
        Slot{"mainFrameCreated", s.mainFrameCreated}, Slot{"optionsApplied", s.optionsApplied},
        Slot{"showPictures", s.showPictures}, Slot{"buildAccelerators", s.buildAccelerators},
        Slot{"loadCustomCommands", s.loadCustomCommands}, Slot{"selectLanguage", s.selectLanguage},
        Slot{"menusBuilt", s.menusBuilt}, Slot{"appCommandKnown", s.appCommandKnown},
        Slot{"viewCreated", s.viewCreated}, Slot{"scriptInfo", s.scriptInfo},
        Slot{"reinitPythonHost", s.reinitPythonHost}, Slot{"runScriptFile", s.runScriptFile},
        Slot{"runScriptCode", s.runScriptCode}, Slot{"runScriptCall", s.runScriptCall},
        Slot{"scriptingActive", s.scriptingActive});
    // The slot needs an object to refer to, so the returned pointer is held in a local. A null
    // bridge is then reported under the name "ScriptBridge()", like an empty hook.
    CScriptBridge* const bridge = ScriptBridge();
    list.AddLoose("", Slot{"ScriptBridge()", bridge}, Slot{"g_appCommandHook", g_appCommandHook},
                  Slot{"g_accelErrorSink", g_accelErrorSink, HookFill::ByOwner});
}

}  // namespace

// An empty result means that every listed ByPieces hook is set. The names come out by area:
// session, view, settings, then shell.
std::vector<std::string> UnsetProgramHooks() {
    UnsetHooks list;
    ListSessionHooks(list);
    ListViewHooks(list);
    ListSettingsHooks(list);
    ListShellHooks(list);
    return std::move(list).Names();
}
