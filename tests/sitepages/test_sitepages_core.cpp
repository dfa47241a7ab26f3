// Colour theme files and the site sheet's write-back, without a window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "session/core/SiteRecord.h"
#include "settings/SiteColours.h"
#include "settings/SitePagesValues.h"
#include "tests/lib/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Tests the value layer beneath the property sheet: theme files, colour schemes, the password,
// proxy and font rules, and the load and write-back of a site. Tests that touch the disk work in a
// TempHome of their own, and the theme tests feed the reader text made by WriteAll and ColourSet.
// The last test follows the sheet's whole path: load values from a working record, change them,
// write them back to the site, then save the ini file.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a theme whose colour i is i * 1000, with at most one entry spoiled. The default skip of
// -1 matches no index, so all sixteen are good. ColourSet(4) leaves Color4 out, and ColourSet(4,
// "red") writes that text instead. An empty badValue means "leave out", so a key with an empty
// value has to be asked for as a pair of quotes.
std::string ColourSet(int skip = -1, const std::string& badValue = {}) {
    std::string text = "[Version]\r\nVersion=Vexal 3.2\r\n[Color Set]\r\n";
    for (int i = 0; i < 16; ++i) {
        if (i == skip && badValue.empty()) continue;
        text += "Color" + std::to_string(i) + "=" +
                (i == skip ? badValue : std::to_string(i * 1000)) + "\r\n";
    }
    return text;
}

}  // namespace

TEST(ColourTheme, ExportThenImportRoundTripsAllSixteenColours) {
    TempHome home;
    const std::string path = home.File("mine.vxc");
    // The target already exists, with a foreign section and an old Color3, so the export is tested
    // as an update and not just as a new file.
    WriteAll(path, "[Other]\r\nKeep=1\r\n[Color Set]\r\nColor3=5\r\n");
    std::uint32_t palette[16];
    // The product is taken before the mask. The largest, 16 * 0x010203 = 0x102030, still fits in
    // 24 bits.
    for (int i = 0; i < 16; ++i) palette[i] = 0x010203u * std::uint32_t(i + 1) & 0xFFFFFF;
    // 0xC0C0C0 is 12632256 in decimal, the text searched for below.
    palette[7] = 0xC0C0C0;
    ASSERT_TRUE(WriteColourTheme(path, palette));

    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("Color7=12632256"), std::string::npos);  // plain decimal
    EXPECT_NE(text.find("Version=Vexal 3.2"), std::string::npos);
    EXPECT_NE(text.find("Description=Vexal Color Theme File"), std::string::npos);
    EXPECT_NE(text.find("Keep=1"), std::string::npos);      // other keys stay
    // The \r ends the match right after the 5, so a longer number that starts with 5 would not
    // count as the old value.
    EXPECT_EQ(text.find("Color3=5\r"), std::string::npos);  // old value replaced

    std::uint32_t back[16] = {};
    std::string error;
    ASSERT_TRUE(ReadColourTheme(path, back, &error)) << error;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], palette[i]) << i;
}

TEST(ColourTheme, OnlyAFileThatIsNoThemeIsRefused) {
    TempHome home;
    const std::string path = home.File("bad.vxc");
    // The length is given because the text starts with a zero byte, where the plain constructor
    // would stop and leave an empty string.
    const std::string refused[] = {"[Version]\r\nVersion=Vexal 3.2\r\n",
                                   std::string("\x00\xff\xfe[Color Set\x01", 15), ""};
    for (const std::string& text : refused) {
        WriteAll(path, text);
        std::uint32_t out[16];
        // A marker value in every slot shows that a refused read leaves the caller's array
        // untouched.
        for (auto& v : out) v = 0xABCDEF;
        std::string error;
        EXPECT_FALSE(ReadColourTheme(path, out, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        for (auto v : out) EXPECT_EQ(v, 0xABCDEFu) << text;
    }
    std::uint32_t out[16] = {};
    std::string error;
    EXPECT_FALSE(ReadColourTheme(home.File("missing.vxc"), out, &error));
    EXPECT_NE(error.find("missing.vxc"), std::string::npos);
}

TEST(ColourTheme, AMissingOrNonNumericColourTakesTen) {
    TempHome home;
    // Each faulty text spoils colour 4 alone. 16777216 is 0xFFFFFF + 1, the first value too large
    // for a colour.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"missing key", ColourSet(4)},
        {"letters", ColourSet(4, "red")},
        {"negative", ColourSet(4, "-5")},
        {"trailing junk", ColourSet(4, "12x")},
        {"above 0xFFFFFF", ColourSet(4, "16777216")},
        {"huge", ColourSet(4, "99999999999999999999")},
        {"empty value", ColourSet(4, "\"\"")},
        {"well formed", ColourSet()},
    };
    for (const Case& c : cases) {
        const std::string path = home.File("part.vxc");
        WriteAll(path, c.text);
        std::uint32_t out[16] = {};
        std::string error;
        ASSERT_TRUE(ReadColourTheme(path, out, &error)) << c.what << ": " << error;
        for (int i = 0; i < 16; ++i) {
            // A bad entry must not disturb its neighbours: colour 4 becomes 10 while colour 5 is
            // still 5000. In the well formed case colour 4 is 4000.
            const std::uint32_t expected =
                i == 4 && std::string(c.what) != "well formed" ? 10u : std::uint32_t(i) * 1000u;
            EXPECT_EQ(out[i], expected) << c.what << " " << i;
        }
    }
    // A section with no colour in it: all sixteen take 10.
    WriteAll(home.File("empty.vxc"), "[Color Set]\r\n");
    std::uint32_t out[16] = {};
    ASSERT_TRUE(ReadColourTheme(home.File("empty.vxc"), out));
    for (auto v : out) EXPECT_EQ(v, 10u);
}

TEST(ColourTheme, ExportIntoAnUnwritablePlaceReportsIt) {
    TempHome home;
    // A regular file stands where the folder should be, so creating x.vxc below it fails whatever
    // rights the test runs with.
    WriteAll(home.File("plain"), "not a folder");
    std::uint32_t palette[16] = {};
    std::string error;
    EXPECT_FALSE(WriteColourTheme(home.File("plain") + "/x.vxc", palette, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ColourSchemes, BossSchemeIsInvertedGreyOfTheDefaults) {
    std::uint32_t c[16];
    ASSERT_TRUE(SchemeColours(8, c));
    // Each colour is 0xFFFFFF minus the default one: black turns white, and 0xC0C0C0 turns into
    // 0x3F3F3F.
    EXPECT_EQ(c[0], 0xFFFFFFu);
    EXPECT_EQ(c[7], 0x3F3F3Fu);
    ASSERT_TRUE(SchemeColours(2, c));
    EXPECT_EQ(c[2], 0xAD850Cu);
    // Number 9, which the sheet uses for imported colours, has no built-in table, so it fails just
    // like -1.
    EXPECT_FALSE(SchemeColours(9, c));
    EXPECT_FALSE(SchemeColours(-1, c));

    SiteDisplaySettings d;
    d.SetDefaults();
    SchemeColours(5, c);
    // Applying a scheme also sets the background and records the scheme number in the settings.
    ApplyColours(d, c, 5);
    EXPECT_EQ(d.m_backgroundColor, 0x800000u);
    EXPECT_EQ(d.m_colorScheme, 5);
}

TEST(SiteAutoValues, PasswordRule) {
    // The field's text counts only when edited is set, which is how an emptied password differs
    // from a field merely visited. Auto-login off overrides both and clears the user too.
    struct Case {
        bool edited;
        int autoLogin;
        const char* field;
        const char* user;
        const char* password;
    } cases[] = {
        {false, 1, "", "guest", "secret"},        // focused and left without typing
        {false, 1, "******", "guest", "secret"},  // the placeholder is never taken
        {true, 1, "new", "guest", "new"},
        {true, 1, "", "guest", ""},  // emptied on purpose
        {true, 0, "new", "", ""},    // auto-login off forgets both
        {false, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SiteAutoValues v;
        v.m_user = "guest";
        v.m_password = "secret";
        v.m_passwordEdited = c.edited;
        v.m_autoLogin = c.autoLogin;
        // FinishOk settles the stored values, so the edited flag and the auto-login state must be
        // set before it.
        v.FinishOk(c.field);
        EXPECT_EQ(v.m_user, c.user) << c.field;
        EXPECT_EQ(v.m_password, c.password) << c.field;
    }
}

TEST(SiteProxyValues, ControlsAndPortsByKind) {
    // A port of -1 means that the kind brings no default port. Kinds 0 to 4 are known, and 5 is
    // reported as not valid.
    EXPECT_EQ(ProxyControlsFor(0).port, -1);
    EXPECT_FALSE(ProxyControlsFor(0).hostAndPort);
    EXPECT_TRUE(ProxyControlsFor(1).endMarker);
    EXPECT_EQ(ProxyControlsFor(1).port, 23);
    EXPECT_EQ(ProxyControlsFor(2).port, 1080);
    EXPECT_FALSE(ProxyControlsFor(2).password);
    EXPECT_TRUE(ProxyControlsFor(3).password);
    EXPECT_EQ(ProxyControlsFor(4).port, -1);
    EXPECT_FALSE(ProxyControlsFor(5).valid);

    SiteRecord r;
    // An unknown kind in a stored record is loaded as 0 and not passed on to the controls.
    r.m_proxyType = 255;
    SiteProxyValues v;
    v.LoadFrom(r);
    EXPECT_EQ(v.m_proxyType, 0);
}

TEST(SiteFontValues, FaceNamesMatchWithoutCase) {
    EXPECT_EQ(BuiltinFaceIndex("simsun"), 0);
    EXPECT_EQ(BuiltinFaceIndex("KAITI_GB2312"), 2);
    EXPECT_EQ(BuiltinFaceIndex("fixedsys"), 3);
    // The whole name must match, not just its beginning. kBuiltinFaceCount is the "not built in"
    // answer and also the index of the font page's custom radio.
    EXPECT_EQ(BuiltinFaceIndex("SimSunX"), kBuiltinFaceCount);
    EXPECT_EQ(BuiltinFaceIndex(""), kBuiltinFaceCount);
}

TEST(SiteSheetValues, LoadClampsAndWriteBackKeepsUnopenedProxy) {
    TempHome home;
    SiteRecord site;
    site.InitFromUrl("bbs.example.org", 23, SiteFireBird);
    SetFieldText(site.m_proxyHost, "proxy.example");
    site.m_proxyType = ProxySocks5;
    site.m_proxyPort = 1081;
    // Out-of-range sizes fall back to the defaults: 300 columns load as 80 and 5 rows as 24.
    WriteSiteIniInt(site.Name(), "TermWidth", 300);
    WriteSiteIniInt(site.Name(), "TermHeight", 5);
    WriteSiteIniString(site.Name(), "Font", "simhei");
    WriteSiteIniInt(site.Name(), "MONOSPACE", 1);

    // As in the sheet, edits go to a copy, and site changes only at the write-back.
    SiteRecord working(site);
    SiteSheetValues v = LoadSiteSheetValues(working);
    EXPECT_EQ(v.login.m_cols, 80);
    EXPECT_EQ(v.login.m_rows, 24);
    EXPECT_EQ(v.font.m_face, "simhei");
    // The field has the opposite sense of the ini key: MONOSPACE=1 loads as 0 here and is written
    // as 1 again below.
    EXPECT_EQ(v.font.m_nonMonospace, 0);
    EXPECT_EQ(v.login.m_port, 23u);

    // A host of 40 bytes with a GBK pair across byte 29 is cut before the pair.
    v.login.m_host = std::string(28, 'a') + "\xc4\xe3" + std::string(10, 'b');
    v.login.m_rows = 30;
    v.login.m_cols = 132;
    v.autoLogin.m_user = "guest";
    v.autoLogin.m_password = "pw";
    v.autoLogin.m_autoLogin = 1;
    v.proxy.m_proxyType = ProxyHttp;  // page never opened: m_shown stays 0
    // The filter and the palette are edited in the working record, not in v, so the write-back has
    // to gather from both.
    working.m_autoLogin.AddOrReplace("login:", "%U\\n", false);
    working.m_display.m_palette[3] = 0x123456;
    WriteBackSiteSheet(v, working, site);
    EXPECT_EQ(site.Host(), std::string(28, 'a'));
    EXPECT_EQ(site.User(), "guest");
    EXPECT_EQ(site.Password(), "pw");
    EXPECT_EQ(site.m_autoLoginOn, 1);
    EXPECT_EQ(site.m_display.m_palette[3], 0x123456u);
    EXPECT_EQ(site.m_autoLogin.EntryCount(), working.m_autoLogin.EntryCount());
    // The copied filter must point at its new owner, not at the working record.
    EXPECT_EQ(site.m_autoLogin.m_owner, &site);
    EXPECT_EQ(site.m_proxyType, ProxySocks5);
    EXPECT_EQ(site.m_proxyPort, 1081u);
    EXPECT_EQ(std::string(FieldText(site.m_proxyHost)), "proxy.example");
    EXPECT_EQ(std::string(FieldText(site.m_display.m_fontFace)), "simhei");

    // Once the page counts as shown, its proxy values are taken over, and the unknown kind 255 is
    // stored as 0.
    v.proxy.m_shown = 1;
    v.proxy.m_proxyType = 255;
    v.proxy.m_proxyHost = "p2";
    WriteBackSiteSheet(v, working, site);
    EXPECT_EQ(site.m_proxyType, 0);
    EXPECT_EQ(std::string(FieldText(site.m_proxyHost)), "p2");

    v.login.m_cols = 300;  // refused by the page; the file still never gets it
    ASSERT_TRUE(WriteSiteSheetIni(v, site.Name()));
    const std::string name(site.Name());
    EXPECT_EQ(ReadSiteIniInt(name, "TermWidth", 0), 80);
    EXPECT_EQ(ReadSiteIniInt(name, "TermHeight", 0), 30);
    EXPECT_EQ(ReadSiteIniInt(name, "MONOSPACE", -1), 1);
    EXPECT_EQ(ReadSiteIniString(name, "TermType", "", 100), "vt100");
    EXPECT_EQ(ReadSiteIniString(name, "Font", "", 100), "simhei");
    // Just the presence of these keys is checked, through HasKey, since reading with a default
    // would hide a missing one.
    for (const char* key : {"CharHWRatio", "EFont", "HttpUpload", "IsIPv6", "FixFontSize",
                            "FixFont", "BsIsDel", "SSHbbs"})
        EXPECT_TRUE(IniFile(g_addrInfoIniPath).Load() && [&] {
            IniFile f(g_addrInfoIniPath);
            f.Load();
            return f.HasKey(name, key);
        }()) << key;
    struct stat st {};
    ASSERT_EQ(::stat(g_addrInfoIniPath.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
