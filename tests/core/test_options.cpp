/*
 * Exercises loading and saving of the global g_options against an ini file inside a temporary data
 * home. A typical test writes exact file contents, calls LoadOptions, compares fields of
 * g_options, and in the save tests calls SaveOptions and reads the file back from disk. Since the
 * options and their hooks are globals, the fixture resets both before each test. The expected
 * values fix the defaults, the treatment of out-of-range numbers and the stored form of paths, so
 * a deliberate change to any of these has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/TempHome.h"
#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"

namespace {

class OptionsTest : public ::testing::Test {
protected:
    // The globals outlive a test. Hooks set by one test capture its local strings by reference, so
    // they must be dropped before another test loads options.
    void SetUp() override {
        g_options = VexalOptions();
        g_optionHooks = OptionHooks();
    }
    // Must stay declared before path: members are initialized in order, and path is built from
    // g_programDir, which points into the temporary home only once this object exists.
    TempHome home;
    std::string path = g_programDir + "user/Vexal.ini";
};

}  // namespace

TEST_F(OptionsTest, MissingFileGivesDefaultsAndIsNotCreated) {
    LoadOptions();
    EXPECT_EQ(OptionsFilePath(), path);
    // Nothing has been written to the ini file at this point, so each value checked below comes
    // from the defaults.
    const VexalOptions& o = g_options;
    EXPECT_TRUE(o.RepeatUserName);
    EXPECT_EQ(o.RecvBufLen, 40961);
    EXPECT_EQ(o.ControlPort, 47503);
    EXPECT_EQ(o.AutoProtectTime, 1800);
    EXPECT_EQ(o.Hotkey, "Ctrl+Shift+W");
    EXPECT_EQ(o.BossHotkey, "Ctrl+Alt+B");
    EXPECT_EQ(o.AntiIdleStr, "^@");
    EXPECT_EQ(o.ReplyStr, DefaultReplyText());
    // The line above compares with the function that supplies the text; this one pins the text
    // itself, held in memory as GBK bytes rather than UTF-8.
    EXPECT_EQ(o.ReplyStr, Utf8ToGbk("[Vexal自动回复] 我现在有事离开，请过一会儿再与我联系"));
    EXPECT_EQ(o.LoginFlag, Utf8ToGbk("上次连线时间"));
    EXPECT_EQ(o.LoginFlag1, "Last login:");
    EXPECT_EQ(o.CARET_H, 2);
    EXPECT_EQ(o.CARET_W, -5);
    EXPECT_EQ(o.gbCharSet, 134);
    EXPECT_EQ(o.big5CharSet, 136);
    EXPECT_EQ(o.TermWidth, 80);
    EXPECT_EQ(o.TermHeight, 24);
    EXPECT_EQ(o.BoldWeight, 700);
    EXPECT_EQ(o.AskDlg, 3);
    EXPECT_EQ(o.Alpha, 255);
    EXPECT_EQ(o.WarpNumber, 76);
    EXPECT_EQ(o.Plink, "plink");
    EXPECT_EQ(o.PicDlgColor, "0");
    // File options come out of a load as full paths under the program folder, while a bare program
    // name such as "plink" or the value "0" stays as it is.
    EXPECT_EQ(o.MsgWaveFile, g_programDir + "CONTACT.WAV");
    EXPECT_EQ(o.MailWaveFile, g_programDir + "CONTACT.WAV");
    EXPECT_EQ(o.IPWryDatFile, g_programDir + "CoralWry.dat");
    EXPECT_FALSE(o.ShowIP);  // no IP database in a fresh data home
    EXPECT_EQ(o.KeyTableFile, g_programDir + "user/mycmds.txt");
    EXPECT_EQ(o.ScriptDir, g_programDir + "script");
    EXPECT_EQ(o.FtpProg, "0");
    EXPECT_EQ(o.BarVer, "3.259");
    EXPECT_EQ(o.SSHbbsAccount, "bbs");
    // A mode of -1 means the file does not exist: loading alone must not create it.
    EXPECT_EQ(TempHome::Mode(path), -1);
    // A later one-call write by another piece (the window state) creates it private.
    ASSERT_TRUE(WriteIniInt("WinState", "Maximize", 1, path));
    EXPECT_EQ(TempHome::Mode(path), 0600);
}

TEST_F(OptionsTest, RangeChecksOnLoad) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        // A pointer to member lets one table cover many int fields; the loop reads the field with
        // g_options.*c.member.
        int VexalOptions::*member;
        int loaded;
    };
    // Out-of-range values are handled in two ways, so check which one a key uses before changing a
    // row. Some fall back to the default: TermWidth 300 gives 80, not 256. Others are clamped to
    // the nearest bound: WarpNumber 5 gives 10 and 300 gives 255. Negative numbers can be valid,
    // as with AskDlg -1, and hexadecimal is accepted: "0x20" loads as 32.
    const Case cases[] = {
        {"Setup", "TermWidth", "300", &VexalOptions::TermWidth, 80},
        {"Setup", "TermWidth", "39", &VexalOptions::TermWidth, 80},
        {"Setup", "TermWidth", "256", &VexalOptions::TermWidth, 256},
        {"Setup", "TermHeight", "49", &VexalOptions::TermHeight, 24},
        {"Setup", "TermHeight", "12", &VexalOptions::TermHeight, 12},
        // The control range is the first port and the 19 above it: 1025..65516, clamped.
        {"Setup", "ControlPort", "80", &VexalOptions::ControlPort, 1025},
        {"Setup", "ControlPort", "1024", &VexalOptions::ControlPort, 1025},
        {"Setup", "ControlPort", "1025", &VexalOptions::ControlPort, 1025},
        {"Setup", "ControlPort", "65516", &VexalOptions::ControlPort, 65516},
        {"Setup", "ControlPort", "65517", &VexalOptions::ControlPort, 65516},
        {"Setup", "ControlPort", "2147483647", &VexalOptions::ControlPort, 65516},
        {"Setup", "RecvBufLen", "0", &VexalOptions::RecvBufLen, 40961},
        {"Setup", "RecvBufLen", "1", &VexalOptions::RecvBufLen, 40961},
        {"Setup", "RecvBufLen", "8192", &VexalOptions::RecvBufLen, 8192},
        {"Setup", "BlinkTimeOut", "0", &VexalOptions::BlinkTimeOut, 600},
        {"Setup", "DownTimeout", "0", &VexalOptions::DownTimeout, 100},
        {"Setup", "Timer", "0", &VexalOptions::Timer, 0},
        {"Setup", "Timer", "-1", &VexalOptions::Timer, 1},
        {"Setup", "FixFontSize", "0", &VexalOptions::FixFontSize, 16},
        {"Setup", "CharScale", "0", &VexalOptions::CharScale, 10},
        {"Setup", "Alpha", "0", &VexalOptions::Alpha, 255},
        {"Setup", "Alpha", "200", &VexalOptions::Alpha, 200},
        {"Setup", "MouseMenu", "5", &VexalOptions::MouseMenu, 0},
        {"Setup", "FontQuality", "9", &VexalOptions::FontQuality, 5},
        {"Setup", "AskDlg", "-1", &VexalOptions::AskDlg, -1},
        {"Setup", "AskDlg", "-2", &VexalOptions::AskDlg, 3},
        {"Setup", "CARET_W", "-3", &VexalOptions::CARET_W, -3},
        {"Setup", "MsgNo", "0x20", &VexalOptions::MsgNo, 32},
        {"WordWarp", "WarpNumber", "5", &VexalOptions::WarpNumber, 10},
        {"WordWarp", "WarpNumber", "300", &VexalOptions::WarpNumber, 255},
        {"WordWarp", "WarpNumber", "60", &VexalOptions::WarpNumber, 60},
    };
    // Each row starts from a file holding just its own key. g_options is not reset in between, so
    // AskDlg "-2" must give the default 3 and not the -1 left by the row before it.
    for (const Case& c : cases) {
        ::unlink(path.c_str());
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.stored, path));
        LoadOptions();
        EXPECT_EQ(g_options.*c.member, c.loaded) << c.key << "=" << c.stored;
    }
}

// The anti-idle text stays on one modest settings line: a long one is cut to its bound in
// characters, never inside a double-byte character; a short one stays whole.
TEST_F(OptionsTest, AntiIdleTextIsBounded) {
    // One character but two bytes in GBK, which makes a limit in characters differ from a limit in
    // bytes.
    const std::string chinese = Utf8ToGbk("中");
    struct Case {
        std::string stored;
        std::string loaded;
    };
    // In the second case the leading "a" puts every double-byte character at an odd offset, so a
    // cut at an even byte count would split one. The bound counts characters: "a" plus
    // kMaxAntiIdleChars - 1 double-byte ones, or 2 * kMaxAntiIdleChars - 1 bytes. The third case
    // is short and must keep its caret and backslash sequences as typed.
    const Case cases[] = {
        {std::string(60000, 'x'), std::string(kMaxAntiIdleChars, 'x')},
        {"a" +
             [&] {
                 std::string s;
                 for (int i = 0; i < 30000; ++i) s += chinese;
                 return s;
             }(),
         "a" +
             [&] {
                 std::string s;
                 // Starts at 1 because the "a" already uses up one character of the bound.
                 for (int i = 1; i < kMaxAntiIdleChars; ++i) s += chinese;
                 return s;
             }()},
        {"^@\\w5" + chinese, "^@\\w5" + chinese},
    };
    for (const Case& c : cases) {
        ::unlink(path.c_str());
        ASSERT_TRUE(WritePrivateProfileString("Setup", "AntiIdleStr", c.stored, path));
        LoadOptions();
        // Sizes first: a failure shows two numbers rather than two long texts.
        EXPECT_EQ(g_options.AntiIdleStr.size(), c.loaded.size()) << c.stored.size();
        EXPECT_TRUE(g_options.AntiIdleStr == c.loaded) << c.stored.size();
        // The bounding function on its own must agree with what a load produces.
        EXPECT_TRUE(BoundAntiIdleText(c.stored) == c.loaded) << c.stored.size();
    }
}

TEST_F(OptionsTest, BoolsAndPathRules) {
    const std::string ipFile = g_programDir + "ip.dat";
    // ShowIP stays on only if the database file exists, so it has to be in place before the load.
    TempHome::WriteFile(ipFile, "x");
    TempHome::WriteFile(path,
                        "[Setup]\r\nMsgPopup=0\r\nAnsiLog=5\r\nShowIP=1\r\nShowIPAuto=1\r\n"
                        "IPWryDatFile=ip.dat\r\nMailWaveFile=0\r\nScriptDir=my\\scripts\\\r\n"
                        "KeyTableFile=\r\nMsgWaveFile=/usr/share/sounds/a.wav\r\nFtpProg=lftp\r\n"
                        "[Boss]\r\nBossExecFile=tools\\hide.sh\r\n");
    LoadOptions();
    EXPECT_FALSE(g_options.MsgPopup);
    EXPECT_TRUE(g_options.AnsiLog);  // any non-zero value is on
    EXPECT_EQ(g_options.IPWryDatFile, ipFile);
    EXPECT_TRUE(g_options.ShowIP);
    EXPECT_TRUE(g_options.ShowIPAuto);
    // "0" is kept literally and is not turned into a path under the program folder.
    EXPECT_EQ(g_options.MailWaveFile, "0");
    EXPECT_EQ(g_options.ScriptDir, g_programDir + "my/scripts");
    // An empty stored value counts as missing and gives the default path.
    EXPECT_EQ(g_options.KeyTableFile, g_programDir + "user/mycmds.txt");
    EXPECT_EQ(g_options.MsgWaveFile, "/usr/share/sounds/a.wav");
    EXPECT_EQ(g_options.FtpProg, "lftp");
    EXPECT_EQ(g_options.BossExecFile, "tools\\hide.sh");  // read as written

    ::unlink(ipFile.c_str());
    // The ini file still says ShowIP=1 and ShowIPAuto=1; just the database has gone, so the check
    // is made against the disk at each load.
    LoadOptions();
    EXPECT_FALSE(g_options.ShowIP);  // the database is gone: both switched off
    EXPECT_FALSE(g_options.ShowIPAuto);
}

TEST_F(OptionsTest, SaveWritesCorrectedValuesRelativePathsAndPrivateFile) {
    TempHome::WriteFile(path, "[WinState]\r\nMaximize=1\r\n[Setup]\r\nTermWidth=300\r\n");
    LoadOptions();
    g_options.TermHeight = 99;  // changed by a page after loading
    // 0xFF cannot start a GBK character, so this text would not survive a conversion between
    // encodings; the bytes must be saved and loaded unchanged.
    g_options.ReplyStr = "\xC4\xE3\xBA\xC3\xFF\x80 raw";
    g_options.UrlProg = g_programDir + "bin/browser";
    ASSERT_TRUE(SaveOptions());
    EXPECT_EQ(TempHome::Mode(path), 0600);
    // A separate IniFile reads the result from disk, so the checks see what was stored and not
    // what is in memory. The fallback 0 differs from the expected numbers, so a missing key fails.
    IniFile f(path);
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.GetInt("Setup", "TermWidth", 0), 80);
    EXPECT_EQ(f.GetInt("Setup", "TermHeight", 0), 24);
    // Saving corrects the options in memory as well as the file: 99 is out of range and becomes
    // the default 24 in both.
    EXPECT_EQ(g_options.TermHeight, 24);
    EXPECT_EQ(f.GetString("Setup", "ReplyStr"), "\xC4\xE3\xBA\xC3\xFF\x80 raw");
    EXPECT_EQ(f.GetString("Setup", "ScriptDir"), "script");
    EXPECT_EQ(f.GetString("Setup", "KeyTableFile"), "user/mycmds.txt");
    EXPECT_EQ(f.GetString("Setup", "UrlProg"), "bin/browser");
    EXPECT_EQ(f.GetString("Setup", "BarVer"), "3.259");
    EXPECT_EQ(f.GetString("Setup", "CARET_W"), "-5");
    EXPECT_EQ(f.GetString("Boss", "BossHotkey"), "Ctrl+Alt+B");
    EXPECT_EQ(f.GetInt("WordWarp", "WarpNumber", 0), 76);
    EXPECT_EQ(f.GetInt("WinState", "Maximize", 0), 1);  // other sections survive

    // Loading what was saved and saving again changes nothing.
    const std::string first = ReadWholeFile(path);
    LoadOptions();
    EXPECT_EQ(g_options.ReplyStr, "\xC4\xE3\xBA\xC3\xFF\x80 raw");
    // Unlike ScriptDir, this option is not expanded on load. It stays relative, and saving it
    // again writes the same text.
    EXPECT_EQ(g_options.UrlProg, "bin/browser");
    ASSERT_TRUE(SaveOptions());
    EXPECT_EQ(ReadWholeFile(path), first);
}

TEST_F(OptionsTest, BadFilesLoadDefaultsAndStayUntouched) {
    std::string binary;
    // A repeatable byte pattern: 7, 68, 129 and so on. As 61 is odd, each run of 256 steps yields
    // every byte value once, including zero and line breaks.
    for (int i = 0; i < 8192; ++i) binary.push_back(char((i * 61 + 7) & 0xFF));
    // An empty file, a number below the range with no final line break, an unclosed section name,
    // binary data, and values that are not digits.
    const std::string cases[] = {"", "[Setup]\r\nTermWidth=1", "[Setu", binary,
                                 "[Setup]\r\nTermWidth=\xFF\xFE\r\nRecvBufLen=\x80\x80\r\n"};
    for (const std::string& data : cases) {
        TempHome::WriteFile(path, data);
        g_options = VexalOptions();
        LoadOptions();
        EXPECT_EQ(g_options.TermWidth, 80);
        EXPECT_EQ(g_options.RecvBufLen, 40961);
        EXPECT_EQ(g_options.ControlPort, 47503);
        // A load must not repair or rewrite a file it cannot make sense of.
        EXPECT_EQ(ReadWholeFile(path), data);
    }
}

TEST_F(OptionsTest, HooksSeeHotKeysAndReply) {
    TempHome::WriteFile(path, "[Setup]\r\nHotkey=Ctrl+Alt+W\r\n[Boss]\r\nBossHotkey=Alt+Q\r\n");
    std::string boss, summon, reply;
    // The boss key comes first and the summon key second. Both are strings, so swapped arguments
    // would still compile; the different values in the file expose a mix-up.
    g_optionHooks.hotKeysLoaded = [&](const std::string& b, const std::string& s) {
        boss = b, summon = s;
    };
    g_optionHooks.replyLoaded = [&](const std::string& r) { reply = r; };
    // Receives both keys by reference, and what it puts there is saved in place of the loaded
    // values.
    g_optionHooks.hotKeysToSave = [](std::string& b, std::string& s) {
        b = "Ctrl+Alt+Z", s = "Ctrl+Shift+Y";
    };
    g_optionHooks.saveExtraSections = [](IniFile& f) { f.SetString("User", "Guest", "1"); };
    LoadOptions();
    EXPECT_EQ(boss, "Alt+Q");
    EXPECT_EQ(summon, "Ctrl+Alt+W");
    // The file has no ReplyStr, yet the hook still runs and receives the default text.
    EXPECT_EQ(reply, DefaultReplyText());
    ASSERT_TRUE(SaveOptions());
    EXPECT_EQ(GetPrivateProfileString("Boss", "BossHotkey", "", path), "Ctrl+Alt+Z");
    EXPECT_EQ(GetPrivateProfileString("Setup", "Hotkey", "", path), "Ctrl+Shift+Y");
    EXPECT_EQ(GetPrivateProfileString("User", "Guest", "", path), "1");
}

// A Setup key read as the program reads it: an option the file leaves out gives its default, a
// stored value out of range what the program takes instead, a switch 0 or 1; unknown keys
// their stored number, else 1.
TEST_F(OptionsTest, SetupKeysAsTheProgramReadsThem) {
    TempHome::WriteFile(path, "[Setup]\r\nTermWidth=500\r\nAntiIdle=5\r\nMine=7\r\nTimer=3\r\n");
    struct Case {
        const char* key;
        int value;
    } const cases[] = {
        {"IdleTime", 120}, {"idletime", 120}, {"TermWidth", 80}, {"AntiIdle", 1},
        {"Timer", 3},      {"Mine", 7},       {"Missing", 1},    {"ScriptDir", 1},
    };
    // LoadOptions is not called in this test: the answer comes from the file at the given path,
    // not from g_options.
    for (const Case& c : cases) EXPECT_EQ(SetupIntAsRead(c.key, path), c.value) << c.key;
    TempHome::WriteFile(path, "[Setup]\r\nIdleTime=0\r\n");
    EXPECT_EQ(SetupIntAsRead("IdleTime", path), 120);
    TempHome::WriteFile(path, "[Setup]\r\nIdleTime=300\r\n");
    EXPECT_EQ(SetupIntAsRead("IdleTime", path), 300);
}
