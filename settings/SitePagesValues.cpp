/*
 * Moves one site's settings between its record, its section of the address INI file and the plain
 * value structs that the pages edit. LoadSiteSheetValues fills the structs from a working copy.
 * After OK, WriteBackSiteSheet puts them into the caller's record and WriteSiteSheetIni puts the
 * remaining keys into the file. Proxy values take a separate path: LoadFrom reads them, and the
 * write-back skips them unless m_shown is set.
 */
#include "settings/SitePagesValues.h"

#include <algorithm>

#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "settings/AddressBook.h"

const char* const kBuiltinFaces[kBuiltinFaceCount] = {"SimSun", "SimHei", "Kaiti_GB2312",
                                                      "Fixedsys"};

namespace {

// An outlying value is replaced by the fallback, not moved to the nearest bound: a width of 300
// with range 40 to 256 and fallback 80 gives 80, not 256.
int InRange(int value, int low, int high, int fallback) {
    return value < low || value > high ? fallback : value;
}

// N is deduced from the array and includes the terminator, so at most N - 1 bytes of text are
// kept.
template <std::size_t N>
void SetFieldGbk(char (&field)[N], std::string_view text) {
    SetFieldText(field, CutGbk(text, N - 1));
}

// A table's entries and state, keeping the destination's owner (its own record).
void CopyTable(LoginPromptTable& to, const LoginPromptTable& from) {
    // The assignment below overwrites m_owner too. Without this saved pointer the destination's
    // table would name the source's record as its owner.
    SiteRecord* owner = to.m_owner;
    to = from;
    to.m_owner = owner;
}

}  // namespace

void SiteAutoValues::FinishOk(std::string_view passwordFieldText) {
    // The typed password is taken over before the auto-login test, so it is dropped as well when
    // auto-login is off.
    if (m_passwordEdited) m_password = std::string(passwordFieldText);
    if (!m_autoLogin) {
        m_user.clear();
        m_password.clear();
    }
}

void SiteProxyValues::LoadFrom(const SiteRecord& working) {
    m_proxyType =
        working.m_proxyType < 0 || working.m_proxyType > ProxyHttp ? 0 : working.m_proxyType;
    m_proxyHost = std::string(FieldText(working.m_proxyHost));
    m_proxyPort = working.m_proxyPort;
    m_proxyUser = std::string(FieldText(working.m_proxyUser));
    m_proxyPassword = std::string(FieldText(working.m_proxyPassword));
    m_endMarker = std::string(FieldText(working.m_proxyEndMarker));
}

// Flags start out false and port at -1, so a case names only what its kind uses. HTTP suggests no
// port and leaves -1. An unknown kind returns before valid is set, with everything off.
ProxyControlState ProxyControlsFor(int proxyType) {
    ProxyControlState s;
    switch (proxyType) {
    case ProxyNone: break;
    case ProxyTelnet:
        s.hostAndPort = s.endMarker = true;
        s.port = 23;
        break;
    case ProxySocks4:
        s.hostAndPort = s.user = true;
        s.port = 1080;
        break;
    case ProxySocks5:
        s.hostAndPort = s.user = s.password = true;
        s.port = 1080;
        break;
    case ProxyHttp: s.hostAndPort = s.user = s.password = s.endMarker = true; break;
    default: return s;
    }
    s.valid = true;
    return s;
}

// StartsWithNoCase gives 0 on a match. Comparing the lengths first turns that prefix test into
// equality, so a longer name that merely begins with "SimSun" counts as custom.
int BuiltinFaceIndex(std::string_view face) {
    for (int i = 0; i < kBuiltinFaceCount; ++i)
        if (face.size() == std::string_view(kBuiltinFaces[i]).size() &&
            StartsWithNoCase(face, kBuiltinFaces[i]) == 0)
            return i;
    return kBuiltinFaceCount;
}

SiteSheetValues LoadSiteSheetValues(const SiteRecord& working) {
    const SiteIniSettings ini = ReadSiteIniSettings(working);
    SiteSheetValues v;
    SiteLoginValues& login = v.login;
    login.m_name = std::string(working.Name());
    login.m_host = std::string(working.Host());
    login.m_port = working.m_port;
    login.m_ssh = working.m_ssh != 0;
    login.m_siteType = working.m_siteType;
    login.m_cols = InRange(ini.termWidth, 40, 256, 80);
    login.m_rows = InRange(ini.termHeight, 12, 48, 24);
    login.m_termType = CutGbk(ini.termType, 19);
    login.m_ipv6 = ini.isIPv6;
    login.m_httpUpload = ini.httpUpload;

    const SiteDisplaySettings& d = working.m_display;
    v.decode.m_termMode = d.m_termMode;
    v.decode.m_enterSendsCr = d.m_enterSendsCr != 0;
    v.decode.m_siteHandlesDbcs = d.m_siteHandlesDbcs != 0;
    v.decode.m_inputConversion = d.m_inputConversion;
    v.decode.m_displayConversion = d.m_displayConversion;
    v.decode.m_bsIsDel = ini.bsIsDel;

    v.autoLogin.m_user = std::string(working.User());
    v.autoLogin.m_password = std::string(working.Password());
    v.autoLogin.m_autoLogin = working.m_autoLoginOn != 0;
    v.autoLogin.m_siteType = working.m_siteType;
    v.autoLogin.m_sshAsBbs = ini.sshBbs;

    v.font.m_face = CutGbk(ini.font, 199);
    // An empty face would match no built-in entry and be taken for a custom one, so the first
    // built-in face stands in.
    if (v.font.m_face.empty()) v.font.m_face = "SimSun";
    v.font.m_hwRatio = ini.charHWRatio;
    // The INI key holds the opposite sense of the page's check box; WriteSiteSheetIni inverts it
    // again.
    v.font.m_nonMonospace = !ini.monospace;
    v.font.m_englishFace = ini.eFont;
    v.font.m_fixedSize = ini.fixFontSize;
    v.font.m_fixFont = ini.fixFont;
    return v;
}

void WriteBackSiteSheet(const SiteSheetValues& v, const SiteRecord& working, SiteRecord& site) {
    SetFieldGbk(site.m_host, v.login.m_host);
    // Clamping comes before the narrowing cast: an unset type of -1 becomes 0, where the bare cast
    // would give 255.
    site.m_siteType = std::uint8_t(std::clamp(v.login.m_siteType, 0, int(kSiteTypeMax)));
    site.m_port = v.login.m_port;
    site.m_ssh = v.login.m_ssh != 0;

    // The whole display block, colours included, is copied first. The decode values below and the
    // font face at the end then replace their own fields; copying later would undo them.
    site.m_display = working.m_display;
    site.m_display.m_termMode = std::uint8_t(std::clamp(v.decode.m_termMode, 0, int(TermFull)));
    site.m_display.m_enterSendsCr = v.decode.m_enterSendsCr != 0;
    site.m_display.m_siteHandlesDbcs = v.decode.m_siteHandlesDbcs != 0;
    site.m_display.m_inputConversion =
        std::uint8_t(std::clamp(v.decode.m_inputConversion, 0, int(InputGbToUtf8)));
    site.m_display.m_displayConversion =
        std::uint8_t(std::clamp(v.decode.m_displayConversion, 0, int(DisplayUtf8ToGb)));

    SetFieldGbk(site.m_user, v.autoLogin.m_user);
    SetFieldGbk(site.m_password, v.autoLogin.m_password);
    CopyTable(site.m_autoLogin, working.m_autoLogin);
    site.m_autoLoginOn = v.autoLogin.m_autoLogin != 0;

    // If the proxy page never loaded its values, the struct holds only defaults. Skipping it keeps
    // the site's existing proxy settings and proxy log-in table.
    if (v.proxy.m_shown) {
        CopyTable(site.m_proxyLogin, working.m_proxyLogin);
        site.m_proxyType = v.proxy.m_proxyType == 255 ? 0 : v.proxy.m_proxyType;
        SetFieldGbk(site.m_proxyHost, v.proxy.m_proxyHost);
        site.m_proxyPort = v.proxy.m_proxyPort;
        SetFieldGbk(site.m_proxyUser, v.proxy.m_proxyUser);
        SetFieldGbk(site.m_proxyPassword, v.proxy.m_proxyPassword);
        SetFieldGbk(site.m_proxyEndMarker, v.proxy.m_endMarker);
    }
    SetFieldGbk(site.m_display.m_fontFace, v.font.m_face);
}

bool WriteSiteSheetIni(const SiteSheetValues& v, std::string_view siteName) {
    if (g_addrInfoIniPath.empty()) InitProgramPaths();
    SetIniFileMode(g_addrInfoIniPath, 0600);
    IniFile file(g_addrInfoIniPath);
    file.Load();  // a missing file starts empty; an unreadable one is refused by Save
    const SiteFontValues& f = v.font;
    const SiteLoginValues& l = v.login;
    file.SetString(siteName, "Font", f.m_face);
    file.SetInt(siteName, "CharHWRatio", f.m_hwRatio);
    file.SetInt(siteName, "MONOSPACE", f.m_nonMonospace ? 0 : 1);
    file.SetString(siteName, "EFont", f.m_englishFace);
    // The sizes are checked again because the user may have changed them since loading; a height
    // of 60 is stored as 24.
    file.SetInt(siteName, "TermWidth", InRange(l.m_cols, 40, 256, 80));
    file.SetInt(siteName, "TermHeight", InRange(l.m_rows, 12, 48, 24));
    file.SetString(siteName, "TermType", l.m_termType);
    file.SetInt(siteName, "HttpUpload", l.m_httpUpload);
    file.SetInt(siteName, "IsIPv6", l.m_ipv6);
    file.SetInt(siteName, "FixFontSize", f.m_fixedSize);
    file.SetInt(siteName, "FixFont", f.m_fixFont);
    file.SetInt(siteName, "BsIsDel", v.decode.m_bsIsDel);
    file.SetInt(siteName, "SSHbbs", v.autoLogin.m_sshAsBbs);
    // A false from SaveIfChanged still counts as success when no change is pending. Only changes
    // left unsaved make the result false.
    return file.SaveIfChanged() || !file.Changed();
}
