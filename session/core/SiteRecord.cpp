/*
 * Turns a site record into its fixed byte image and back, fills one from a URL, and reads or
 * writes the settings kept beside it in an INI file. The image is the common currency: copying and
 * comparing both go through ToBytes, so a field missing there is neither copied nor compared. Data
 * from a file passes FromBytes and then FixupAfterLoad before use. The two login tables hold a
 * pointer to their record, which has to be set again whenever the contents are replaced.
 */
#include "session/core/SiteRecord.h"

#include "session/core/ByteOrder.h"

#include <algorithm>

#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"

namespace {

// N is deduced from the field's declared size, so the whole array is copied, bytes behind the
// terminator included. Passing a pointer instead of an array does not compile.
template <std::size_t N>
void PutBytes(std::uint8_t* out, std::size_t off, const char (&f)[N]) {
    std::memcpy(out + off, f, N);
}
template <std::size_t N>
void PutBytes(std::uint8_t* out, std::size_t off, const std::uint8_t (&f)[N]) {
    std::memcpy(out + off, f, N);
}
template <std::size_t N>
void GetBytes(const std::uint8_t* in, std::size_t off, char (&f)[N]) {
    std::memcpy(f, in + off, N);
}
template <std::size_t N>
void GetBytes(const std::uint8_t* in, std::size_t off, std::uint8_t (&f)[N]) {
    std::memcpy(f, in + off, N);
}

// Keeps the string and zeroes every byte behind its terminator within the field.
void ClearTail(char* field, std::size_t size) {
    // Example: a 6-byte field holding "ab", NUL, "xyz" has length 2, so bytes 2 to 5 become zero.
    // A field without a terminator has len equal to size and stays as it is.
    std::size_t len = FieldText(field, size).size();
    if (len < size) std::memset(field + len, 0, size - len);
}

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Red sits in the lowest byte: Rgb(128, 0, 0) is 0x00000080 and Rgb(0, 0, 128) is 0x00800000.
    return r | g << 8 | b << 16;
}

}  // namespace

const std::uint32_t kDefaultPalette[16] = {
    Rgb(0, 0, 0),       Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(128, 128, 0),
    Rgb(0, 0, 128),     Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(192, 192, 192),
    Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
    Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255),
};

void SetFieldText(char* field, std::size_t size, std::string_view text) {
    // With size 0, size - 1 below would wrap to a huge number and the copy would run past the
    // field.
    if (size == 0) return;
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    // n is at most size - 1, so at least one zero is written and the field is terminated. A
    // 25-byte text in a 20-byte field keeps 19 bytes.
    std::memset(field + n, 0, size - n);
}

// ---- SiteDisplaySettings ----

void SiteDisplaySettings::SetDefaults() {
    m_termMode = TermFull;
    m_enterSendsCr = 0;
    m_siteHandlesDbcs = 1;
    m_reserved12 = 1;
    std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), m_palette);
    // FixupAfterLoad falls back to the same scheme number; keep the two in step.
    m_colorScheme = 3;
    m_backgroundColor = 0;
    SetFieldText(m_fontFace, "SimSun");
    m_inputConversion = InputNone;
    m_displayConversion = DisplayGb;
}

void SiteDisplaySettings::ToBytes(std::uint8_t* out) const {
    out[kOffTermMode] = m_termMode;
    PutBytes(out, kOffTermMode + 1, m_reserved1);
    PutU32(out + kOffEnterSendsCr, m_enterSendsCr);
    PutU32(out + kOffSiteHandlesDbcs, m_siteHandlesDbcs);
    PutU32(out + kOffReserved12, m_reserved12);
    // Entry i lies at 16 + 4 * i, so the last one ends at byte 80, where the colour scheme begins.
    for (int i = 0; i < 16; ++i) PutU32(out + kOffPalette + 4 * std::size_t(i), m_palette[i]);
    PutU32(out + kOffColorScheme, static_cast<std::uint32_t>(m_colorScheme));
    PutU32(out + kOffBackgroundColor, m_backgroundColor);
    PutBytes(out, kOffReserved88, m_reserved88);
    PutBytes(out, kOffFontFace, m_fontFace);
    out[kOffInputConversion] = m_inputConversion;
    out[kOffDisplayConversion] = m_displayConversion;
    PutBytes(out, kOffReserved114, m_reserved114);
}

void SiteDisplaySettings::FromBytes(const std::uint8_t* in) {
    m_termMode = in[kOffTermMode];
    GetBytes(in, kOffTermMode + 1, m_reserved1);
    m_enterSendsCr = GetU32(in + kOffEnterSendsCr);
    m_siteHandlesDbcs = GetU32(in + kOffSiteHandlesDbcs);
    m_reserved12 = GetU32(in + kOffReserved12);
    for (int i = 0; i < 16; ++i) m_palette[i] = GetU32(in + kOffPalette + 4 * std::size_t(i));
    // The cast restores the sign: stored 0xFFFFFFFF becomes -1, which the "below 0" test in
    // FixupAfterLoad then catches.
    m_colorScheme = static_cast<std::int32_t>(GetU32(in + kOffColorScheme));
    m_backgroundColor = GetU32(in + kOffBackgroundColor);
    GetBytes(in, kOffReserved88, m_reserved88);
    GetBytes(in, kOffFontFace, m_fontFace);
    m_inputConversion = in[kOffInputConversion];
    m_displayConversion = in[kOffDisplayConversion];
    GetBytes(in, kOffReserved114, m_reserved114);
}

// ---- SiteRecord ----

SiteRecord::SiteRecord() {
    m_autoLogin.m_count = 0;
    // InitFromUrl sets only the owner of the proxy table, so its count has to be zeroed here.
    m_proxyLogin.m_count = 0;
    m_autoLogin.m_owner = nullptr;
    m_proxyLogin.m_owner = nullptr;
    InitFromUrl("", 23, SiteFireBird);
}

SiteRecord::SiteRecord(const SiteRecord& other) { CopyFrom(other); }

SiteRecord& SiteRecord::operator=(const SiteRecord& other) { return CopyFrom(other); }

// The owners are plain pointers into this object. Any path that replaces the record's contents
// must end here, or a table could refer to another record.
void SiteRecord::PointTablesHere() {
    m_autoLogin.m_owner = this;
    m_proxyLogin.m_owner = this;
}

void SiteRecord::InitFromUrl(std::string_view text, std::uint32_t defaultPort, int siteKind) {
    text = FieldText(text.data(), text.size());  // the text ends at a NUL, as stored text does
    SetFieldText(m_name, text);
    // ParseHostPort works on this copy and leaves the bare host in it; the name above keeps the
    // full text, scheme and port included.
    std::string host(text);
    std::string scheme;
    int port = ParseHostPort(host, scheme);
    // A parsed port of 0 or below counts as not given.
    m_port = port > 0 ? static_cast<std::uint32_t>(port) : defaultPort;
    SetFieldText(m_host, host);
    // The length test makes the prefix match exact, so a longer scheme that merely begins with
    // "telnet" keeps siteKind.
    const bool telnetScheme = scheme.size() == 6 && StartsWithNoCase(scheme, "telnet") == 0;
    m_siteType = static_cast<std::uint8_t>(telnetScheme ? SiteTelnet : siteKind);
    // Judged by the final port, so a defaultPort of 22 turns SSH on as well as a 22 in the text.
    m_ssh = m_port == 22 ? 1 : 0;
    SetFieldText(m_user, "");
    SetFieldText(m_password, "");
    // Needs m_siteType set first, since the built-in table is chosen by it. The table is filled
    // although m_autoLoginOn ends up 0.
    m_autoLogin.LoadDefaults(m_siteType);
    m_autoLogin.m_owner = this;
    m_proxyType = ProxyNone;
    SetFieldText(m_proxyHost, "");
    m_proxyPort = 23;
    SetFieldText(m_proxyEndMarker, "");
    SetFieldText(m_proxyUser, "");
    SetFieldText(m_proxyPassword, "");
    m_proxyLogin.m_owner = this;
    m_autoLoginOn = 0;
    m_display.SetDefaults();
}

SiteRecord& SiteRecord::CopyFrom(const SiteRecord& other) {
    // Copying a record onto itself skips the round trip but still renews the owners. Otherwise the
    // data passes through a stack image, which carries no owner pointer across.
    if (this != &other) {
        std::uint8_t image[kByteSize];
        other.ToBytes(image);
        FromBytes(image);
    }
    PointTablesHere();
    return *this;
}

void SiteRecord::ClearStringTails() {
    ClearTail(m_name, kNameSize);
    // The host's field and its two reserved bytes are cleared as one 32-byte span.
    std::uint8_t host[kHostSize + 2];
    std::memcpy(host, m_host, kHostSize);
    std::memcpy(host + kHostSize, m_reserved70, 2);
    // The end of the text is searched across all 32 bytes: host "a.b" zeroes bytes 3 to 31, the
    // reserved pair included. If the 30 host bytes hold no NUL, the search goes on into the
    // reserved pair.
    ClearTail(reinterpret_cast<char*>(host), sizeof host);
    std::memcpy(m_host, host, kHostSize);
    std::memcpy(m_reserved70, host + kHostSize, 2);
    ClearTail(m_user, kUserSize);
    ClearTail(m_password, kPasswordSize);
    ClearTail(m_proxyHost, kProxyHostSize);
    ClearTail(m_proxyUser, kProxyUserSize);
    ClearTail(m_proxyPassword, kProxyPasswordSize);
}

bool SiteRecord::FixupAfterLoad() {
    // A text that fills its field loses its last byte here: an unterminated 40-byte name keeps 39.
    m_name[kNameSize - 1] = 0;
    m_host[kHostSize - 1] = 0;
    m_user[kUserSize - 1] = 0;
    m_password[kPasswordSize - 1] = 0;
    m_display.m_fontFace[SiteDisplaySettings::kFontFaceSize - 1] = 0;
    m_proxyHost[kProxyHostSize - 1] = 0;
    m_proxyUser[kProxyUserSize - 1] = 0;
    m_proxyPassword[kProxyPasswordSize - 1] = 0;
    // What a damaged or hostile file could otherwise carry into later code: unterminated texts
    // that readers would run past, counts that index beyond the tables, and kinds or modes that
    // switch statements and tables downstream do not know.
    m_proxyEndMarker[kEndMarkerSize - 1] = 0;
    for (LoginPromptTable* t : {&m_autoLogin, &m_proxyLogin})
        for (LoginPromptEntry& e : t->m_entries) {
            e.m_prompt[LoginPromptEntry::kPromptSize - 1] = 0;
            e.m_reply[LoginPromptEntry::kReplySize - 1] = 0;
        }
    // The auto-login count is replaced by what EntryCount reports, while an out-of-range proxy
    // count drops to 0, which leaves that table empty.
    m_autoLogin.m_count = m_autoLogin.EntryCount();
    if (m_proxyLogin.m_count < 0 || m_proxyLogin.m_count > LoginPromptTable::kMaxEntries)
        m_proxyLogin.m_count = 0;
    // An unknown proxy kind means a direct connection. The field is signed, so both ends are
    // tested.
    if (m_proxyType < ProxyNone || m_proxyType > ProxyHttp) m_proxyType = ProxyNone;
    // The site kind, terminal mode and conversions are unsigned bytes, so only the upper bound is
    // tested; a stored kind of 9 becomes SiteFireBird. A new enum value must also raise the limit
    // used here, or it will be reset on load.
    if (m_siteType > kSiteTypeMax) m_siteType = SiteFireBird;
    if (m_display.m_termMode > TermFull) m_display.m_termMode = TermFull;
    if (m_display.m_inputConversion > InputGbToUtf8) m_display.m_inputConversion = InputNone;
    if (m_display.m_displayConversion > DisplayUtf8ToGb) m_display.m_displayConversion = DisplayGb;
    // The colour page indexes its preset table with it.
    if (m_display.m_colorScheme < 0 ||
        m_display.m_colorScheme > SiteDisplaySettings::kCustomColorScheme)
        m_display.m_colorScheme = 3;
    PointTablesHere();
    return true;
}

// The caller provides kByteSize writable bytes. Each field goes to its named offset, so the order
// of these lines does not matter, but each needs its counterpart in FromBytes.
void SiteRecord::ToBytes(std::uint8_t* out) const {
    PutBytes(out, kOffName, m_name);
    PutBytes(out, kOffHost, m_host);
    PutBytes(out, kOffReserved70, m_reserved70);
    PutU32(out + kOffPort, m_port);
    out[kOffSiteType] = m_siteType;
    PutBytes(out, kOffReserved77, m_reserved77);
    PutU32(out + kOffSsh, m_ssh);
    PutBytes(out, kOffReserved84, m_reserved84);
    PutBytes(out, kOffUser, m_user);
    PutBytes(out, kOffPassword, m_password);
    m_autoLogin.ToBytes(out + kOffAutoLogin);
    m_proxyLogin.ToBytes(out + kOffProxyLogin);
    PutBytes(out, kOffProxyEndMarker, m_proxyEndMarker);
    PutU32(out + kOffProxyType, static_cast<std::uint32_t>(m_proxyType));
    PutBytes(out, kOffProxyHost, m_proxyHost);
    PutU32(out + kOffProxyPort, m_proxyPort);
    PutBytes(out, kOffProxyUser, m_proxyUser);
    PutBytes(out, kOffProxyPassword, m_proxyPassword);
    out[kOffAutoLoginOn] = m_autoLoginOn;
    PutBytes(out, kOffReserved1189, m_reserved1189);
    // The display block counts its offsets from its own start: the font face at 92 lands at 1192 +
    // 92 = 1284 of the record.
    m_display.ToBytes(out + kOffDisplay);
    PutBytes(out, kOffReserved1308, m_reserved1308);
}

SiteRecord::Bytes SiteRecord::ToBytes() const {
    Bytes b{};
    ToBytes(b.data());
    return b;
}

void SiteRecord::FromBytes(const std::uint8_t* in) {
    GetBytes(in, kOffName, m_name);
    GetBytes(in, kOffHost, m_host);
    GetBytes(in, kOffReserved70, m_reserved70);
    m_port = GetU32(in + kOffPort);
    m_siteType = in[kOffSiteType];
    GetBytes(in, kOffReserved77, m_reserved77);
    m_ssh = GetU32(in + kOffSsh);
    GetBytes(in, kOffReserved84, m_reserved84);
    GetBytes(in, kOffUser, m_user);
    GetBytes(in, kOffPassword, m_password);
    m_autoLogin.FromBytes(in + kOffAutoLogin);
    m_proxyLogin.FromBytes(in + kOffProxyLogin);
    GetBytes(in, kOffProxyEndMarker, m_proxyEndMarker);
    m_proxyType = static_cast<std::int32_t>(GetU32(in + kOffProxyType));
    GetBytes(in, kOffProxyHost, m_proxyHost);
    m_proxyPort = GetU32(in + kOffProxyPort);
    GetBytes(in, kOffProxyUser, m_proxyUser);
    GetBytes(in, kOffProxyPassword, m_proxyPassword);
    m_autoLoginOn = in[kOffAutoLoginOn];
    GetBytes(in, kOffReserved1189, m_reserved1189);
    m_display.FromBytes(in + kOffDisplay);
    GetBytes(in, kOffReserved1308, m_reserved1308);
    // The image holds no usable owner, so both tables are tied to this record once they are read.
    PointTablesHere();
}

// Reserved bytes and bytes behind terminators count too. Two records that show the same texts can
// differ until ClearStringTails has run on both.
bool SiteRecord::operator==(const SiteRecord& other) const { return ToBytes() == other.ToBytes(); }

// ---- per-site settings ----

namespace {

const std::string& AddrInfoPath() {
    // Lets the settings be used before start-up has set the paths; InitProgramPaths also creates
    // the data home.
    if (g_addrInfoIniPath.empty()) InitProgramPaths();
    // Per-site settings are private to the user, like the other files that may hold
    // scrambled passwords.
    SetIniFileMode(g_addrInfoIniPath, 0600);
    return g_addrInfoIniPath;
}

}  // namespace

std::string ReadSiteIniString(std::string_view siteName, std::string_view key,
                              std::string_view defaultText, std::size_t bufferSize) {
    // The site name serves as the INI section, so sites with the same name share their settings.
    return GetPrivateProfileString(siteName, key, defaultText, AddrInfoPath(), bufferSize);
}

int ReadSiteIniInt(std::string_view siteName, std::string_view key, int defaultValue) {
    return GetPrivateProfileInt(siteName, key, defaultValue, AddrInfoPath());
}

bool WriteSiteIniString(std::string_view siteName, std::string_view key, std::string_view text) {
    return WritePrivateProfileString(siteName, key, text, AddrInfoPath());
}

bool WriteSiteIniInt(std::string_view siteName, std::string_view key, int value) {
    return WriteIniInt(siteName, key, value, AddrInfoPath());
}

SiteIniSettings ReadSiteIniSettings(const SiteRecord& site) {
    const std::string name(site.Name());
    const bool telnet = site.m_siteType == SiteTelnet;
    // An out-of-range value is replaced by the fallback, not moved to the nearest limit: a width
    // of 300 gives 80, not 256. This covers a default taken from g_options as well.
    auto inRange = [](int v, int lo, int hi, int fallback) {
        return v < lo || v > hi ? fallback : v;
    };
    SiteIniSettings s;
    s.termWidth = inRange(ReadSiteIniInt(name, "TermWidth", g_options.TermWidth), 40, 256, 80);
    s.termHeight = inRange(ReadSiteIniInt(name, "TermHeight", g_options.TermHeight), 12, 48, 24);
    s.termType = ReadSiteIniString(name, "TermType", "vt100", 20);
    s.isIPv6 = ReadSiteIniInt(name, "IsIPv6", 0) != 0;
    // Uses termHeight, so it must follow that line. Without the key, a telnet site gets 65535
    // lines and a BBS with 24 rows gets 24; a stored 10 is raised to 24.
    s.maxHistLine =
        std::max(ReadSiteIniInt(name, "MaxHistLine", telnet ? 65535 : s.termHeight), s.termHeight);
    s.escChar = inRange(ReadSiteIniInt(name, "ESCChar", 0), 0, 2, 0);
    s.eFont = ReadSiteIniString(name, "EFont", g_options.EFont, 200);
    // The font is looked for in the site's "Font" key, then the program option, then the record's
    // own face. The check for empty below catches the case where all of these yield nothing.
    std::string fontDefault =
        g_options.Font.empty() ? std::string(FieldText(site.m_display.m_fontFace)) : g_options.Font;
    s.font = ReadSiteIniString(name, "Font", fontDefault, 200);
    if (s.font.empty()) s.font = "SimSun";
    // Passed on as read, with no range applied, as is fixFontSize below.
    s.charHWRatio = ReadSiteIniInt(name, "CharHWRatio", g_options.CharHWRatio);
    s.monospace = ReadSiteIniInt(name, "MONOSPACE", g_options.MONOSPACE) != 0;
    s.fixFontSize = ReadSiteIniInt(name, "FixFontSize", g_options.FixFontSize);
    s.fixFont = ReadSiteIniInt(name, "FixFont", g_options.FixFont) != 0;
    // Only the default depends on the site kind; a stored value wins for either.
    s.bsIsDel = ReadSiteIniInt(name, "BsIsDel", telnet ? 1 : 0) != 0;
    s.httpUpload = ReadSiteIniInt(name, "HttpUpload", 0) != 0;
    s.sshBbs = ReadSiteIniInt(name, "SSHbbs", 0) != 0;
    return s;
}
