#include "shell/program/ProgramPieces.h"

#include "bbs/message/MessageLog.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "settings/UserProfile.h"
#include "shell/frame/AccelBindings.h"
#include "shell/frame/MainFrame.h"
#include "session/core/DialogText.h"
#include "session/core/StatusText.h"
#include "settings/LangPackUi.h"
#include "session/view/VexalView.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"

#ifdef VEXAL_HAVE_BOOK_SHELL
#include "shell/wiring/AccelMapDlg.h"
#include "shell/wiring/BookShell.h"
#include "shell/wiring/OptionsShell.h"
#include "settings/LangPack.h"
#include "settings/SitePages.h"
#endif
#ifdef VEXAL_HAVE_WEB_SHELL
#include "shell/wiring/WebShell.h"
#endif
#ifdef VEXAL_HAVE_SCRIPT_APP
#include "shell/wiring/ProgramBridge.h"
#include "script/PythonHost.h"
#include "script/ScriptLiteral.h"
#endif

#include "web/IpLocationDb.h"
#include "web/PicShowDlg.h"
#include "web/PictureLinks.h"

#include <QMenu>

#include <memory>

namespace {

// The picture window lives as long as the main frame; the frame stops every download when it
// closes, before the window goes.
std::unique_ptr<CPicShowDlg> g_pictureWindow;

void InstallPictureWindow() {
    g_shellHooks.mainFrameCreated = [](QWidget* frame) {
        g_pictureWindow = std::make_unique<CPicShowDlg>(frame);
        ShellTranslateDialog(g_pictureWindow.get(), 243);
        g_pictureWindow->m_statusSink = [](int pane, const QString& text) {
            if (!g_mainFrame) return;
            if (pane == kPanePicture)
                g_mainFrame->ShowPictureStatus(text);
            else
                g_mainFrame->SetPaneText(pane, text);
        };
#ifdef VEXAL_HAVE_SCRIPT_APP
        // The path goes in as a literal that no character of it can close.
        g_pictureWindow->m_pictureInfo = [](const std::string& path) {
            if (PythonHostInitialised()) RunScriptCode(BuildScriptCall("ImgExif", {path}), -1);
        };
#endif
    };
    g_shellHooks.showPictures = [] {
        if (g_pictureWindow) g_pictureWindow->ShowCurrentJob();
    };
    g_shellHooks.optionsApplied = [] {
        if (g_pictureWindow) g_pictureWindow->ReloadFrameColor();
    };
    g_shellHooks.stopAllPicDownloads = [](int timeoutMs) { return StopAllPicDownloads(timeoutMs); };
}

}  // namespace

// The pieces that plug into the shell, where they are built in.
void InstallProgramPieces() {
    // The session layer's own dialogs (the SSH account dialog) in the active language pack.
    SetDialogTranslator(TranslateDialog);
    // The view's mouse reaches the main window through these.
    CVexalView::s_mouseHooks.topEdgeHover = [] {
        if (g_mainFrame) PostMessage(g_mainFrame, WM_TOP_EDGE_HOVER);
    };
    // The message carries a copy of the site that the frame owns, never the view's own record.
    CVexalView::s_mouseHooks.duplicateSession = [](const SiteRecord& site, int loginCount) {
        auto* copy = new SiteRecord;
        copy->CopyFrom(site);
        PostOwnedMessage(g_mainFrame, WM_DUPLICATE_SESSION, reinterpret_cast<WPARAM>(copy),
                         loginCount, DeleteWParam<SiteRecord>);
    };
    CVexalView::s_mouseHooks.frameCommandEnabled = [](int id) {
        return g_mainFrame && g_mainFrame->QueryCommand(id).enabled;
    };
    // A link handed to the desktop may leave another program's window in front: the frame it
    // was opened from comes back on top, its window state (maximised, full screen) as it was.
    g_linkHooks.bringMainWindowToFront = [] {
        if (!g_mainFrame) return;
        g_mainFrame->raise();
        g_mainFrame->activateWindow();
    };
    // The user's reply text, loaded or stored by the options sheet, is the one in force.
    g_optionHooks.replyLoaded = [](const std::string&) { UseStoredReplyText(); };
    InstallPictureWindow();
    // With "ViewPicWithVBS", picture links go to the main frame's picture script.
    InstallPictureLinks(RunPictureScript);
    g_shellHooks.buildAccelerators = [] { BuildAccelerators(g_mainFrame); };
    g_shellHooks.loadCustomCommands = [](const std::string& path) {
        if (g_mainFrame) g_mainFrame->LoadCustomCommands(path);
    };
#ifdef VEXAL_HAVE_BOOK_SHELL
    // The view's context menu in the active language pack.
    CVexalView::s_mouseHooks.ipLocation = LookupIpLocation;
    CVexalView::s_mouseHooks.translateMenu = [](QMenu* menu) {
        if (g_languageCommandId == kLanguageBuiltinCommand) return;
        ExportMenuStrings(menu);
        TranslateMenu(menu);
    };
    InstallBookHooks();
    InstallSitePages();
    g_shellHooks.menusBuilt = [](QMenuBar* bar) { InstallLanguageMenuInto(bar); };
    g_shellHooks.appCommandKnown = [](int id) { return IsBookCommand(id); };
    InstallOptionsSheet();
    InstallAccelEditor();
#endif
#ifdef VEXAL_HAVE_WEB_SHELL
    InstallWebHooks();
#endif
#ifdef VEXAL_HAVE_SCRIPT_APP
    InstallScriptHost();
    g_shellHooks.viewCreated = [](CVexalView* view) { AttachScriptHooks(view); };
    g_shellHooks.scriptInfo = [](std::uintptr_t wParam) {
        return static_cast<std::intptr_t>(HandleScriptInfoMessage(wParam));
    };
    g_shellHooks.reinitPythonHost = [] { ReinitPythonHost(); };
#endif
}

void ReleaseProgramPieces() {
    g_shellHooks.showPictures = nullptr;
    g_pictureWindow.reset();
    FreeAllPictureJobs();
}
