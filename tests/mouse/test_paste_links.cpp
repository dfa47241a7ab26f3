// The window-free rules of pasting and link finding, on the bytes hosts and users produce.
#include "session/core/Charset.h"
#include "session/core/PasteText.h"
#include "session/core/UrlFind.h"

#include <gtest/gtest.h>

namespace {

std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

// Whether every byte of 0x80 or above pairs with the next one into a valid GBK character.
bool ValidGbk(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = std::uint8_t(text[i]);
        if (c < 0x80) continue;
        if (c < 0x81 || c > 0xFE || i + 1 >= text.size()) return false;
        const auto t = std::uint8_t(text[++i]);
        if (t < 0x40 || t == 0x7F || t > 0xFE) return false;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text, char enter) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == enter)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

}  // namespace

TEST(PasteTitle, KindsOfPastedArticles) {
    struct Case {
        std::string text;
        int kind;
        std::string title;
    };
    const Case cases[] = {
        {G("\r\n发信人: guest (客人), 信区: Test\r\n标  题: 转发的标题  \r\n发信站: "
           "测试站\r\n\r\n正文"),
         2, G("转发的标题")},
        {G("作者  guest (客人)                看板  Test\n标题  枫叶的标题\n时间  今天\n正文"), 3,
         G("枫叶的标题")},
        {"  First line title\nbody one\nbody two\n", 1, "First line title"},
        {" \r\n\t \n", 0, ""},
    };
    for (const Case& c : cases) {
        const PasteTitle t = ExtractPasteTitle(c.text, 81);
        EXPECT_EQ(t.kind, c.kind) << GbkToUtf8(c.text);
        EXPECT_EQ(t.title, c.title) << GbkToUtf8(c.text);
    }
    // The body of a plain text starts after its title line.
    const std::string plain = "Title\nbody one\nbody two\n";
    EXPECT_EQ(plain.substr(ExtractPasteTitle(plain, 81).bodyStart), "body one\nbody two\n");
    // A title is cut at the length limit, never inside a character.
    const PasteTitle cut = ExtractPasteTitle(G("一二三四五六") + "\nx\ny\n", 5);
    EXPECT_EQ(cut.title, G("一二"));
}

TEST(PasteFilters, EscapesTypedOrDropped) {
    // One Ctrl-U is one ESC in a Maple editor, so a doubled ESC goes as one Ctrl-U too.
    EXPECT_EQ(TypedEscapes("\x1b[1mA\x1b\x1b[m", true), "\x15[1mA\x15[m");
    EXPECT_EQ(TypedEscapes("\x1b[1mA\x1b\x1b[m", false), "\x1b\x1b[1mA\x1b\x1b[m");
    EXPECT_EQ(DropEscapes("a\x1b[1;31mb\x1b[mc\x1b[2J"
                          "d\x1b[0"),
              "abcd");
}

TEST(Reflow, WarpNumberKeepsOnlyItsOwnBounds) {
    EXPECT_EQ(ClampWarpSetting(300), 255);
    EXPECT_EQ(ClampWarpSetting(3), 10);
    EXPECT_EQ(ClampWarpSetting(100), 100);  // not cut to a terminal width
    EXPECT_EQ(ReflowWidth(300, 80), 80);
    EXPECT_EQ(ReflowWidth(40, 80), 40);
}

TEST(Reflow, ThirtyLinesWrappedAt78AreJoinedAndWrappedAgain) {
    // Chinese text wrapped at 78 bytes (39 characters) over 30 lines, one hard break.
    const std::string han = G("中");
    std::string text;
    for (int i = 0; i < 30; ++i) {
        std::string line;
        for (int k = 0; k < 39; ++k) line += G(i % 2 ? "文" : "中");
        text += line + "\r\n";
    }
    text += G("结束") + "\r\n";
    EXPECT_EQ(LongestBrokenLine(text), 78);
    ASSERT_EQ(SourceWrapWidth(text), 78);
    ReflowOptions o;
    o.width = 41;
    o.enter = "\r";
    const std::string out = ReflowLines(text, 78, o);
    EXPECT_TRUE(ValidGbk(out));
    const auto lines = Lines(out, '\r');
    // 30 x 78 bytes joined, then wrapped: every full line ends at 42 (a pair may pass 41 by one).
    ASSERT_GT(lines.size(), 50u);
    for (std::size_t i = 0; i + 3 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 42u) << i;
    o.width = 40;
    for (const std::string& l : Lines(ReflowLines(text, 78, o), '\r')) EXPECT_LE(l.size(), 40u);
    // A short text is never taken as soft-wrapped.
    std::string shortText;
    for (int i = 0; i < 20; ++i) shortText += std::string(78, 'a') + "\n";
    EXPECT_EQ(SourceWrapWidth(shortText), 250);
}

TEST(UrlFinder, TableOfScreenTexts) {
    struct Case {
        std::string row;
        int column;
        bool found;
        std::string text;
        bool isIp;
        std::string ip;
    };
    const Case cases[] = {
        {"see http://www.example.com/a.html now", 10, true, "http://www.example.com/a.html", false,
         ""},
        {"go www.example.com" + G("中文网站") + " ok", 6, true, "www.example.com", false, ""},
        {"name Foo.Com here", 6, true, "Foo.Com", false, ""},  // case kept for opening
        {"name foobar.xyz here", 6, false, "", false, ""},
        {"from 10.1.2.3 today", 7, true, "10.1.2.3", true, "10.1.2.3"},
        {"from 10.1.2.* today", 7, true, "10.1.2", true, "10.1.2.0"},
        {"mail guest@example.com", 8, true, "guest@example.com", false, ""},
        {"tiny a.cn x", 5, false, "", false, ""},
        {"long http://" + std::string(80, 'a') + ".com", 8, false, "", false, ""},
    };
    for (const Case& c : cases) {
        UrlHit hit;
        std::string row = c.row;
        row.resize(80, ' ');
        EXPECT_EQ(FindUrlInRow(row, 80, c.column, hit), c.found) << GbkToUtf8(c.row);
        if (!c.found) continue;
        EXPECT_EQ(hit.text, c.text) << GbkToUtf8(c.row);
        EXPECT_EQ(hit.isIp, c.isIp) << c.row;
        EXPECT_EQ(hit.ipText, c.ip) << c.row;
        EXPECT_LE(hit.ipText.size(), 15u);
    }
    UrlHit mail;
    std::string row = "mail guest@example.com";
    row.resize(80, ' ');
    ASSERT_TRUE(FindUrlInRow(row, 80, 8, mail));
    EXPECT_EQ(LinkTextForHotArea(mail), "mailto:guest@example.com");
    EXPECT_TRUE(LinkNamesPicture("http://x.cn/a.JPG"));
    EXPECT_FALSE(LinkNamesPicture("http://x.cn/a.html"));
}

TEST(IpAnnotation, AddressesGetTheirLocation) {
    auto where = [](const std::string& ip) -> std::string {
        if (ip == "10.1.2.3") return "Lab";
        if (ip == "10.1.2.0") return G("一个很长的地点名字");
        if (ip == "192.168.1.1") return "iana";
        return "";
    };
    auto mark = [&](std::string row, bool fromOnly = false) {
        row.resize(40, ' ');
        std::string out = AnnotateIpRow(row, 40, fromOnly, where);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    };
    EXPECT_EQ(mark("from 10.1.2.3 today"), "from Lab      today");  // shorter: blanked
    // Longer: the blanks after it first, then the rest of the row moves right.
    EXPECT_EQ(mark("from 10.1.2.* x"), "from " + G("一个很长的地点名字") + "x");
    EXPECT_EQ(mark("from 192.168.1.1 x"), "from 192.168.1.1 x");        // IANA stays
    EXPECT_EQ(mark("see http://10.1.2.3/x"), "see http://10.1.2.3/x");  // after "/": a link
    EXPECT_EQ(mark("from 10.1.2.3", true), "from 10.1.2.3");            // not a FROM row
    EXPECT_EQ(mark(G("※ 来源:・测试站・[FROM: 10.1.2.3]"), true),
              G("※ 来源:・测试站・[FROM: Lab     ]"));
    // No room at all: the location is cut, never leaving half a character.
    std::string full(31, 'x');
    const std::string cut = AnnotateIpRow(full + " 10.1.2.*", 40, false, where);
    EXPECT_EQ(cut.size(), 40u);
    EXPECT_EQ(cut, full + " " + G("一个很长"));
    // One column of room at the row's end: nine bytes, the last a lone lead byte.
    const std::string odd = AnnotateIpRow(full + "  10.1.2.*", 42, false, where);
    EXPECT_EQ(odd, full + "  " + G("一个很长") + "+");
}
