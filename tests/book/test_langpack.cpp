// Language packs on real files and real menus (offscreen): choosing a pack, translating menus,
// dialogs and strings, and switching back to the built-in texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "settings/LangPack.h"
#include "settings/LangPackUi.h"
#include "settings/AddressBookDlg.h"
#include "settings/QuickConnectDlg.h"
#include "tests/book/BookFixtures.h"
#include "tests/lib/TempHome.h"

using namespace bookfx;

namespace {

// Checks the mnemonic helpers on plain strings, then language packs on INI files in a temporary
// folder and on a real menu bar. The fixture writes a small English pack. BuildMenu supplies the
// built-in menu, InstallLanguageMenu adds the language submenu, and OnLanguageCommand switches
// between the pack and the built-in texts. Texts and Setting read the outcome back. The active
// pack, its paths and the current command id are globals, so BuildMenu has to run before
// InstallLanguageMenu and a pack is selected through the globals rather than passed along.
std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// Each key is written as "section/key". The ASSERT returns from this helper only: a failed save
// marks the test as failed, but the calling test carries on.
void WritePack(const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& keys) {
    IniFile ini(path);
    for (const auto& [k, v] : keys) {
        // Splits at the first slash, so "Menu/SUB_F" gives section "Menu" and key "SUB_F". Without
        // a slash npos + 1 wraps to 0 and the whole string would serve as both.
        std::size_t slash = k.find('/');
        ini.SetString(k.substr(0, slash), k.substr(slash + 1), v);
    }
    ASSERT_TRUE(ini.Save());
}

class LangPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(home.File("Language").c_str(), 0700);
        InitLanguagePaths();
        // The id is a global that outlives a test; without this reset a test could start with the
        // previous one's pack still marked as current.
        g_languageCommandId = kLanguageBuiltinCommand;
        AddBuiltinString(123, "对地址本进行排序");
        // SUB_ keys spell the mnemonic letters on the way to a submenu: V inside F is SUB_FV.
        // Numeric Menu keys are command ids. The empty IDD1072_2 and the two characters "\n" in
        // String/123 are edge cases that the switching test relies on.
        WritePack(home.File("Language/English.ini"), {{"Setting/Language", "English"},
                                                      {"Menu/SUB_F", "File"},
                                                      {"Menu/SUB_FV", "Favourites"},
                                                      {"Menu/SUB_I", "View"},
                                                      {"Menu/32804", "Quick connect...\tAlt+Q"},
                                                      {"Menu/34101", "First favourite"},
                                                      {"Menu/33009", "Default language(&D)"},
                                                      {"Dialog/IDD1072_Title", "Quick connect"},
                                                      {"Dialog/IDD1072_1", "&Connect"},
                                                      {"Dialog/IDD1072_2", ""},
                                                      {"String/123", "Sort the\\nbook"}});
    }

    // A small main menu as the main frame builds it: command ids in QAction::data().
    void BuildMenu() {
        // The letters after "&" matter here, since the SUB_ keys of the pack are matched through
        // them.
        QMenu* file = bar.addMenu(QString::fromUtf8("文件(&F)"));
        file->addAction(QString::fromUtf8("快速连接(&Q)...\tAlt+Q"))->setData(32804);
        file->addSeparator();
        QMenu* fav = file->addMenu(QString::fromUtf8("最爱站点(&V)"));
        fav->addAction(QString::fromUtf8("站点一"))->setData(34101);
        QMenu* view = bar.addMenu(QString::fromUtf8("查看(&I)"));
        view->addAction(QString::fromUtf8("工具栏(&T)"))->setData(59392);
    }
    // Walks depth first, with a submenu's title just before its entries, so index 0 is the title
    // of the first menu. Separators add their empty text.
    QStringList Texts(QWidget* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) {
            out << a->text();
            if (a->menu()) out << Texts(a->menu());
        }
        return out;
    }
    // An empty result means that no language name is recorded.
    std::string Setting() {
        return GetPrivateProfileString("Setting", "Language", "", g_languageSettingsFile);
    }

    TempHome home;
    QMenuBar bar;
    int commands = 0;
};

}  // namespace

TEST(MenuText, MnemonicsAreGbkAware) {
    std::string t = Gbk("文件(&F)\tCtrl+F");
    // The letter comes back in upper case and only the "&" is removed; the brackets and the
    // shortcut after the tab stay.
    EXPECT_EQ(StripMnemonic(t), 'F');
    EXPECT_EQ(t, Gbk("文件(F)"));
    t = "e&xit";
    EXPECT_EQ(StripMnemonic(t), 'X');
    t = "none";
    EXPECT_EQ(StripMnemonic(t), 0);

    struct Case {
        std::string text;
        char m;
        std::string expected;
    } cases[] = {
        {Gbk("文件"), 'f', Gbk("文件(&F)")},
        {"File", 'F', "&File"},
        {"Edit", 'd', "E&dit"},
        {"View", 'I', "V&iew"},
        // The key named in brackets is marked there, not on the first letter like it.
        {Gbk("BBS(B)"), 'B', Gbk("BBS(&B)")},
        {"Bbs (b)", 'B', "Bbs (&b)"},
        {"B(x)", 'B', "&B(x)"},
        // "\x81\x46" is one character whose trail byte is "F": the "&" never goes inside it.
        {"\x81\x46", 'F', "\x81\x46(&F)"},
        {"\x81\x46"
         "f",
         'F', "\x81\x46&f"},
        {"x", 0, "x"},
        // A text with a letter of its own keeps it; "&&" is a plain "&" and chooses none.
        {"&Site", 'O', "&Site"},
        {"M&ode", 'P', "M&ode"},
        {"R&&D", 'D', "R&&&D"},
        {"\x81\x26"
         "x",
         'X', "\x81\x26&x"},
    };
    // AddMnemonic edits its argument, so it works on a copy and the original remains for the
    // failure message. In the last case 0x26 is the trail byte of a character, not an "&", so the
    // text still counts as having no letter and "x" is marked.
    for (const Case& c : cases) {
        std::string text = c.text;
        AddMnemonic(text, c.m);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST_F(LangPackTest, ChoosingAPackByName) {
    // An empty name asks for the recorded language. This has to come before anything is recorded,
    // as the checks below expect no settings file yet.
    EXPECT_EQ(SelectLanguagePack(""), kDefaultLanguageName);  // nothing recorded yet
    EXPECT_EQ(g_languageFile, g_defaultLanguageFile);
    EXPECT_FALSE(Exists(g_languageSettingsFile));  // DefaultLang writes nothing

    WritePrivateProfileString("Setting", "Language", "Klingon", g_languageSettingsFile);
    EXPECT_EQ(SelectLanguagePack(""), kDefaultLanguageName);
    EXPECT_EQ(Setting(), kDefaultLanguageName);  // a pack that is gone

    EXPECT_EQ(SelectLanguagePack("English"), "English");
    EXPECT_EQ(g_languageFile, home.File("Language/English.ini"));
    EXPECT_EQ(Setting(), "English");

    // Nameless packs are not listed; at most nine are.
    WritePack(home.File("Language/Nameless.ini"), {{"Setting/Language", ""}, {"Menu/1", "x"}});
    // With English these make eleven named packs, so a list of nine proves the limit and not just
    // the number of files.
    for (int i = 0; i < 10; ++i)
        WritePack(home.File("Language/P" + std::to_string(i) + ".ini"),
                  {{"Setting/Language", "Pack" + std::to_string(i)}});
    std::vector<LanguagePackFile> packs = ListLanguagePacks();
    ASSERT_EQ(packs.size(), 9u);
    EXPECT_EQ(packs[0].name, "English");
    for (const LanguagePackFile& p : packs) EXPECT_NE(p.name, "");
}

TEST_F(LangPackTest, SwitchingToAPackAndBackRestoresTheBuiltInTexts) {
    BuildMenu();
    QMenu* language = InstallLanguageMenu(&bar, [this](int) { ++commands; });
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(bar.actions()[1]->menu()->actions().last()->menu(), language);  // under "I"
    // Taken after the language submenu is installed, so that it can be compared with the whole bar
    // once the built-in texts are back.
    const QStringList builtin = Texts(&bar);
    EXPECT_TRUE(builtin.contains("&Language"));
    EXPECT_EQ(g_languageCommandId, kLanguageBuiltinCommand);
    ASSERT_EQ(language->actions().size(), 2);
    EXPECT_TRUE(language->actions()[0]->isChecked());

    // The exporter wrote the built-in texts with the keys the translation reads.
    EXPECT_EQ(GetPrivateProfileString("Menu", "SUB_F", "", g_defaultLanguageFile), Gbk("文件(F)"));
    EXPECT_EQ(GetPrivateProfileString("Menu", "SUB_FV", "", g_defaultLanguageFile),
              Gbk("最爱站点(V)"));
    EXPECT_EQ(GetPrivateProfileString("Menu", "SUB_IL", "", g_defaultLanguageFile), "Language");
    EXPECT_EQ(GetPrivateProfileString("Menu", "32804", "", g_defaultLanguageFile),
              Gbk("快速连接(&Q)...\tAlt+Q"));
    // The default is empty too, so this shows that the exporter stored no text for this command.
    EXPECT_EQ(GetPrivateProfileString("Menu", "33010", "", g_defaultLanguageFile), "");

    // Triggering the entry only calls the handler passed in above, which counts; the switch itself
    // is made by OnLanguageCommand below.
    language->actions()[1]->trigger();
    EXPECT_EQ(commands, 1);  // the frame's command handler is called
    ASSERT_TRUE(OnLanguageCommand(kLanguageFirstPackCommand, &bar, language));
    EXPECT_EQ(Setting(), "English");
    EXPECT_TRUE(language->actions()[1]->isChecked());
    QStringList english = Texts(&bar);
    EXPECT_EQ(english[0], "&File");
    EXPECT_TRUE(english.contains("Quick connect...\tAlt+Q"));
    EXPECT_TRUE(english.contains("Fa&vourites"));
    EXPECT_TRUE(english.contains("First favourite"));
    EXPECT_TRUE(english.contains("V&iew"));
    EXPECT_TRUE(english.contains("Default language(&D)"));
    EXPECT_TRUE(english.contains(QString::fromUtf8("工具栏(&T)")));  // no key: built-in stays
    EXPECT_EQ(GbkToQString(LoadLangString(123)), "Sort the\nbook");

    CAddrQuickDlg dlg;
    // Called directly because the dialog is never run here; the translated title and buttons are
    // checked right after it.
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), "Quick connect");
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
        // Ids 1 and 2 correspond to the pack keys IDD1072_1 and IDD1072_2.
        if (ControlId(b) == 1) ok = b;
        if (ControlId(b) == 2) cancel = b;
    }
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), "&Connect");
    EXPECT_EQ(cancel->text(), QString::fromUtf8("取消(&C)"));  // an empty value keeps it

    ASSERT_TRUE(OnLanguageCommand(kLanguageBuiltinCommand, &bar, language));
    // Comparing the full list covers order, mnemonics and shortcuts as well as the words.
    EXPECT_EQ(Texts(&bar), builtin);
    EXPECT_EQ(Setting(), kDefaultLanguageName);
    EXPECT_EQ(GbkToQString(LoadLangString(123)), QString::fromUtf8("对地址本进行排序"));
    // A new dialog is needed, since the first one already carries the English texts.
    CAddrQuickDlg builtinDlg;
    builtinDlg.OnInitDialog();
    EXPECT_EQ(builtinDlg.windowTitle(), QString::fromUtf8("快速连接"));
    EXPECT_FALSE(OnLanguageCommand(kLanguageBuiltinCommand, &bar, language));  // already active
}

TEST_F(LangPackTest, StartingWithARecordedPackTranslatesTheNewMenu) {
    WritePrivateProfileString("Setting", "Language", "English", g_languageSettingsFile);
    // The pack is chosen before any menu exists, so InstallLanguageMenu has to translate the menu
    // itself; no language command is sent in this test.
    SelectLanguagePack("");
    BuildMenu();
    QMenu* language = InstallLanguageMenu(&bar, nullptr);
    EXPECT_EQ(g_languageCommandId, kLanguageFirstPackCommand);
    EXPECT_TRUE(language->actions()[1]->isChecked());
    EXPECT_EQ(bar.actions()[0]->text(), "&File");
    // defaultLang.ini still holds the built-in texts, not the pack's.
    EXPECT_EQ(GetPrivateProfileString("Menu", "SUB_F", "", g_defaultLanguageFile), Gbk("文件(F)"));
}

// The shipped English pack, installed the way start-up installs it, translates for real.
TEST_F(LangPackTest, ShippedEnglishPack) {
    // Removes the fixture's own pack, so the file compared below can only have been put there by
    // StartLanguage.
    std::remove(home.File("Language/English.ini").c_str());
    const std::string res = std::string(VEXAL_TEST_DATA) + "/../../res";
    StartLanguage(res);
    EXPECT_EQ(ReadFile(home.File("Language/English.ini")), ReadFile(res + "/Language/English.ini"));
    BuildMenu();
    QMenu* language = InstallLanguageMenu(&bar, nullptr);
    // Index 0 is not a pack file's entry: the first pack stands at 1 and answers to
    // kLanguageFirstPackCommand.
    ASSERT_EQ(g_languageNames[1], "English");
    ASSERT_TRUE(OnLanguageCommand(kLanguageFirstPackCommand, &bar, language));
    EXPECT_EQ(bar.actions()[0]->text(), "&File");
    // The pack's text replaces the whole entry, including the "\tAlt+Q" that the built-in text
    // had.
    EXPECT_EQ(bar.actions()[0]->menu()->actions()[0]->text(), "&Quick Connect...");
    CAddrBookDlg book;
    TranslateDialog(&book, kAddrBookDialogId);
    EXPECT_EQ(book.windowTitle(), "My Address Book");
    EXPECT_EQ(qobject_cast<QPushButton*>(book.Control(1))->text(), "C&onnect");
    EXPECT_EQ(GbkToQString(LoadLangString(123)), "Sort the address book");
    ASSERT_TRUE(OnLanguageCommand(kLanguageBuiltinCommand, &bar, language));
    EXPECT_EQ(bar.actions()[0]->text(), QString::fromUtf8("文件(&F)"));
}

int main(int argc, char** argv) {
    // Must exist before the tests run, because the fixture holds a QMenuBar and Qt allows no
    // widget without a QApplication.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
