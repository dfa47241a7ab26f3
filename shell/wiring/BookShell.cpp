/*
 * Connects the address book, the quick-connect dialog and the language menu to the application's
 * command hooks. InstallBookHooks puts HandleBookCommand in front of the hook already set, and
 * IsBookCommand tells which ids it takes. InstallLanguageMenuInto records the bar and menu that a
 * later language command works on.
 */
#include "shell/wiring/BookShell.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "settings/AddressBook.h"
#include "settings/AddressBookDlg.h"
#include "settings/LangPack.h"
#include "settings/LangPackUi.h"
#include "settings/QuickConnectDlg.h"
#include "settings/UserProfile.h"
#include "session/core/InstalledFiles.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"

#include <map>

namespace {

// QPointer turns null when Qt destroys the widget, so a language command after that gets null, not
// a dangling pointer.
QPointer<QMenuBar> g_languageBar;
QPointer<QMenu> g_languageMenu;

}  // namespace

// Keep this in step with HandleBookCommand; both ends of the language range are included.
bool IsBookCommand(int id) {
    return id == ID_QUICK_CONNECT || id == ID_ADDRESS_BOOK ||
           (id >= kLanguageBuiltinCommand && id <= kLanguageLastCommand);
}

bool HandleBookCommand(int id) {
    QWidget* parent = theApp.m_mainWnd;
    switch (id) {
    case ID_QUICK_CONNECT:
        RunQuickConnectDialog(parent, [](const SiteRecord& site) {
            // Set before the session opens, whereas the address book clears it after opening its
            // own.
            g_quickConnect = 1;
            theApp.OpenSession(&site, false);
        });
        return true;
    case ID_ADDRESS_BOOK:
        RunAddressBookDialog(parent, g_userProfile, [](const SiteRecord& site) {
            theApp.OpenSession(&site, true);
            g_quickConnect = 0;
        });
        // The dialog edits the favourites; the menus show them.
        if (g_mainFrame) g_mainFrame->BuildFavoriteMenu();
        return true;
    default: break;
    }
    if (id >= kLanguageBuiltinCommand && id <= kLanguageLastCommand) {
        // The custom pop-up and the bars are not in the menu translation: their texts come from
        // the strings.
        const std::map<int, int> paneStrings =
            g_mainFrame ? g_mainFrame->PaneStringIds() : std::map<int, int>{};
        // The pane string ids were collected before this call changes the language. The frame is
        // tested last, so the switch happens without one too.
        if (OnLanguageCommand(id, g_languageBar, g_languageMenu) && g_mainFrame) {
            g_mainFrame->RelabelCustomMenu();
            g_mainFrame->RelabelBars();
            g_mainFrame->RelabelPaneTexts(paneStrings);
        }
        return true;
    }
    return false;
}

void InstallBookHooks() {
    g_findSiteHook = [](const std::string& owner, const std::string& bookPath,
                        const std::string& name,
                        SiteRecord& out) { return FindSiteInBook(owner, bookPath, name, out); };
    // Book commands are tried first; only ids they refuse reach the earlier hook.
    auto previous = g_appCommandHook;
    g_appCommandHook = [previous](int id) {
        return HandleBookCommand(id) || (previous && previous(id));
    };
    g_shellHooks.selectLanguage = [] { StartLanguage(ShippedResourceFolder()); };
}

void InstallLanguageMenuInto(QMenuBar* menuBar) {
    g_languageBar = menuBar;
    g_languageMenu = InstallLanguageMenu(menuBar, [](int id) { theApp.OnCommand(id); });
}
