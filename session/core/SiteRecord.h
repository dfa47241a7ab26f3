// Everything the program knows about one site: the fixed 1332-byte site record.
//
// The record is stored byte for byte as the element of address-book files and copied into every
// session view. Its stored form is a little-endian image with fixed offsets (a file format: no
// offset may move). The in-memory struct below is an ordinary C++ object; ToBytes/FromBytes
// translate between the two at the explicit offsets, so neither the compiler's struct layout nor
// the pointer size leaks into the files. The one memory-only item is the owner reference of the
// two login tables, which the stored image cannot hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "session/core/LoginPromptTable.h"

// Kind of site; every BBS-specific behaviour keys on it (one byte in the record).
enum SiteType : std::uint8_t {
    SiteTelnet = 0,  // plain telnet host
    SiteFireBird = 1,
    SiteMaple = 2,
    SiteKBS = 3,
    SiteYTHT = 4,
    SiteLILY = 5,
};
constexpr int kSiteTypeMax = SiteLILY;

// Level of the terminal emulation a site gets.
enum TerminalMode : std::uint8_t {
    TermMonochrome = 0,     // "黑白终端"
    TermStandardAnsi = 1,   // "标准ANSI终端"
    TermOldCompatible = 2,  // "旧Vexal兼容"
    TermFull = 3,           // "Vexal终端"
};

// Applied to typed and pasted text before it is sent.
enum InputConversion : std::uint8_t {
    InputNone = 0,
    InputBig5ToGb = 1,
    InputGbToBig5 = 2,
    InputGbToUtf8 = 3,
};

// Applied to received text.
enum DisplayConversion : std::uint8_t {
    DisplayGb = 0,
    DisplayBig5ToGb = 1,
    DisplayGbToBig5 = 2,
    DisplayBig5 = 3,
    DisplayUtf8ToGb = 4,
};

// Proxy kinds of SiteRecord::m_proxyType.
enum ProxyKind : std::int32_t {
    ProxyNone = 0,
    ProxyTelnet = 1,
    ProxySocks4 = 2,
    ProxySocks5 = 3,
    ProxyHttp = 4,
};

// Copies text into a fixed character field, cut to the field's size less one, zero-filled.
void SetFieldText(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
inline void SetFieldText(char (&field)[N], std::string_view text) {
    SetFieldText(field, N, text);
}
// The text of a fixed field, up to its terminator or its end (never reads past the field).
inline std::string_view FieldText(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size};
}
template <std::size_t N>
inline std::string_view FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Display settings of a site: 116 bytes at record offset 1192.
struct SiteDisplaySettings {
    static constexpr std::size_t kByteSize = 116;
    static constexpr std::size_t kOffTermMode = 0;
    static constexpr std::size_t kOffEnterSendsCr = 4;
    static constexpr std::size_t kOffSiteHandlesDbcs = 8;
    static constexpr std::size_t kOffReserved12 = 12;
    static constexpr std::size_t kOffPalette = 16;
    static constexpr std::size_t kOffColorScheme = 80;
    static constexpr std::size_t kOffBackgroundColor = 84;
    static constexpr std::size_t kOffReserved88 = 88;
    static constexpr std::size_t kOffFontFace = 92;
    static constexpr std::size_t kOffInputConversion = 112;
    static constexpr std::size_t kOffDisplayConversion = 113;
    static constexpr std::size_t kOffReserved114 = 114;
    static constexpr std::size_t kFontFaceSize = 20;
    static constexpr int kCustomColorScheme = 9;

    std::uint8_t m_termMode = TermFull;  // TerminalMode
    std::uint8_t m_reserved1[3] = {};
    std::uint32_t m_enterSendsCr = 0;     // Enter sends CR when 1, LF when 0
    std::uint32_t m_siteHandlesDbcs = 1;  // the host moves over GBK pairs itself
    std::uint32_t m_reserved12 = 1;       // set to 1 by the defaults, not interpreted
    std::uint32_t m_palette[16] = {};     // 0x00BBGGRR by ANSI colour number
    std::int32_t m_colorScheme = 3;       // preset colour scheme, 9 = custom
    std::uint32_t m_backgroundColor = 0;  // 0x00BBGGRR outside the character cells
    std::uint8_t m_reserved88[4] = {};
    char m_fontFace[kFontFaceSize] = {};           // GBK face name, at most 19 bytes
    std::uint8_t m_inputConversion = InputNone;    // InputConversion
    std::uint8_t m_displayConversion = DisplayGb;  // DisplayConversion
    std::uint8_t m_reserved114[2] = {};

    // Writes the defaults (reserved bytes untouched).
    void SetDefaults();
    void ToBytes(std::uint8_t* out) const;
    void FromBytes(const std::uint8_t* in);
};

// The default palette as 0x00BBGGRR, by ANSI colour number.
extern const std::uint32_t kDefaultPalette[16];

struct SiteRecord {
    static constexpr std::size_t kByteSize = 1332;
    // Offsets of the stored image.
    static constexpr std::size_t kOffName = 0;
    static constexpr std::size_t kOffHost = 40;
    static constexpr std::size_t kOffReserved70 = 70;
    static constexpr std::size_t kOffPort = 72;
    static constexpr std::size_t kOffSiteType = 76;
    static constexpr std::size_t kOffReserved77 = 77;
    static constexpr std::size_t kOffSsh = 80;
    static constexpr std::size_t kOffReserved84 = 84;
    static constexpr std::size_t kOffUser = 92;
    static constexpr std::size_t kOffPassword = 112;
    static constexpr std::size_t kOffAutoLogin = 132;
    static constexpr std::size_t kOffProxyLogin = 576;
    static constexpr std::size_t kOffProxyEndMarker = 1020;
    static constexpr std::size_t kOffProxyType = 1120;
    static constexpr std::size_t kOffProxyHost = 1124;
    static constexpr std::size_t kOffProxyPort = 1144;
    static constexpr std::size_t kOffProxyUser = 1148;
    static constexpr std::size_t kOffProxyPassword = 1168;
    static constexpr std::size_t kOffAutoLoginOn = 1188;
    static constexpr std::size_t kOffReserved1189 = 1189;
    static constexpr std::size_t kOffDisplay = 1192;
    static constexpr std::size_t kOffReserved1308 = 1308;

    static constexpr std::size_t kNameSize = 40;
    static constexpr std::size_t kHostSize = 30;
    static constexpr std::size_t kUserSize = 20;
    static constexpr std::size_t kPasswordSize = 20;
    static constexpr std::size_t kEndMarkerSize = 100;
    static constexpr std::size_t kProxyHostSize = 20;
    static constexpr std::size_t kProxyUserSize = 20;
    static constexpr std::size_t kProxyPasswordSize = 20;

    using Bytes = std::array<std::uint8_t, kByteSize>;

    char m_name[kNameSize] = {};        // site name; also its section in the per-site file
    char m_host[kHostSize] = {};        // host name, dotted IPv4 or IPv6 literal
    std::uint8_t m_reserved70[2] = {};  // cleared with the host's tail
    std::uint32_t m_port = 23;
    std::uint8_t m_siteType = SiteFireBird;  // SiteType
    std::uint8_t m_reserved77[3] = {};
    std::uint32_t m_ssh = 0;  // connect over SSH through plink
    std::uint8_t m_reserved84[8] = {};
    char m_user[kUserSize] = {};          // "%U" of the auto-login
    char m_password[kPasswordSize] = {};  // "%C"; clear in memory, scrambled in address books
    LoginPromptTable m_autoLogin;         // the site's own auto-login
    LoginPromptTable m_proxyLogin;        // log-in to a telnet proxy
    char m_proxyEndMarker[kEndMarkerSize] = {};  // arrival ends the telnet-proxy log-in
    std::int32_t m_proxyType = ProxyNone;        // ProxyKind
    char m_proxyHost[kProxyHostSize] = {};
    std::uint32_t m_proxyPort = 23;
    char m_proxyUser[kProxyUserSize] = {};
    char m_proxyPassword[kProxyPasswordSize] = {};
    std::uint8_t m_autoLoginOn = 0;  // auto-login switch
    std::uint8_t m_reserved1189[3] = {};
    SiteDisplaySettings m_display;
    std::uint8_t m_reserved1308[24] = {};  // not interpreted; carried along by copies

    // Both tables empty and owned by this record, then InitFromUrl("", 23, SiteFireBird).
    SiteRecord();
    // Copies go through CopyFrom so that the tables' owners point at the copy, never at the
    // record copied from.
    SiteRecord(const SiteRecord& other);
    SiteRecord& operator=(const SiteRecord& other);

    // Fills the record from a URL or host text: name = the whole text, scheme/host/port split
    // by ParseHostPort, kind 0 for a "telnet" scheme, SSH when the port is 22, built-in
    // auto-login table of the kind, proxy off, display defaults.
    void InitFromUrl(std::string_view text, std::uint32_t defaultPort, int siteKind);
    // Copies every stored byte of the other record, then owns both tables; returns *this.
    SiteRecord& CopyFrom(const SiteRecord& other);
    // Zeroes every byte behind the terminator of the name, host (with its 2 reserved bytes),
    // user, password, proxy host, proxy user and proxy password, so equal records are equal byte
    // for byte. Address-book writers call it before every write.
    void ClearStringTails();
    // Makes a record read from a file safe: terminates every string field at its last byte,
    // bounds the table counts, the proxy kind, the site kind, the terminal mode, the
    // conversions and the colour scheme, and re-points the tables' owners. Returns true.
    bool FixupAfterLoad();

    // The stored image, exactly kByteSize bytes (owner slots written as zero).
    void ToBytes(std::uint8_t* out) const;
    Bytes ToBytes() const;
    // Reads an image of exactly kByteSize bytes and re-points the owners. The result is raw:
    // a record that came from a file must pass FixupAfterLoad before any use.
    void FromBytes(const std::uint8_t* in);

    // Byte-image equality (owners are not part of it).
    bool operator==(const SiteRecord& other) const;

    std::string_view Name() const { return FieldText(m_name); }
    std::string_view Host() const { return FieldText(m_host); }
    std::string_view User() const { return FieldText(m_user); }
    std::string_view Password() const { return FieldText(m_password); }

private:
    void PointTablesHere();
};

static_assert(SiteRecord::kOffHost == SiteRecord::kOffName + SiteRecord::kNameSize);
static_assert(SiteRecord::kOffReserved70 == SiteRecord::kOffHost + SiteRecord::kHostSize);
static_assert(SiteRecord::kOffPort == SiteRecord::kOffReserved70 + 2);
static_assert(SiteRecord::kOffSiteType == SiteRecord::kOffPort + 4);
static_assert(SiteRecord::kOffReserved77 == SiteRecord::kOffSiteType + 1);
static_assert(SiteRecord::kOffSsh == SiteRecord::kOffReserved77 + 3);
static_assert(SiteRecord::kOffReserved84 == SiteRecord::kOffSsh + 4);
static_assert(SiteRecord::kOffUser == SiteRecord::kOffReserved84 + 8);
static_assert(SiteRecord::kOffPassword == SiteRecord::kOffUser + SiteRecord::kUserSize);
static_assert(SiteRecord::kOffAutoLogin == SiteRecord::kOffPassword + SiteRecord::kPasswordSize);
static_assert(SiteRecord::kOffProxyLogin ==
              SiteRecord::kOffAutoLogin + LoginPromptTable::kByteSize);
static_assert(SiteRecord::kOffProxyEndMarker ==
              SiteRecord::kOffProxyLogin + LoginPromptTable::kByteSize);
static_assert(SiteRecord::kOffProxyType ==
              SiteRecord::kOffProxyEndMarker + SiteRecord::kEndMarkerSize);
static_assert(SiteRecord::kOffProxyHost == SiteRecord::kOffProxyType + 4);
static_assert(SiteRecord::kOffProxyPort == SiteRecord::kOffProxyHost + SiteRecord::kProxyHostSize);
static_assert(SiteRecord::kOffProxyUser == SiteRecord::kOffProxyPort + 4);
static_assert(SiteRecord::kOffProxyPassword ==
              SiteRecord::kOffProxyUser + SiteRecord::kProxyUserSize);
static_assert(SiteRecord::kOffAutoLoginOn ==
              SiteRecord::kOffProxyPassword + SiteRecord::kProxyPasswordSize);
static_assert(SiteRecord::kOffReserved1189 == SiteRecord::kOffAutoLoginOn + 1);
static_assert(SiteRecord::kOffDisplay == SiteRecord::kOffReserved1189 + 3);
static_assert(SiteRecord::kOffReserved1308 ==
              SiteRecord::kOffDisplay + SiteDisplaySettings::kByteSize);
static_assert(SiteRecord::kByteSize == SiteRecord::kOffReserved1308 + 24);
static_assert(SiteDisplaySettings::kOffEnterSendsCr == SiteDisplaySettings::kOffTermMode + 4);
static_assert(SiteDisplaySettings::kOffSiteHandlesDbcs ==
              SiteDisplaySettings::kOffEnterSendsCr + 4);
static_assert(SiteDisplaySettings::kOffReserved12 == SiteDisplaySettings::kOffSiteHandlesDbcs + 4);
static_assert(SiteDisplaySettings::kOffPalette == SiteDisplaySettings::kOffReserved12 + 4);
static_assert(SiteDisplaySettings::kOffColorScheme == SiteDisplaySettings::kOffPalette + 16 * 4);
static_assert(SiteDisplaySettings::kOffBackgroundColor == SiteDisplaySettings::kOffColorScheme + 4);
static_assert(SiteDisplaySettings::kOffReserved88 == SiteDisplaySettings::kOffBackgroundColor + 4);
static_assert(SiteDisplaySettings::kOffFontFace == SiteDisplaySettings::kOffReserved88 + 4);
static_assert(SiteDisplaySettings::kOffInputConversion ==
              SiteDisplaySettings::kOffFontFace + SiteDisplaySettings::kFontFaceSize);
static_assert(SiteDisplaySettings::kOffDisplayConversion ==
              SiteDisplaySettings::kOffInputConversion + 1);
static_assert(SiteDisplaySettings::kOffReserved114 ==
              SiteDisplaySettings::kOffDisplayConversion + 1);
static_assert(SiteDisplaySettings::kByteSize == SiteDisplaySettings::kOffReserved114 + 2);

// ---- Per-site settings in the site's section of "user/addrinfo.ini" (g_addrInfoIniPath) ----

// The key's string in the site's section, at most bufferSize - 1 bytes, or the default.
std::string ReadSiteIniString(std::string_view siteName, std::string_view key,
                              std::string_view defaultText, std::size_t bufferSize);
// The key's integer, or the default when absent (a value not starting with digits reads 0).
int ReadSiteIniInt(std::string_view siteName, std::string_view key, int defaultValue);
// Write the key, creating section or file when needed. The callers own all clamping.
bool WriteSiteIniString(std::string_view siteName, std::string_view key, std::string_view text);
bool WriteSiteIniInt(std::string_view siteName, std::string_view key, int value);

// Every per-site key read with its default (from the system options where the key names one)
// and its clamp, as the session view reads them at connect.
struct SiteIniSettings {
    int termWidth = 80;       // "TermWidth", 40..256 else 80
    int termHeight = 24;      // "TermHeight", 12..48 else 24
    std::string termType;     // "TermType", default "vt100"
    bool isIPv6 = false;      // "IsIPv6"
    int maxHistLine = 24;     // "MaxHistLine", never below the rows
    int escChar = 0;          // "ESCChar", 0..2 else 0
    std::string eFont;        // "EFont"
    std::string font;         // "Font", never empty ("SimSun")
    int charHWRatio = 2;      // "CharHWRatio"
    bool monospace = false;   // "MONOSPACE"
    int fixFontSize = 16;     // "FixFontSize"
    bool fixFont = false;     // "FixFont"
    bool bsIsDel = false;     // "BsIsDel", default 1 for plain telnet sites
    bool httpUpload = false;  // "HttpUpload"
    bool sshBbs = false;      // "SSHbbs"
};
SiteIniSettings ReadSiteIniSettings(const SiteRecord& site);
