// The values the site property pages edit, and what the sheet does with them: filling them
// from a site record and its section of "user/addrinfo.ini", and, after OK, writing them back
// into the record and the file. No window is needed here; the pages (SitePages.h) derive from
// these structs, so a page's members are exactly the values below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct SiteRecord;

struct SiteLoginValues {
    std::string m_name;  // shown only; the sheet never renames a site
    std::string m_host;
    std::uint32_t m_port = 0;
    int m_ssh = 0;
    int m_siteType = -1;
    int m_rows = 24;  // 12 .. 48
    int m_cols = 80;  // 40 .. 256
    std::string m_termType = "vt100";
    int m_ipv6 = 0;
    int m_httpUpload = 0;
};

struct SiteDecodeValues {
    int m_termMode = 0;
    int m_enterSendsCr = 0;
    int m_siteHandlesDbcs = 0;
    int m_inputConversion = -1;
    int m_displayConversion = -1;
    int m_bsIsDel = 0;
};

struct SiteAutoValues {
    std::string m_user;
    std::string m_password;  // never shown; replaced only by what the user typed
    bool m_passwordEdited = false;
    int m_autoLogin = 0;
    int m_sshAsBbs = 0;
    int m_siteType = 1;  // kind whose default set the filter editor offers

    // The auto page's OK: a typed password replaces the stored one; without auto-login
    // neither the user nor the password is kept.
    void FinishOk(std::string_view passwordFieldText);
};

struct SiteProxyValues {
    int m_proxyType = 0;
    std::string m_proxyHost;
    std::uint32_t m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::string m_endMarker;
    int m_shown = 0;  // the page loaded its values; only then are they written back

    // The page's initialisation: the working copy's proxy values, a bad type read as none.
    void LoadFrom(const SiteRecord& working);
};

// Which proxy controls a proxy kind uses and the port it suggests.
struct ProxyControlState {
    bool valid = false;  // 0 .. 4
    bool hostAndPort = false;
    bool user = false;
    bool password = false;
    bool endMarker = false;  // the marker edit and the telnet-proxy filter button
    int port = -1;           // -1: the port stays as it is
};
ProxyControlState ProxyControlsFor(int proxyType);

struct SiteFontValues {
    std::string m_face;
    std::string m_customFace = "SimSun";
    int m_fixedSize = 16;  // 12 .. 36
    int m_fixFont = 0;
    int m_hwRatio = 2;
    std::string m_englishFace;
    int m_nonMonospace = 0;
    int m_shown = 0;
};

// The built-in double-byte faces of the font page, in button order; the custom choice follows.
constexpr int kBuiltinFaceCount = 4;
extern const char* const kBuiltinFaces[kBuiltinFaceCount];
// Index of face among kBuiltinFaces, ASCII case ignored, or kBuiltinFaceCount (custom).
int BuiltinFaceIndex(std::string_view face);

struct SiteSheetValues {
    SiteLoginValues login;
    SiteDecodeValues decode;
    SiteAutoValues autoLogin;
    SiteProxyValues proxy;
    SiteFontValues font;
};

// The pages' values from the working copy and the site's INI section (defaults and clamps as
// the session reads them). The proxy values are loaded by the proxy page itself.
SiteSheetValues LoadSiteSheetValues(const SiteRecord& working);

// After OK: the values and the working copy's tables and colours into the caller's record.
// Texts longer than their field are cut at a whole GBK character.
void WriteBackSiteSheet(const SiteSheetValues& values, const SiteRecord& working, SiteRecord& site);

// After OK: the site's INI keys, all in one write of "user/addrinfo.ini" (mode 0600). False
// when the file could not be written (it is then unchanged).
bool WriteSiteSheetIni(const SiteSheetValues& values, std::string_view siteName);
