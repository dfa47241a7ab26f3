/*
 * Checks the stored form of a site record against hand-written byte offsets, so a moved field
 * shows up even when saving and loading still agree with each other. Data goes from InitFromUrl or
 * a patched image into a SiteRecord and back out through ToBytes. FromBytes takes values as they
 * come; bounding counts, selectors and unterminated texts is left to FixupAfterLoad, which has to
 * follow a load of unchecked bytes. The prompt table and the per-site INI settings are tested
 * separately for their own limits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/lib/TempHome.h"
#include "session/core/LoginPromptTable.h"
#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/SiteRecord.h"

namespace {

using Image = SiteRecord::Bytes;

// Reads little-endian whatever the host order: 17 00 00 00 gives 23. Each byte is widened before
// its shift, so the top one cannot run into the sign bit of an int.
std::uint32_t U32(const Image& b, std::size_t off) {
    return std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 |
           std::uint32_t(b[off + 2]) << 16 | std::uint32_t(b[off + 3]) << 24;
}

void PutU32(Image& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The zero-terminated text at off, which must end within size bytes; the bytes after the
// terminator must be zero too.
std::string Str(const Image& b, std::size_t off, std::size_t size) {
    // The size check comes before the read, so a field filled to its last byte does not lead the
    // scan into the next one.
    std::size_t n = 0;
    while (n < size && b[off + n]) ++n;
    EXPECT_LT(n, size) << "unterminated field at " << off;
    for (std::size_t i = n; i < size; ++i) EXPECT_EQ(b[off + i], 0) << "tail byte at " << off + i;
    return std::string(reinterpret_cast<const char*>(&b[off]), n);
}

std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// Each prompt table takes 444 bytes: nine entries of 44 make 396, where the owner slot starts, and
// the four-byte count at 440 comes last. So 132 + 444 gives 576 for the second table, and 576 +
// 444 gives 1020 for the text field after it.
constexpr std::size_t kAuto = 132, kProxyTable = 576, kDisplay = 1192;
// Relative to the start of a table. An entry is 20 bytes of prompt, 20 bytes of reply and a
// four-byte stop flag.
constexpr std::size_t kEntry = 44, kCount = 440, kOwner = 396;

}  // namespace

// The offsets are literals and not taken from the class, so reordering members or changing their
// padding fails here instead of silently altering stored records.
TEST(SiteRecordImage, DefaultRecordFieldByField) {
    SiteRecord r;
    Image b = r.ToBytes();
    ASSERT_EQ(b.size(), 1332u);
    EXPECT_EQ(Str(b, 0, 40), "");
    EXPECT_EQ(Str(b, 40, 30), "");
    EXPECT_EQ(U32(b, 72), 23u);
    EXPECT_EQ(b[76], 1);
    EXPECT_EQ(U32(b, 80), 0u);
    EXPECT_EQ(Str(b, 92, 20), "");
    EXPECT_EQ(Str(b, 112, 20), "");

    // The BBS default auto-login table: 8 entries in order.
    struct Row {
        const char* prompt;
        const char* reply;
        std::uint32_t stop;
    };
    // Replies are stored in escaped form: "%U\\n" is the four bytes %, U, backslash and n, with no
    // line feed in it.
    const Row rows[] = {{"错误", "%e", 1},          {"请输入帐号", "%U\\n", 1},
                        {"请输入代号", "%U\\n", 1}, {"请输入密码:", "%C\\n", 1},
                        {"继续", "\\n", 1},         {"上次连线时间", "\\n", 1},
                        {"主菜单", "%e", 1},        {"主选单", "%e", 1}};
    EXPECT_EQ(U32(b, kAuto + kCount), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Str(b, kAuto + i * kEntry, 20), Gbk(rows[i].prompt));
        EXPECT_EQ(Str(b, kAuto + i * kEntry + 20, 20), rows[i].reply);
        EXPECT_EQ(U32(b, kAuto + i * kEntry + 40), rows[i].stop);
    }
    EXPECT_EQ(Str(b, kAuto, 20), std::string("\xB4\xED\xCE\xF3"));  // GBK, not UTF-8
    EXPECT_EQ(U32(b, kAuto + kOwner), 0u);                          // owner never stored
    EXPECT_EQ(U32(b, kProxyTable + kCount), 0u);
    EXPECT_EQ(U32(b, kProxyTable + kOwner), 0u);

    EXPECT_EQ(Str(b, 1020, 100), "");
    EXPECT_EQ(U32(b, 1120), 0u);
    EXPECT_EQ(Str(b, 1124, 20), "");
    EXPECT_EQ(U32(b, 1144), 23u);
    EXPECT_EQ(b[1188], 0);

    EXPECT_EQ(b[kDisplay + 0], 3);
    EXPECT_EQ(U32(b, kDisplay + 4), 0u);
    EXPECT_EQ(U32(b, kDisplay + 8), 1u);
    EXPECT_EQ(U32(b, kDisplay + 12), 1u);
    const std::uint32_t palette[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                       0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                       0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(U32(b, kDisplay + 16 + 4 * i), palette[i]) << "palette " << i;
    EXPECT_EQ(U32(b, kDisplay + 80), 3u);
    EXPECT_EQ(U32(b, kDisplay + 84), 0u);
    EXPECT_EQ(Str(b, kDisplay + 92, 20), "SimSun");
    EXPECT_EQ(b[kDisplay + 112], 0);
    EXPECT_EQ(b[kDisplay + 113], 0);
}

struct UrlCase {
    const char* text;
    std::uint32_t defaultPort;
    int kind;
    const char* host;
    std::uint32_t port;
    int siteType;
    std::uint32_t ssh;
};

class InitFromUrlImage : public ::testing::TestWithParam<UrlCase> {};

TEST_P(InitFromUrlImage, FieldsAtTheirOffsets) {
    const UrlCase& c = GetParam();
    SiteRecord r;
    r.InitFromUrl(c.text, c.defaultPort, c.kind);
    Image b = r.ToBytes();
    // The name is the text as given, scheme and port included, cut to 39 bytes to leave room for
    // the terminator.
    EXPECT_EQ(Str(b, 0, 40), std::string(c.text).substr(0, 39));
    EXPECT_EQ(Str(b, 40, 30), c.host);
    EXPECT_EQ(U32(b, 72), c.port);
    EXPECT_EQ(b[76], c.siteType);
    EXPECT_EQ(U32(b, 80), c.ssh);
    // The auto-login table follows the new kind: 6 telnet entries or 8 BBS entries.
    EXPECT_EQ(U32(b, kAuto + kCount), c.siteType == 0 ? 6u : 8u);
    EXPECT_EQ(Str(b, kAuto, 20), c.siteType == 0 ? "incorrect" : Gbk("错误"));
    EXPECT_EQ(U32(b, 1144), 23u);
    EXPECT_EQ(Str(b, kDisplay + 92, 20), "SimSun");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitFromUrlImage,
    ::testing::Values(UrlCase{"telnet://bbs.example.org:2323", 23, 1, "bbs.example.org", 2323, 0,
                              0},
                      UrlCase{"TELNET://host", 23, 1, "host", 23, 0, 0},
                      UrlCase{"bbs://host:0", 23, 3, "host", 23, 3, 0},
                      UrlCase{"10.0.0.1:22", 23, 1, "10.0.0.1", 22, 1, 1},
                      UrlCase{"10.0.0.1", 23, 2, "10.0.0.1", 23, 2, 0},
                      UrlCase{"ssh.example", 22, 1, "ssh.example", 22, 1, 1},
                      UrlCase{"fe80::1", 23, 1, "fe80::1", 23, 1, 0},
                      UrlCase{"2001:db8::1:2323", 23, 1, "2001:db8::1:2323", 23, 1, 0},
                      UrlCase{"host:abc", 23, 1, "host", 23, 1, 0},
                      UrlCase{"a-very-long-host-name.example.org", 23, 1,
                              "a-very-long-host-name.example", 23, 1, 0},
                      UrlCase{"this-site-name-is-far-longer-than-the-forty-byte-field", 23, 1,
                              "this-site-name-is-far-longer-", 23, 1, 0}));

TEST(SiteRecord, ImageRoundTripKeepsEveryByteButTheOwnerSlots) {
    Image in;
    // As 7 is odd, the pattern runs through all 256 values before it repeats, so shifted bytes are
    // noticed. The owner slots get nonzero input too: byte 528 is 528 * 7 + 3 = 3699, which is 115
    // modulo 256.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::uint8_t(i * 7 + 3);
    SiteRecord r;
    r.FromBytes(in.data());
    // The owner points to the record that holds the table, so loading has to set it and must not
    // take it from the image.
    EXPECT_EQ(r.m_autoLogin.m_owner, &r);
    EXPECT_EQ(r.m_proxyLogin.m_owner, &r);
    Image out = r.ToBytes();
    for (std::size_t i = 0; i < in.size(); ++i) {
        bool ownerSlot = (i >= kAuto + kOwner && i < kAuto + kOwner + 4) ||
                         (i >= kProxyTable + kOwner && i < kProxyTable + kOwner + 4);
        EXPECT_EQ(out[i], ownerSlot ? 0 : in[i]) << "byte " << i;
    }
}

// A plain memberwise copy would leave the owner pointers aimed at the source record, so each way
// of copying has to set them anew. Equality must ignore the owners, since it holds here between
// records whose owners differ.
TEST(SiteRecord, CopiesOwnTheirTables) {
    SiteRecord a;
    a.InitFromUrl("telnet://x:1", 23, 1);
    a.m_reserved1308[5] = 0x5A;
    SiteRecord b(a);
    SiteRecord c;
    c = a;
    SiteRecord d;
    d.CopyFrom(a);
    for (SiteRecord* r : {&b, &c, &d}) {
        EXPECT_TRUE(*r == a);
        EXPECT_EQ(r->m_autoLogin.m_owner, r);
        EXPECT_EQ(r->m_proxyLogin.m_owner, r);
        EXPECT_EQ(r->m_reserved1308[5], 0x5A);
    }
}

// Comparison also sees bytes behind the terminators, so records with the same texts can differ
// until ClearStringTails has zeroed those leftovers.
TEST(SiteRecord, ClearStringTailsMakesEqualRecordsEqualBytes) {
    SiteRecord a, b;
    a.InitFromUrl("host:23", 23, 1);
    b.InitFromUrl("host:23", 23, 1);
    SetFieldText(b.m_user, "bob");
    SetFieldText(a.m_user, "bob");
    // Leftovers behind the terminators, as an editor overwriting a longer text leaves them.
    std::memcpy(b.m_name + 8, "junk", 4);
    // The name "host:23" ends at index 7 and the host "host" at index 4, so the writes at 8 and 6
    // change no visible text.
    std::memcpy(b.m_host + 6, "x", 1);
    b.m_reserved70[1] = 9;
    std::memcpy(b.m_user + 5, "zz", 2);
    b.m_password[10] = 'p';
    b.m_proxyHost[3] = 'h';
    b.m_proxyUser[19] = 'u';
    b.m_proxyPassword[1] = 'w';
    EXPECT_FALSE(a == b);
    b.ClearStringTails();
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.Name(), "host:23");
}

TEST(SiteRecord, FixupBoundsAHostileRecord) {
    Image b = SiteRecord().ToBytes();
    // Fills each listed field to its last byte, leaving no terminator. The last one belongs to
    // entry 8 of the proxy table, whose count ends up as 0: entries beyond the count must be
    // terminated as well. The first element names its type because bare braces alone would not let
    // the list type be deduced.
    for (auto [off, size] : {std::pair<std::size_t, std::size_t>{0, 40},
                             {40, 30},
                             {92, 20},
                             {112, 20},
                             {1020, 100},
                             {1124, 20},
                             {1148, 20},
                             {1168, 20},
                             {kDisplay + 92, 20},
                             {kAuto, 20},
                             {kAuto + 20, 20},
                             {kProxyTable + 8 * kEntry, 20}})
        std::memset(&b[off], 'A', size);
    // 12 is over the capacity and becomes 9; 0xFFFFFFFF is -1 as a signed count and becomes 0.
    PutU32(b, kAuto + kCount, 12);
    PutU32(b, kProxyTable + kCount, 0xFFFFFFFF);
    PutU32(b, 1120, 7);
    b[76] = 9;
    b[kDisplay] = 200;
    // Input conversions end at 3 and display conversions at 4, so these are the first values past
    // each range.
    b[kDisplay + 112] = 4;
    b[kDisplay + 113] = 5;
    PutU32(b, kDisplay + 80, 0x80000000);
    SiteRecord r;
    r.FromBytes(b.data());
    EXPECT_TRUE(r.FixupAfterLoad());
    EXPECT_EQ(r.m_autoLogin.m_count, 9);
    EXPECT_EQ(r.m_proxyLogin.m_count, 0);
    EXPECT_EQ(r.m_proxyType, 0);
    EXPECT_EQ(r.m_siteType, SiteFireBird);
    EXPECT_EQ(r.m_display.m_termMode, TermFull);
    EXPECT_EQ(r.m_display.m_inputConversion, InputNone);
    EXPECT_EQ(r.m_display.m_displayConversion, DisplayGb);
    EXPECT_EQ(r.m_display.m_colorScheme, 3);
    EXPECT_EQ(r.Name().size(), 39u);
    EXPECT_EQ(r.Host().size(), 29u);
    EXPECT_EQ(FieldText(r.m_proxyEndMarker).size(), 99u);
    EXPECT_EQ(FieldText(r.m_display.m_fontFace).size(), 19u);
    EXPECT_EQ(FieldText(r.m_autoLogin.m_entries[0].m_prompt).size(), 19u);
    EXPECT_EQ(FieldText(r.m_proxyLogin.m_entries[8].m_prompt).size(), 19u);
    EXPECT_EQ(r.m_autoLogin.m_owner, &r);

    // Values in range are kept as they are.
    b = SiteRecord().ToBytes();
    PutU32(b, kProxyTable + kCount, 4);
    // Proxy type 4, site type 5 and display conversion 4 are the highest valid values; an
    // off-by-one in a range check would reset them.
    PutU32(b, 1120, 4);
    b[76] = 5;
    b[kDisplay] = 0;
    b[kDisplay + 113] = 4;
    PutU32(b, kDisplay + 80, 9);
    r.FromBytes(b.data());
    r.FixupAfterLoad();
    EXPECT_EQ(r.m_proxyLogin.m_count, 4);
    EXPECT_EQ(r.m_proxyType, ProxyHttp);
    EXPECT_EQ(r.m_siteType, SiteLILY);
    EXPECT_EQ(r.m_display.m_termMode, TermMonochrome);
    EXPECT_EQ(r.m_display.m_displayConversion, DisplayUtf8ToGb);
    EXPECT_EQ(r.m_display.m_colorScheme, 9);
}

// AddOrReplace gives 1 when the entry is in the table and 0 when a new prompt finds all nine slots
// taken. The steps build on each other, so moving one changes the indexes and counts expected
// later.
TEST(LoginPromptTable, AddReplaceRemoveAndLimits) {
    LoginPromptTable t;
    t.LoadDefaults(0);
    EXPECT_EQ(t.m_count, 6);
    // Same prompt in other letter case replaces the entry.
    EXPECT_EQ(t.AddOrReplace("LOGIN:", "guest\\n", false), 1);
    EXPECT_EQ(t.m_count, 6);
    EXPECT_STREQ(t.m_entries[2].m_prompt, "LOGIN:");
    EXPECT_STREQ(t.m_entries[2].m_reply, "guest\\n");
    EXPECT_EQ(t.m_entries[2].m_stop, 0u);
    // Texts are cut to 19 bytes.
    EXPECT_EQ(t.AddOrReplace("0123456789abcdefghijXYZ", "0123456789abcdefghijXYZ", true), 1);
    EXPECT_STREQ(t.m_entries[6].m_prompt, "0123456789abcdefghi");
    EXPECT_STREQ(t.m_entries[6].m_reply, "0123456789abcdefghi");
    EXPECT_EQ(t.AddOrReplace("p8", "", true), 1);
    EXPECT_EQ(t.AddOrReplace("p9", "", true), 1);
    EXPECT_EQ(t.AddOrReplace("p10", "", true), 0);  // full
    EXPECT_EQ(t.AddOrReplace("p9", "r", true), 1);  // replacing still works
    EXPECT_EQ(t.m_count, 9);

    t.Remove(0);
    EXPECT_EQ(t.m_count, 8);
    EXPECT_STREQ(t.m_entries[0].m_prompt, "Last login");
    t.Remove(8);  // beyond the count: nothing
    EXPECT_EQ(t.m_count, 8);

    t.m_count = 40;  // a stored count never makes readers go past the table
    EXPECT_EQ(t.EntryCount(), 9);
    // Index 20 is below the stored count of 40 but outside the nine slots, so Remove must not rely
    // on the stored count.
    t.Remove(20);
    t.m_count = -3;
    EXPECT_EQ(t.EntryCount(), 0);

    // Loading defaults also repairs the count left at -3. Type 6 is past the last site type and
    // gives an empty table; type 5 gets eight entries.
    t.LoadDefaults(6);
    EXPECT_EQ(t.m_count, 0);
    t.LoadDefaults(5);
    EXPECT_EQ(t.m_count, 8);
}

// A missing key gives a default, and some defaults follow the site type: bsIsDel is off for the
// BBS record and on for the telnet one.
TEST(SiteIni, KeysWithDefaultsAndClamps) {
    TempHome home;
    SiteRecord bbs, telnet;
    bbs.InitFromUrl("bbs.example", 23, 1);
    telnet.InitFromUrl("telnet://shell.example", 23, 1);
    // A failed write ends the test, because the reads below could then match by falling back to
    // defaults.
    ASSERT_TRUE(WriteSiteIniInt("bbs.example", "MaxHistLine", 5));
    ASSERT_TRUE(WriteSiteIniInt("bbs.example", "ESCChar", 3));
    ASSERT_TRUE(WriteSiteIniInt("bbs.example", "TermWidth", 300));
    ASSERT_TRUE(WriteSiteIniString("bbs.example", "Font", ""));
    ASSERT_TRUE(WriteSiteIniString("bbs.example", "TermType", "xterm-256color-with-a-long-name"));

    SiteIniSettings s = ReadSiteIniSettings(bbs);
    // Width 300 comes back as 80, MaxHistLine 5 is raised to 24, the same number as the terminal
    // height, and ESCChar 3 becomes 0. An empty font counts as not set.
    EXPECT_EQ(s.termWidth, 80);
    EXPECT_EQ(s.termHeight, 24);
    EXPECT_EQ(s.maxHistLine, 24);
    EXPECT_EQ(s.escChar, 0);
    EXPECT_FALSE(s.bsIsDel);
    EXPECT_EQ(s.font, "SimSun");
    EXPECT_EQ(s.termType, "xterm-256color-with");  // up to 19 bytes

    SiteIniSettings t = ReadSiteIniSettings(telnet);
    EXPECT_TRUE(t.bsIsDel);
    EXPECT_EQ(t.maxHistLine, 65535);
    EXPECT_EQ(t.termType, "vt100");

    EXPECT_EQ(ReadSiteIniInt("bbs.example", "Missing", 17), 17);
    EXPECT_EQ(TempHome::Mode(g_addrInfoIniPath), 0600);
}

TEST(SiteRecord, RandomImagesComeOutBounded) {
    std::uint32_t seed = 777;
    for (int round = 0; round < 200; ++round) {
        Image b;
        // Takes the top byte because the low bits of a generator that wraps at 2^32 repeat
        // quickly; the lowest one merely alternates.
        for (auto& byte : b) byte = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        SiteRecord r;
        r.FromBytes(b.data());
        r.FixupAfterLoad();
        EXPECT_LT(r.Name().size(), 40u);
        EXPECT_LT(r.Host().size(), 30u);
        EXPECT_LT(FieldText(r.m_proxyEndMarker).size(), 100u);
        // Counts and the proxy type are four bytes wide and can load as negative numbers, so they
        // need a lower bound as well.
        EXPECT_GE(r.m_autoLogin.m_count, 0);
        EXPECT_LE(r.m_autoLogin.m_count, 9);
        EXPECT_GE(r.m_proxyLogin.m_count, 0);
        EXPECT_LE(r.m_proxyLogin.m_count, 9);
        EXPECT_LE(r.m_siteType, 5);
        EXPECT_LE(r.m_proxyType, 4);
        EXPECT_GE(r.m_proxyType, 0);
        EXPECT_LE(r.m_display.m_termMode, 3);
        EXPECT_LE(r.m_display.m_inputConversion, 3);
        EXPECT_LE(r.m_display.m_displayConversion, 4);
        // Fixing up is idempotent and survives a store and load.
        SiteRecord again;
        again.FromBytes(r.ToBytes().data());
        again.FixupAfterLoad();
        EXPECT_TRUE(again == r);
    }
}
