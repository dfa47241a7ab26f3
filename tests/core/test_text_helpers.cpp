/*
 * Feeds the text helpers short inputs, mostly as tables that compare return values and output
 * arguments, and finally random bytes to see that they stay within bounds. Two tests install a
 * process-wide callback, one for key names and one for language strings, and set it back to null
 * before they end, so that later tests do not run with it. Where text is GBK, positions and
 * lengths count bytes, and a two-byte character must not be taken apart.
 */
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/view/FontFaces.h"

using namespace std::string_literals;

TEST(UnescapeUserText, Table) {
    struct Case {
        std::string in, out;
    };
    // A caret keeps the low five bits of the next byte if that is a letter or one of @ [ _ ^: c is
    // 0x63 and gives 0x03, [ is 0x5B and gives 0x1B. The first expected text is split after \x1b
    // because a hex escape would otherwise swallow the e that follows.
    const Case cases[] = {
        {"a\\nb\\rc\\td\\ee\\af\\bg", "a\nb\rc\td\x1b"
                                      "e\af\bg"},
        {"\\\\ \\\" \\' \\? \\% \\^", "\\ \" ' ? % ^"},
        {"a\\qb", "a\\qb"},  // unknown escape: both bytes kept
        {"^c^M", "\x03\x0D"},
        {"^@", "\0"s},  // a NUL inside the counted result
        {"^@^@x", "\0\0x"s},
        {"^A^[^_^^", "\x01\x1b\x1f\x1e"},
        {"^a^z", "\x01\x1a"},
        {"^1^~", "^1^~"},  // other bytes after a caret stay
        {"\"x\"", "x"},    // unescaped quotes dropped anywhere
        {"say \"hi\" \\\"there\\\"", "say hi \"there\""},
        {"x\\", "x"},  // a lone backslash at the end ends the text
        {"x^", "x"},
        {"\\^A", "^A"},     // backslash before caret: literal caret
        {"ab\0cd"s, "ab"},  // read only up to the terminator
        {"\xC4\xE3\\n", "\xC4\xE3\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnescapeUserText(c.in), c.out) << c.in;
        EXPECT_EQ(UnescapeUserString(c.in), c.out) << c.in;
    }
}

TEST(EscapeControlText, Table) {
    // A space becomes an underscore, CR, LF and ESC become readable escapes, and form feed gets
    // caret form: 0x0C + 0x40 is the letter L.
    EXPECT_EQ(EscapeControlText("a b\r\n\x1b[1m\x0c"), "a_b\\r\\n\\x1b[1m^L");
}

TEST(StripAnsi, Table) {
    struct Case {
        std::string in, out;
    };
    // ESC [ n C moves the cursor right and turns into n spaces, at most 256; a missing or zero n
    // adds none. Other sequences vanish. Spaces and tabs before a line end or the end of the text
    // are trimmed, and a lone CR comes out as CR LF.
    const Case cases[] = {
        {"\x1b[5Ca", "     a"},
        {"\x1b[12C|", "            |"},
        {"\x1b[12C", ""},  // the spaces end the line and are trimmed
        {"\x1b[Cx\x1b[0Cy", "xy"},
        {"\x1b[1;31mred\x1b[m", "red"},
        {"ab  \r\nc", "ab\r\nc"},
        {"a \t\rb\t\r\n", "a\r\nb\r\n"},
        {"\x1bMx", "x"},           // final byte right after ESC
        {"keep\x1b[1;3", "keep"},  // unfinished sequence removed to the end
        {"\x1b[99999999999C|", std::string(256, ' ') + "|"},  // bounded expansion
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripAnsi(c.in), c.out);
        // The result can be longer than the input: the six bytes of "\x1b[12C|" become thirteen,
        // so the in-place form needs a string that can grow.
        std::string inPlace = c.in;
        StripAnsiInPlace(inPlace);
        EXPECT_EQ(inPlace, c.out);
    }
}

TEST(FindNoCase, Table) {
    const std::string gbk = Utf8ToGbk("请输入密码:");
    struct Case {
        std::string needle, hay;
        std::size_t pos;
    };
    // Positions count from 1, and 0 means not found, which is also the answer for an empty needle.
    // In the password prompt three two-byte characters come first, so the match starts at byte 7.
    // In the last case the first a is the second half of a pair, which leaves the one at 3.
    const Case cases[] = {
        {"b", "ABC", 2},
        {"", "ABC", 0},
        {"abcd", "abc", 0},
        {"LOGIN:", "xx login: ", 4},
        {"z", "abc", 0},
        {Utf8ToGbk("密码"), gbk, 7},
        // "\xB0\xA1" + "b": "\xA1\x62" must not match across the pair boundary.
        {"\xA1\x62", "\xB0\xA1\x62", 0},
        // Trail bytes in the letter range are not case-folded.
        {"\xB0\x41", "\xB0\x61", 0},
        // Found past near misses of either case, and only where its first byte opens a character.
        {"Pass", "pas paSx " + gbk + "PASS", 10 + gbk.size()},
        {"a",
         "\xB0"
         "a"
         "a",
         3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNoCase(c.needle, c.hay), c.pos) << c.needle << " in " << c.hay;
}

TEST(SmallHelpers, CompareTrimDbcs) {
    // Works like a comparison, so 0 means that the text starts with the prefix; a text shorter
    // than the prefix does not match.
    EXPECT_EQ(StartsWithNoCase("TELNET://x", "telnet"), 0);
    EXPECT_NE(StartsWithNoCase("tel", "telnet"), 0);
    EXPECT_LT(StartsWithNoCase("abc", "abd"), 0);

    std::string s = "text \t\r\n";
    EXPECT_EQ(TrimRightInPlace(s), 4u);
    EXPECT_EQ(s, "text");
    char buf[] = "  \r\n";
    EXPECT_EQ(TrimRightInPlace(buf), 0u);
    EXPECT_STREQ(buf, "");

    // The result is 0 for a single byte, 1 for the first half of a pair and 2 for the second. Byte
    // 2, 0xE3, could be a first half by its value alone, so the answer depends on the bytes before
    // it.
    const std::string t = "a\xC4\xE3\xBA\xC3";
    EXPECT_EQ(DbcsPartAt(0, t), 0);
    EXPECT_EQ(DbcsPartAt(1, t), 1);
    EXPECT_EQ(DbcsPartAt(2, t), 2);
    EXPECT_EQ(DbcsPartAt(3, t), 1);
    EXPECT_EQ(DbcsPartAt(4, t), 2);
    EXPECT_EQ(DbcsPartAt(9, t), 0);
}

TEST(CountLines, Table) {
    struct Case {
        const char* text;
        int max;
        bool empty;
        int lines;
    };
    // CR LF ends one line, while each lone CR or LF ends one too. Leading empty lines count only
    // when the flag is set, but the empty line after "ab\n" counts without it. The maximum caps
    // the result, and a negative one gives 0.
    const Case cases[] = {{"ab", 3, false, 1},     {"ab\ncd", 3, false, 2},
                          {"ab\n", 3, false, 2},   {"\nab", 3, false, 1},
                          {"\nab", 3, true, 2},    {"a\nb\nc\nd\ne", 3, false, 3},
                          {"a\r\nb", 3, false, 2}, {"a\r\rb", 5, false, 3},
                          {"", 3, false, 0},       {"ab", -1, false, 0}};
    for (const Case& c : cases) EXPECT_EQ(CountLines(c.text, c.max, c.empty), c.lines) << c.text;
}

TEST(NextDelimitedField, SplitsAtUnescapedDelimiters) {
    const std::string text = " 12 ;Ctrl+F1; say\\;hi ;";
    std::string f;
    std::size_t pos = NextDelimitedField(text, f, ';', 0);
    EXPECT_EQ(f, "12");
    // The delimiter is at index 4 and the result is the index after it, ready for the next call.
    // Blanks around the field are dropped.
    EXPECT_EQ(pos, 5u);
    pos = NextDelimitedField(text, f, ';', pos);
    EXPECT_EQ(f, "Ctrl+F1");
    pos = NextDelimitedField(text, f, ';', pos);
    // An escaped delimiter does not split, and its backslash stays in the field.
    EXPECT_EQ(f, "say\\;hi");
    EXPECT_EQ(pos, text.size());
    pos = NextDelimitedField(text, f, ';', pos);
    EXPECT_EQ(f, "");
    // A start at size() still gives an empty last field; size() + 1 is the end mark that a loop
    // has to stop on.
    EXPECT_EQ(pos, text.size() + 1);
    pos = NextDelimitedField(text, f, ';', 100);
    EXPECT_EQ(pos, text.size() + 1);
}

TEST(ParseHostPort, Table) {
    struct Case {
        std::string in, host, scheme;
        int port;
    };
    // The text is cut down to the host in place, and the return value is the port, with 0 for none
    // or for one that is not valid. Several colons without brackets mean an IPv6 address, so a
    // port after one needs the bracket form.
    const Case cases[] = {
        {"telnet://host:2323", "host", "telnet", 2323},
        {"fe80::1", "fe80::1", "", 0},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1", "", 0},
        {"bbs.example.org", "bbs.example.org", "", 0},
        {"host:23/path", "host", "", 23},
        {"host:", "host", "", 0},
        {"host:x1", "host", "", 0},
        {"host:99999", "host", "", 0},  // not a port
        {"ssh://user:pw@h", "user", "ssh", 0},
        {"bbs://10.1.1.1:22", "10.1.1.1", "bbs", 22},
        {"[::1]:2323", "::1", "", 2323},
        {"telnet://[fe80::1]", "fe80::1", "telnet", 0},
        {"telnet://fe80::1", "fe80::1", "telnet", 0},  // the same host, bare
        {"[::1]", "::1", "", 0},
        {"[::1]2323", "::1", "", 0},
        {"[host]:23", "[host]", "", 23},  // not an IPv6 literal: split as any other text
    };
    for (const Case& c : cases) {
        std::string text = c.in, scheme;
        EXPECT_EQ(ParseHostPort(text, scheme), c.port) << c.in;
        EXPECT_EQ(text, c.host) << c.in;
        EXPECT_EQ(scheme, c.scheme) << c.in;
    }
}

TEST(Ipv4, CountPartsAndDotted) {
    struct Case {
        const char* text;
        int parts;
        const char* host;
    };
    // Here -2 marks an address with * as its fourth part and -1 text that is not an address; the
    // host is filled in either way. It holds at most 17 bytes, which is why the six-part text is
    // cut after "123.123.123.123.1" and counts as 5 parts.
    const Case cases[] = {{"guest@10.1.2.*", -2, "10.1.2.*"},
                          {"10.1.2.3:23", 4, "10.1.2.3"},
                          {"telnet://1.2.3/x", 3, "1.2.3"},
                          {"bbs.example.org", -1, "bbs.example.org"},
                          {"user@host", -1, "user"},
                          {"10.300.1.1", -1, "10.300.1.1"},
                          {"10.*", -1, "10.*"},
                          {"", 0, ""},
                          {"123.123.123.123.123.123", 5, "123.123.123.123.1"}};
    for (const Case& c : cases) {
        std::string host;
        EXPECT_EQ(CountIpv4Parts(c.text, &host), c.parts) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
    }
    EXPECT_TRUE(IsDottedIpv4("10.0.0.1"));
    EXPECT_TRUE(IsDottedIpv4("255.255.255.255"));
    EXPECT_TRUE(IsDottedIpv4("1.2.3.4 from"));
    EXPECT_FALSE(IsDottedIpv4("256.1.1.1"));
    EXPECT_FALSE(IsDottedIpv4("1.2.3"));
    EXPECT_FALSE(IsDottedIpv4("1.2.3.4.5"));
    EXPECT_FALSE(IsDottedIpv4("a.1.2.3"));
    EXPECT_FALSE(IsDottedIpv4(""));
}

TEST(ParseKeySpec, Table) {
    // A lookup returns 0 for a name it does not know, which makes the whole key text fail.
    SetKeyNameLookup([](std::string_view name) { return name == "F1" ? 0x70 : 0; });
    struct Case {
        const char* text;
        bool ok;
        int key;
        bool ctrl, alt, shift;
    };
    const Case cases[] = {
        {"Ctrl+Shift+w", true, 'W', true, false, true},
        {"ctrl+alt+B", true, 'B', true, true, false},
        {"ALT+7", true, '7', false, true, false},
        {"Ctrl+F1", true, 0x70, true, false, false},
        {"ctrl+", false, 0, false, false, false},
        {"Ctrl+Foo", false, 0, false, false, false},
        {"Ctrl+#", false, 0, false, false, false},
        {"", false, 0, false, false, false},
        {"+A", false, 0, false, false, false},
        {"shift+ctrl+alt+Q+junk", true, 'Q', true, true, true},  // at most four fields read
    };
    for (const Case& c : cases) {
        // Starts at -1 to show that a failed parse writes 0 to the key. The modifiers are compared
        // only after success, so callers should not read them otherwise.
        int key = -1;
        bool ctrl = false, alt = false, shift = false;
        EXPECT_EQ(ParseKeySpec(c.text, key, ctrl, alt, shift, '+'), c.ok) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
        if (c.ok) {
            EXPECT_EQ(ctrl, c.ctrl) << c.text;
            EXPECT_EQ(alt, c.alt) << c.text;
            EXPECT_EQ(shift, c.shift) << c.text;
        }
    }
    // Without a lookup F1 is no longer known, although the same text was accepted above.
    SetKeyNameLookup(nullptr);
    int key;
    bool a, b, c;
    EXPECT_FALSE(ParseKeySpec("Ctrl+F1", key, a, b, c));
}

TEST(Scramble, ReversiblePermutationKeepingNul) {
    std::string all;
    for (int i = 1; i < 256; ++i) all.push_back(char(i));
    std::string s = all;
    ScrambleText(s);
    EXPECT_EQ(s.size(), all.size());
    // No byte may turn into NUL, or a scrambled text would end early when read as a C string.
    EXPECT_EQ(s.find('\0'), std::string::npos);
    EXPECT_NE(s, all);
    std::string sorted = s;
    // Compares as unsigned because char may be signed, and bytes from 0x80 up would then sort
    // before 0x01.
    std::sort(sorted.begin(), sorted.end(),
              [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
    EXPECT_EQ(sorted, all);  // a permutation: no two bytes collide
    UnscrambleText(s);
    EXPECT_EQ(s, all);

    char field[8] = {'p', 'w', 0, 'x', 'y', 0, 0, 0};
    ScrambleField(field, sizeof field);
    EXPECT_EQ(field[2], 0);
    EXPECT_EQ(field[3], 'x');  // nothing behind the terminator changes
    UnscrambleField(field, sizeof field);
    EXPECT_STREQ(field, "pw");
    char buf[] = "secret";
    ScrambleText(buf);
    EXPECT_STRNE(buf, "secret");
    UnscrambleText(buf);
    EXPECT_STREQ(buf, "secret");
}

TEST(Base64Encode, Rfc4648Vectors) {
    // Three bytes make four characters and = fills up a short last group. The case with FF FE 00
    // shows that a NUL is encoded as data and that the alphabet uses the slash.
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xff\xfe\x00"s, "//4A"},
                                                         {"user:pass", "dXNlcjpwYXNz"}};
    for (auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out);
}

TEST(LoadLangString, BuiltinPackAndFallback) {
    EXPECT_EQ(LoadLangString(61204), Utf8ToGbk("系统参数设置"));
    EXPECT_EQ(LoadLangString(1), "");
    AddBuiltinString(70001, "测试");
    EXPECT_EQ(LoadLangString(70001), Utf8ToGbk("测试"));
    // The lookup is asked before the built-in table. Its text is unescaped, so the backslash and n
    // become a line feed, and it is cut to 199 bytes; an empty answer falls back to the built-in
    // text.
    SetLanguageStringLookup([](int id) -> std::string {
        if (id == 61204) return "Options\\nSheet";
        if (id == 61205) return "";
        return std::string(300, 'x');
    });
    EXPECT_EQ(LoadLangString(61204), "Options\nSheet");
    EXPECT_EQ(LoadLangString(61205), Utf8ToGbk("站点属性设置"));  // empty entry: built-in
    EXPECT_EQ(LoadLangString(123).size(), 199u);
    SetLanguageStringLookup(nullptr);
    EXPECT_EQ(LoadLangString(61204), Utf8ToGbk("系统参数设置"));
}

TEST(FontExists, ThroughFontconfig) {
    // The build machines carry WenQuanYi Zen Hei for CJK text.
    EXPECT_TRUE(FontExists(kGb2312Charset, "WenQuanYi Zen Hei"));
    EXPECT_FALSE(FontExists(kDefaultCharset, "No Such Font Face At All"));
    // The lookups so far were answered without filling the face list, and it is filled by the time
    // the GBK name has been found. The order of these checks therefore matters, and so would an
    // earlier test that fills the list.
    EXPECT_TRUE(FontFaceList().empty());
    EXPECT_FALSE(FontExists(kDefaultCharset, std::string(32, 'A')));
    EXPECT_FALSE(FontExists(kDefaultCharset, ""));
    EXPECT_TRUE(FontExists(kDefaultCharset, Utf8ToGbk("文泉驿正黑")));  // GBK face names
    EXPECT_FALSE(FontFaceList().empty());
}

TEST(HostileText, RandomBytesNeverBreakTheHelpers) {
    // Host text reaches these helpers unfiltered; under the sanitizers any overrun shows here.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // Mostly bytes the parsers react to, including lead bytes that may end up without a partner.
    // The terminating NUL is left out below by the - 1.
    const char alphabet[] = "\x1b[;0123456789Cm:./@*^\\\"~{}\r\n \xA1\xB0\xFF\x81";
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        const std::size_t len = next() % 64;
        for (std::size_t i = 0; i < len; ++i)
            s.push_back((next() >> 8) % 2 ? alphabet[(next() >> 8) % (sizeof alphabet - 1)]
                                          : char(next() >> 16));
        EXPECT_LE(UnescapeUserText(s).size(), s.size());
        StripAnsi(s);
        EscapeControlText(s);
        FindNoCase(s.substr(0, s.size() / 3), s);
        // Goes up to size() itself, so the index just past the end is tried as well.
        for (std::size_t i = 0; i <= s.size(); ++i) DbcsPartAt(i, s);
        CountLines(s, 3, round % 2);
        std::string host = s, scheme, field, ipHost;
        ParseHostPort(host, scheme);
        CountIpv4Parts(s, &ipHost);
        EXPECT_LE(ipHost.size(), 17u);
        IsDottedIpv4(s);
        // Start positions run from 0 to size() + 1, which includes the end mark the function
        // returns itself.
        NextDelimitedField(s, field, ';', next() % (s.size() + 2));
        int key;
        bool a, b, c;
        ParseKeySpec(s, key, a, b, c);
        std::string scrambled = s;
        ScrambleText(scrambled);
        UnscrambleText(scrambled);
        EXPECT_EQ(scrambled, s);
        GbkToQString(s);
        std::string mapped = s;
        ToTraditionalGb(mapped);
        // The mapping replaces characters in place, so even broken pairs must not change the
        // length.
        EXPECT_EQ(mapped.size(), s.size());
    }
}
