// The address book plugged into the shell: a site name on the command line, a favourite or the
// start site resolves through the user's book; the language is chosen at start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "settings/AddressBookDlg.h"
#include "shell/wiring/BookShell.h"
#include "settings/QuickConnectDlg.h"
#include "settings/LangPack.h"
#include "settings/UserProfile.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"
#include "tests/book/BookFixtures.h"
#include "tests/lib/TempHome.h"

using namespace bookfx;

TEST(BookShell, CommandLineSiteNamesResolveThroughTheBook) {
    TempHome home;
    const std::string book = home.File("Address.bok");
    WriteFile(book, Book({MakeSite(Utf8ToGbk("水木社区"), "newsmth.net", 23),
                          MakeSite("Local", "127.0.0.1:2323")}));
    g_userProfile.m_bookPath = book;
    g_userProfile.m_userName = "Guest";

    InstallBookHooks();
    ASSERT_TRUE(g_findSiteHook);
    SiteRecord found;
    EXPECT_TRUE(g_findSiteHook("Guest", book, "local", found));
    EXPECT_EQ(found.m_port, 2323u);
    EXPECT_FALSE(g_findSiteHook("Guest", book, "nowhere", found));

    // The session itself needs the main frame; the current site shows what would be opened.
    EXPECT_TRUE(theApp.HandleCommandLineUrl(Utf8ToGbk("水木社区")));
    EXPECT_EQ(g_currentSite.Host(), "newsmth.net");
    EXPECT_TRUE(theApp.HandleCommandLineUrl("bbs://Local"));
    EXPECT_EQ(g_currentSite.Host(), "127.0.0.1");
    EXPECT_EQ(g_currentSite.m_port, 2323u);
    EXPECT_EQ(g_quickConnect, 0);

    EXPECT_TRUE(IsBookCommand(32804));
    EXPECT_TRUE(IsBookCommand(32841));
    EXPECT_TRUE(IsBookCommand(33010));
    EXPECT_FALSE(IsBookCommand(32808));

    ASSERT_TRUE(g_shellHooks.selectLanguage);
    g_shellHooks.selectLanguage();
    EXPECT_EQ(g_languageFile, g_programDir + "Language/defaultLang.ini");
    EXPECT_TRUE(Exists(g_programDir + "Language/English.ini"));  // the shipped pack
}

// The address-book command from the menu: the dialog runs modal, Connect hands its site to the
// application's open-session path, and the favourites go back into the profile.
TEST(BookShell, AddressBookCommandOpensTheChosenSite) {
    TempHome home;
    const std::string book = home.File("Address.bok");
    WriteFile(book, Book({MakeSite("First", "first.example.org"),
                          MakeSite("Second", "second.example.org")}));
    g_userProfile.m_bookPath = book;
    g_userProfile.m_favoriteCount = 0;
    g_quickConnect = 1;
    InstallBookHooks();
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CAddrBookDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->SiteList()->setCurrentRow(1);
        dlg->AddFavorite();
        dlg->OnOK();
    });
    EXPECT_TRUE(theApp.OnCommand(32841));
    EXPECT_EQ(g_currentSite.Host(), "second.example.org");
    EXPECT_EQ(g_quickConnect, 0);
    EXPECT_EQ(g_userProfile.m_favoriteCount, 1);
    EXPECT_EQ(g_userProfile.m_favorites[0], "Second");

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CAddrQuickDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->AddressEdit()->setText("quick.example.org:2323");
        dlg->OnOK();
    });
    home.MakeUserFolder();
    EXPECT_TRUE(theApp.OnCommand(32804));
    EXPECT_EQ(g_currentSite.Host(), "quick.example.org");
    EXPECT_EQ(g_currentSite.m_port, 2323u);
    EXPECT_EQ(g_quickConnect, 1);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
