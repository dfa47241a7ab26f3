// Keeps a language pack in step with the program's texts: builds the program's menus and the
// dialogs of this library offscreen, exports their built-in texts with the keys a pack uses,
// and writes a pack in which every key holds the existing pack's text when it has one and the
// built-in text otherwise (so a translator sees what is left to do).
// Run: QT_QPA_PLATFORM=offscreen vexal_langpack_tool <pack.ini> [<existing pack.ini>]
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <string>

#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "settings/AddressBookDlg.h"
#include "settings/LangPack.h"
#include "settings/LangPackUi.h"
#include "settings/OptAdvPage.h"
#include "settings/OptionPages.h"
#include "settings/SitePages.h"
#include "settings/TreeOptionsCtrl.h"
#include "session/core/SiteRecord.h"
#include "settings/QuickConnectDlg.h"
#include "shell/frame/MenuTable.h"
#ifdef VEXAL_HAVE_SHELL
#include "shell/wiring/AccelMapDlg.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/SmallDialogs.h"
#endif

namespace {

// A menu tree from one of the program's menu tables, with the command ids on the actions.
void BuildFromTable(QWidget* root, const MenuItemDef* items, int count, bool withBar) {
    QMenu* popup = withBar ? nullptr : static_cast<QMenu*>(root);
    QMenu* nested = nullptr;
    for (int i = 0; i < count; ++i) {
        const MenuItemDef& item = items[i];
        if (item.level == 0) {
            popup = static_cast<QMenuBar*>(root)->addMenu(QString::fromUtf8(item.text));
            nested = nullptr;
            continue;
        }
        if (!popup) continue;
        QMenu* into = item.level >= 2 && nested ? nested : popup;
        if (item.id == 0 && !item.text)
            into->addSeparator();
        else if (item.id == 0)
            nested = popup->addMenu(QString::fromUtf8(item.text));
        else
            into->addAction(QString::fromUtf8(item.text))->setData(item.id);
    }
}

// The program's dialogs, each as it looks when it opens. Texts that the program fills in
// while it runs (the version, the tip itself) are no translator's matter and are left out.
// A property page as it opens: its texts are in place once it is initialised.
template <typename Page, typename... Args>
void ExportPage(IniFile& into, Args&... args) {
    Page page(args...);
    page.EnsureInitialised();
    ExportDialogStrings(&page, page.GetDialogId(), into);
}

void ExportSheetPages(IniFile& into) {
    ExportPage<COptNormalPage>(into);
    ExportPage<COptViewPage>(into);
    ExportPage<COptAutoPage>(into);
    ExportPage<COptWarpPage>(into);
    ExportPage<COptBossPage>(into);
    ExportPage<COptToolsPage>(into);
    ExportPage<COptWebPage>(into);
    COptAdvPage advanced;
    advanced.EnsureInitialised();
    ExportDialogStrings(&advanced, advanced.GetDialogId(), into);
    int id = COptAdvPage::kFirstTreeTextId;
    for (QTreeWidgetItemIterator it(advanced.m_tree); *it; ++it, ++id)
        into.SetString("Dialog", "IDD236_" + std::to_string(id), QStringToGbk((*it)->text(0)));
    SiteRecord site;
    SiteDisplaySettings display;
    ExportPage<CSiteLoginPage>(into);
    ExportPage<CSiteDecodePage>(into);
    ExportPage<CSiteAutoPage>(into, site);
    ExportPage<CSiteProxyPage>(into, site);
    ExportPage<CSiteFontPage>(into);
    ExportPage<CSiteColorPage>(into, display);
}

void ExportProgramDialogs(IniFile& into) {
    ExportSheetPages(into);
    CAddrBookDlg book;
    ExportDialogStrings(&book, kAddrBookDialogId, into);
    CAddrQuickDlg quick;
    ExportDialogStrings(&quick, kQuickConnectDialogId, into);
#ifdef VEXAL_HAVE_SHELL
    CAboutDlg about;
    ExportDialogStrings(&about, 100, into);
    into.DeleteKey("Dialog", "IDD100_1281");
    CTipDlg tip("/nonexistent/tips.txt");
    ExportDialogStrings(&tip, 103, into);
    into.DeleteKey("Dialog", "IDD103_1004");
    CCloseDlg close;
    ExportDialogStrings(&close, 151, into);
    CLockDlg lock;
    ExportDialogStrings(&lock, 163, into);
    CGetStrDlg input;
    ExportDialogStrings(&input, 168, into);
    CAccelMapDlg keys(nullptr);
    ExportDialogStrings(&keys, 218, into);
    RegisterFrameStrings();
#endif
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <pack.ini> [<existing pack.ini>]\n", argv[0]);
        return 2;
    }
    IniFile skeleton(std::string("/dev/null"));
    QMenuBar bar;
    BuildFromTable(&bar, kMainMenu, kMainMenuCount, true);
    InstallLanguageMenu(&bar, nullptr);  // the "&Language" pop-up as the frame shows it
    ExportMenuStrings(&bar, {}, skeleton);
    QMenu bars, tabs;
    BuildFromTable(&bars, kBarsMenu, kBarsMenuCount, false);
    BuildFromTable(&tabs, kTabMenu, kTabMenuCount, false);
    ExportMenuStrings(&bars, {}, skeleton);
    ExportMenuStrings(&tabs, {}, skeleton);
    ExportProgramDialogs(skeleton);
    if (BuiltinString(123).empty()) AddBuiltinString(123, "对地址本进行排序");
    for (int id : BuiltinStringIds())
        skeleton.SetString("String", std::to_string(id), BuiltinString(id));

    IniFile existing(argc > 2 ? std::string(argv[2]) : std::string());
    if (argc > 2) existing.Load();
    IniFile pack(argv[1]);
    pack.SetString("Setting", "Language",
                   existing.GetString("Setting", "Language", "New language"));
    if (std::string locale = existing.GetString("Setting", "Locale"); !locale.empty())
        pack.SetString("Setting", "Locale", locale);
    for (const char* section : {"Dialog", "Menu", "String"}) {
        for (const std::string& key : skeleton.KeyNames(section)) {
            std::string builtin = skeleton.GetString(section, key);
            std::string text = existing.GetString(section, key, builtin);
            // A text with a line feed is stored with the two characters backslash and "n".
            for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n'))
                text.replace(at, 1, "\\n");
            pack.SetString(section, key, text);
        }
    }
    if (!pack.Save()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
