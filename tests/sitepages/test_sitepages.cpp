// The site property sheet with real widgets (offscreen): OK, Cancel, the auto page's password
// rule, the filter editor on the working copy, the address parse, range refusal and themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QRegularExpression>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/SimpleFilterDlg.h"
#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "session/core/SiteRecord.h"
#include "settings/AddressBookDlg.h"
#include "settings/LangPack.h"
#include "settings/SitePages.h"
#include "session/view/FontMap.h"
#include "tests/lib/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Drives the property sheet as a user would and then checks the site record and the ini file it
// leaves behind. Opening the sheet does not return until it is closed, so a test first queues a
// callback, and the sheet's own event loop runs it. The callback finds the visible window, opens
// pages through Page, changes their widgets and ends the sheet, after which the test body does its
// checks. The fixture gives each test a fresh home folder and record, and points the message hook
// at a list.
template <class T>
T* FindTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Runs act on the sheet once it is up; act must end the sheet.
int RunSheet(SiteRecord& site, std::function<void(CSetSheet&)> act, int startPage = -1) {
    // The timer has to be queued before the call below, which blocks: its zero delay runs out as
    // soon as the sheet's event loop turns. The ASSERT inside leaves just this lambda, not
    // RunSheet, so with no sheet found act is skipped.
    QTimer::singleShot(0, [act] {
        CSetSheet* sheet = FindTopLevel<CSetSheet>();
        ASSERT_NE(sheet, nullptr);
        act(*sheet);
    });
    // The result is 1 after OK and 0 after Cancel, as the filter editor test checks for both.
    return EditSiteProperties(&site, startPage);
}

// Activating the page comes first and has effects of its own: it moves g_sitePageIndex, and it is
// refused while the current page holds a bad value, as with 99 rows. An index whose page is of
// another type gives null, so index and P must agree.
template <class P>
P* Page(CSetSheet& sheet, int index) {
    sheet.SetActivePage(index);
    return dynamic_cast<P*>(sheet.GetPage(index));
}

// The event goes straight to the widget and is handled before this returns. The focus handlers
// therefore run without the window having to hold real keyboard focus.
void Focus(QWidget* w, bool in) {
    QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut);
    QApplication::sendEvent(w, &event);
}

// Holds the starting record that the tests compare against. Googletest builds a new object for
// each test, so edits to m_site do not reach the next one; the globals do, and need SetUp and
// TearDown.
class SiteSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_tempHome.Home();
        m_tempHome.MakeUserFolder();
        // This global outlives the fixture, so the page an earlier test ended on must not carry
        // over.
        g_sitePageIndex = 0;
        // Page messages land in m_messages, where a test can count them. The lambda holds this, so
        // it must be gone before the fixture is.
        g_pageMessage = [this](QWidget*, const QString& text) { m_messages << text; };
        // The name given here is also the ini section that the tests read back with
        // ReadSiteIniInt("TestSite", ...).
        m_site.InitFromUrl("TestSite", 23, SiteFireBird);
        SetFieldText(m_site.m_host, "bbs.old.org");
        SetFieldText(m_site.m_user, "guest");
        SetFieldText(m_site.m_password, "secret");
        m_site.m_autoLoginOn = 1;
        m_site.m_proxyType = ProxySocks5;
        SetFieldText(m_site.m_proxyHost, "proxy.old");
        // Deliberately not 1080, the SOCKS default, so a test can tell the record's own port from
        // one filled in by the page.
        m_site.m_proxyPort = 1081;
    }
    // Both hooks are globals that may hold references into the finished test: the message hook to
    // the fixture, the path chooser to a local string. Left set, they would dangle.
    void TearDown() override {
        g_pageMessage = nullptr;
        CSiteColorPage::s_choosePath = nullptr;
    }
    TempHome m_tempHome;
    fs::path m_dir;
    SiteRecord m_site;
    QStringList m_messages;
};

TEST_F(SiteSheetTest, OkWritesRecordAndSiteSettings) {
    InstallSitePages();
    ASSERT_TRUE(bool(g_editSiteProperties));
    // This test goes through the installed hook g_editSiteProperties instead of RunSheet, so it
    // queues its own timer.
    QTimer::singleShot(0, [] {
        CSetSheet& sheet = *FindTopLevel<CSetSheet>();
        EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8("站点属性设置"));
        EXPECT_EQ(sheet.GetPageCount(), 6);
        auto* login = Page<CSiteLoginPage>(sheet, 0);
        login->m_hostEdit->setText("bbs.new.org");
        login->m_rowsEdit->setText("30");
        login->m_typeRadios[2]->click();
        // The page is opened and read but not edited, so OK has to keep the stored password and
        // must not save the six stars as the new one.
        auto* autoPage = Page<CSiteAutoPage>(sheet, 2);
        EXPECT_EQ(autoPage->m_passwordEdit->text(), "******");  // never the password
        Page<CSiteFontPage>(sheet, 4)->m_faceRadios[1]->click();
        Page<CSiteColorPage>(sheet, 5)->m_schemeRadios[2]->click();
        sheet.accept();
    });
    ASSERT_TRUE(g_editSiteProperties(nullptr, m_site));
    EXPECT_EQ(m_site.Host(), "bbs.new.org");
    EXPECT_EQ(m_site.m_siteType, SiteMaple);
    EXPECT_EQ(m_site.Password(), "secret");
    EXPECT_EQ(m_site.User(), "guest");
    EXPECT_EQ(m_site.m_display.m_colorScheme, 2);
    EXPECT_EQ(m_site.m_display.m_palette[2], 0xAD850Cu);
    EXPECT_EQ(std::string(FieldText(m_site.m_display.m_fontFace)), "SimHei");
    EXPECT_EQ(m_site.m_proxyType, ProxySocks5);  // proxy page never opened
    EXPECT_EQ(m_site.m_proxyPort, 1081u);
    // Rows come from the edit above. The width was not touched and is still written, as 80.
    EXPECT_EQ(ReadSiteIniInt("TestSite", "TermHeight", 0), 30);
    EXPECT_EQ(ReadSiteIniInt("TestSite", "TermWidth", 0), 80);
    EXPECT_EQ(ReadSiteIniString("TestSite", "Font", "", 100), "SimHei");
    // The colour page was the last one activated, so its index is what stays remembered.
    EXPECT_EQ(g_sitePageIndex, 5);
    EXPECT_TRUE(m_messages.isEmpty());
}

// The font page names the faces this desktop draws with: each built-in name shows the
// installed face it stands for, and the custom face offered first is an installed one, not a
// Windows name.
TEST_F(SiteSheetTest, FontPageNamesInstalledFaces) {
    InstallSitePages();
    QStringList texts;
    QString custom;
    QTimer::singleShot(0, [&] {
        CSetSheet& sheet = *FindTopLevel<CSetSheet>();
        auto* font = Page<CSiteFontPage>(sheet, 4);
        // The radio after the built-in faces is the custom choice. It is clicked before the edit
        // is read, so that the face offered first is in place.
        font->m_faceRadios[kBuiltinFaceCount]->click();
        custom = font->m_customEdit->text();
        // The captions are copied while the sheet is up, because its widgets cannot be relied on
        // after it closes.
        for (QAbstractButton* b : font->findChildren<QAbstractButton*>()) texts << b->text();
        for (QLabel* l : font->findChildren<QLabel*>()) texts << l->text();
        sheet.reject();
    });
    g_editSiteProperties(nullptr, m_site);
    EXPECT_TRUE(QFontDatabase::hasFamily(custom)) << custom.toStdString();
    for (const char* face : {"SimSun", "SimHei", "Kaiti_GB2312"})
        EXPECT_TRUE(texts.contains(ResolveFontFace(QString::fromLatin1(face)))) << face;
    static const QRegularExpression windowsOnly(QStringLiteral("Windows|SimSun|GB_2312"));
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(windowsOnly)) << text.toStdString();
}

TEST_F(SiteSheetTest, CancelChangesNothingEvenAfterTheFilterEditor) {
    // Cancel runs first: it must leave m_site as it was, so the OK round starts from the same
    // record and entry count.
    for (bool ok : {false, true}) {
        SiteRecord before(m_site);
        const int entries = m_site.m_autoLogin.EntryCount();
        const int result = RunSheet(m_site, [ok, entries](CSetSheet& sheet) {
            Page<CSiteLoginPage>(sheet, 0)->m_hostEdit->setText("changed.org");
            auto* autoPage = Page<CSiteAutoPage>(sheet, 2);
            // The click below returns after the filter dialog has closed, so the code that fills
            // in and closes that dialog must be queued beforehand.
            QTimer::singleShot(0, [] {
                CSimpleFilterDlg* dlg = FindTopLevel<CSimpleFilterDlg>();
                ASSERT_NE(dlg, nullptr);
                dlg->PromptEdit()->setText("new prompt");
                dlg->ReplyEdit()->setText("reply\\n");
                dlg->OnAddOrChange();
                dlg->accept();
            });
            autoPage->m_filterButton->click();
            // The new entry is already in the page's working record here, before it is known
            // whether the sheet ends with OK or Cancel.
            EXPECT_EQ(autoPage->m_record.m_autoLogin.EntryCount(), entries + 1);
            if (ok)
                sheet.accept();
            else
                sheet.reject();
        });
        if (!ok) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(m_site == before);
            // Cancel must not even create the ini file.
            EXPECT_FALSE(fs::exists(g_addrInfoIniPath));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(m_site.m_autoLogin.EntryCount(), entries + 1);
            // The filter keeps a pointer to the record that owns it. After the copy back it has to
            // name m_site and not the sheet's working record.
            EXPECT_EQ(m_site.m_autoLogin.m_owner, &m_site);
            EXPECT_EQ(m_site.Host(), "changed.org");
        }
    }
}

TEST_F(SiteSheetTest, PasswordFieldRule) {
    // Each row is one way of using the field, followed by the user and password expected after OK.
    // Switching auto-login off empties both, even though the password field was not touched.
    struct Case {
        const char* what;
        bool focus;
        const char* typed;  // nullptr: nothing typed
        bool autoOff;
        const char* user;
        const char* password;
    } cases[] = {
        {"untouched", false, nullptr, false, "guest", "secret"},
        {"focused, nothing typed", true, nullptr, false, "guest", "secret"},
        {"typed", true, "newpw", false, "guest", "newpw"},
        {"auto-login off", false, nullptr, true, "", ""},
    };
    for (const Case& c : cases) {
        SiteRecord site(m_site);
        RunSheet(site, [&c](CSetSheet& sheet) {
            auto* page = Page<CSiteAutoPage>(sheet, 2);
            if (c.focus) {
                // Gaining focus clears the stars, so typing starts from an empty field. An empty
                // field alone therefore does not mean that the password was removed.
                Focus(page->m_passwordEdit, true);
                EXPECT_TRUE(page->m_passwordEdit->text().isEmpty());
            }
            // The text is set between the two focus events, as it would be when typed.
            if (c.typed) page->m_passwordEdit->setText(c.typed);
            if (c.focus) Focus(page->m_passwordEdit, false);
            if (c.autoOff) {
                // The record starts with auto-login on, so one click turns it off.
                page->m_autoLoginCheck->click();
                EXPECT_FALSE(page->m_passwordEdit->isEnabled());
            }
            sheet.accept();
        });
        EXPECT_EQ(site.User(), c.user) << c.what;
        EXPECT_EQ(site.Password(), c.password) << c.what;
        EXPECT_EQ(site.m_autoLoginOn, c.autoOff ? 0 : 1) << c.what;
    }
}

TEST_F(SiteSheetTest, AddressWithPortSplitsOnLeavingTheField) {
    RunSheet(m_site, [](CSetSheet& sheet) {
        auto* login = Page<CSiteLoginPage>(sheet, 0);
        login->m_hostEdit->setText("telnet://bbs.x.org:2323");
        Focus(login->m_hostEdit, false);
        EXPECT_EQ(login->m_portEdit->text(), "2323");
        EXPECT_EQ(login->m_hostEdit->text(), "bbs.x.org");
        // Turning SSH on replaces the port, even the 2323 just taken from the address, so the
        // record ends with 22.
        login->m_sshCheck->click();
        EXPECT_EQ(login->m_portEdit->text(), "22");
        sheet.accept();
    });
    EXPECT_EQ(m_site.Host(), "bbs.x.org");
    EXPECT_EQ(m_site.m_port, 22u);
    EXPECT_EQ(m_site.m_ssh, 1u);
}

TEST_F(SiteSheetTest, OutOfRangeRowsKeepTheSheetOpen) {
    SiteRecord before(m_site);
    RunSheet(m_site, [this](CSetSheet& sheet) {
        Page<CSiteLoginPage>(sheet, 0)->m_rowsEdit->setText("99");
        // With 99 rows accept() returns with the sheet still open and one message reported. The
        // count is checked before the page change below, which is refused as well.
        sheet.accept();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(m_messages.size(), 1);
        sheet.SetActivePage(3);  // leaving the page is refused too
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // The refused OK did not end the sheet, so it has to be cancelled or RunSheet would not
        // return.
        sheet.reject();
    });
    EXPECT_TRUE(m_site == before);
}

TEST_F(SiteSheetTest, StartPageAndProxyDefaults) {
    RunSheet(
        m_site,
        [](CSetSheet& sheet) {
            // The requested number is stored as given, although the pages run from 0 to 5.
            EXPECT_EQ(g_sitePageIndex, 6);
            EXPECT_EQ(sheet.GetActiveIndex(), 0);  // 6 is no page: the first one opens
            sheet.reject();
        },
        6);
    RunSheet(
        m_site,
        [](CSetSheet& sheet) {
            EXPECT_EQ(sheet.GetActiveIndex(), 2);
            auto* proxy = Page<CSiteProxyPage>(sheet, 3);
            EXPECT_EQ(proxy->m_portEdit->text(), "1081");  // the record's, not the kind's default
            EXPECT_FALSE(proxy->m_endMarkerEdit->isEnabled());
            proxy->m_proxyTypeCombo->setCurrentIndex(ProxySocks4);
            // The handler is called directly, so the check does not depend on which combo signal
            // the page listens to. Changing the kind replaces port 1081 with the default 1080.
            proxy->OnTypeChanged();
            EXPECT_EQ(proxy->m_portEdit->text(), "1080");
            EXPECT_FALSE(proxy->m_passwordEdit->isEnabled());
            EXPECT_EQ(proxy->m_passwordEdit->echoMode(), QLineEdit::Password);
            sheet.accept();
        },
        2);
    EXPECT_EQ(m_site.m_proxyType, ProxySocks4);
    EXPECT_EQ(m_site.m_proxyPort, 1080u);
    EXPECT_EQ(g_sitePageIndex, 3);
}

TEST_F(SiteSheetTest, ThemeImportTakesTenForBadColoursAndRefusesOnlyANonTheme) {
    const std::string good = (m_dir / "good.vxc").string();
    const std::string partial = (m_dir / "partial.vxc").string();
    const std::string foreign = (m_dir / "foreign.vxc").string();
    std::uint32_t colours[16];
    // A grey ramp from 0 to 0x0F0F0F: sixteen different values, so a swapped or missing entry
    // shows.
    for (int i = 0; i < 16; ++i) colours[i] = std::uint32_t(i) * 0x010101;
    ASSERT_TRUE(WriteColourTheme(good, colours));
    // Color1 is no number and Color3 to Color15 are missing, so these take 10, while 1 and 300 are
    // kept.
    std::ofstream(partial) << "[Color Set]\nColor0=1\nColor1=oops\nColor2=300\n";
    // Has a colour key but no [Color Set] section, which is what makes it no theme.
    std::ofstream(foreign) << "[Display]\nColor0=1\n";
    std::string chosen;
    // Stands in for the file dialog. It reads chosen at the time of the call, so importFrom must
    // set the path before it clicks.
    CSiteColorPage::s_choosePath = [&chosen](QWidget*, bool, const std::string&) { return chosen; };
    const SiteDisplaySettings before = m_site.m_display;
    RunSheet(m_site, [&](CSetSheet& sheet) {
        auto* page = Page<CSiteColorPage>(sheet, 5);
        auto importFrom = [&](const std::string& path) {
            chosen = path;
            QTest::mouseClick(page->m_importButton, Qt::LeftButton);
        };
        importFrom(foreign);
        EXPECT_EQ(m_messages.size(), 1);
        EXPECT_EQ(page->m_display.m_colorScheme, before.m_colorScheme);
        EXPECT_EQ(page->m_display.m_palette[1], before.m_palette[1]);
        importFrom(partial);
        EXPECT_EQ(m_messages.size(), 1);  // no second message
        // Scheme 9 marks a palette of the user's own; an import selects it.
        EXPECT_TRUE(page->m_schemeRadios[9]->isChecked());
        const std::uint32_t expected[4] = {1, 10, 300, 10};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(page->m_display.m_palette[i], expected[i]) << i;
        EXPECT_EQ(page->m_display.m_palette[15], 10u);
        // The background follows colour 0 of the imported theme.
        EXPECT_EQ(page->m_display.m_backgroundColor, 1u);
        importFrom(good);
        EXPECT_TRUE(page->m_schemeRadios[9]->isChecked());
        sheet.accept();
    });
    EXPECT_EQ(m_site.m_display.m_colorScheme, 9);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m_site.m_display.m_palette[i], colours[i]) << i;
    EXPECT_EQ(m_site.m_display.m_backgroundColor, colours[0]);
}

TEST_F(SiteSheetTest, PackTabCaptionsAreCutToNineteenBytes) {
    InitLanguagePaths();
    fs::create_directories(m_dir / "Language");
    // "站点连接设置页面标题" is ten GBK characters (20 bytes): the cut keeps nine whole ones.
    std::ofstream((m_dir / "Language/Test.ini").string(), std::ios::binary)
        << "[Setting]\r\nLanguage=Test\r\n[Dialog]\r\nIDD1012_Title=ABCDEFGHIJKLMNOPQRSTUVWXY\r\n"
        << "IDD1018_Title="
           "\xd5\xbe\xb5\xe3\xc1\xac\xbd\xd3\xc9\xe8\xd6\xc3\xd2\xb3\xc3\xe6\xb1\xea\xcc\xe2\r\n";
    ASSERT_EQ(SelectLanguagePack("Test"), "Test");
    g_languageCommandId = kLanguageFirstPackCommand;
    RunSheet(m_site, [](CSetSheet& sheet) {
        // The caption has 25 letters; the first nineteen, A to S, fit the tab.
        EXPECT_EQ(sheet.Tabs()->tabText(0), "ABCDEFGHIJKLMNOPQRS");
        EXPECT_EQ(sheet.GetPage(0)->windowTitle(),
                  "ABCDEFGHIJKLMNOPQRSTUVWXY");  // page caption whole
        EXPECT_EQ(sheet.Tabs()->tabText(1), QString::fromUtf8("站点连接设置页面标"));
        EXPECT_EQ(sheet.Tabs()->tabText(2),
                  QString::fromUtf8("自动登录"));  // no pack title: built-in
        sheet.reject();
    });
    // The language choice is global. Putting it back lets the second sheet show the built-in
    // captions and keeps the pack out of later tests.
    g_languageCommandId = kLanguageBuiltinCommand;
    g_languageFile.clear();
    RunSheet(m_site, [](CSetSheet& sheet) {
        EXPECT_EQ(sheet.Tabs()->tabText(0), QString::fromUtf8("连接设置"));
        sheet.reject();
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets need a living QApplication, so it is made before the first test and outlasts the
    // last one.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
