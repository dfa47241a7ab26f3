#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <iconv.h>

#include <string>

#include "session/core/Charset.h"

using namespace std::string_literals;

TEST(Charset, CodePageRoundTrips) {
    const std::string utf8 = "中文 BBS 测试";
    const std::string gbk = Utf8ToGbk(utf8);
    EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4 BBS \xB2\xE2\xCA\xD4");
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
    EXPECT_EQ(GbkToQString(gbk), QString::fromUtf8(utf8.c_str()));
    EXPECT_EQ(QStringToGbk(QString::fromUtf8(utf8.c_str())), gbk);
    EXPECT_EQ(GbkToUtf16Le("A\xD6\xD0"), "A\0\x2D\x4E"s);
    EXPECT_EQ(Utf16LeToGbk("A\0\x2D\x4E"s), "A\xD6\xD0");
    EXPECT_EQ(Utf8ToBig5("體"), "\xC5\xE9");
    EXPECT_EQ(Big5ToUtf8("\xC5\xE9"), "體");
    EXPECT_EQ(Big5ToQString("\xC5\xE9"), QString::fromUtf8("體"));
    EXPECT_EQ(GbkToUtf8(""), "");
}

// The GBK table is built a lead byte at a time; every pair still reads as iconv reads it alone.
TEST(Charset, EveryGbkPairReadsAsIconvReadsIt) {
    iconv_t cd = iconv_open("UTF-32LE", "CP936");
    if (cd == iconv_t(-1)) cd = iconv_open("UTF-32LE", "GBK");
    ASSERT_NE(cd, iconv_t(-1));
    int readable = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            char pair[2] = {char(lead), char(trail)};
            char out[16];
            char* src = pair;
            char* dst = out;
            std::size_t srcLeft = 2, dstLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool one = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != std::size_t(-1) &&
                             srcLeft == 0 && dst - out == 4;
            const QString read = GbkToQString(std::string(pair, 2));
            if (one) {
                ++readable;
                EXPECT_EQ(read.toUcs4(),
                          QList<uint>{uint(uchar(out[0]) | uchar(out[1]) << 8 |
                                           uchar(out[2]) << 16 | uchar(out[3]) << 24)})
                    << std::hex << lead << " " << trail;
            } else {
                EXPECT_TRUE(read.startsWith('?')) << std::hex << lead << " " << trail;
            }
        }
    iconv_close(cd);
    EXPECT_GT(readable, 21000);
}

TEST(Charset, BadBytesBecomeQuestionMarks) {
    // A lone lead byte at the end, an invalid pair, a character GBK lacks.
    EXPECT_EQ(GbkToUtf8("ab\xD6"), "ab?");
    EXPECT_EQ(GbkToUtf8("\xFF"
                        "a"),
              "?a");
    EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");
    EXPECT_EQ(Utf8ToGbk("\xC3"), "?");  // truncated UTF-8
    EXPECT_EQ(QStringToGbk(QString::fromUtf8("\xF0\x9F\x98\x80")), "?");
    EXPECT_EQ(Utf16LeToGbk("A\0B"s), "A?");
    std::string noise;
    for (int i = 0; i < 2000; ++i) noise.push_back(char((i * 97 + 13) & 0xFF));
    EXPECT_FALSE(GbkToUtf8(noise).empty());  // never stops or throws on noise
    EXPECT_FALSE(Big5ToUtf8(noise).empty());
}

// A file from a desktop editor: UTF-8 with or without its mark, or GBK as the program writes it.
TEST(Charset, UserTextFilesInUtf8OrGbk) {
    const std::string gbk = "\xB1\xA8\xB5\xBD;\xC4\xE3\xBA\xC3";  // 报到;你好
    const struct {
        std::string file, gbk;
    } cases[] = {
        {"\xEF\xBB\xBF报到;你好", gbk},
        {"报到;你好", gbk},
        {gbk, gbk},
        {"plain ascii", "plain ascii"},
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF\xD6\xD0", "??"},  // marked UTF-8 holding GBK bytes: said so, not guessed
        {"\xE5\xA5\xBD\xD6\xD0", "\xE5\xA5\xBD\xD6\xD0"},  // not UTF-8 through to the end
        {"\xC0\xAF", "\xC0\xAF"},                          // an overlong form is no UTF-8
        {"\xED\xA0\x80", "\xED\xA0\x80"},                  // nor a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(UserTextFileToGbk(c.file), c.gbk) << c.file;
}

TEST(Charset, SimplifiedTraditionalMapping) {
    if (!ChineseMappingAvailable()) GTEST_SKIP() << "OpenCC tables not installed";
    std::string text = Utf8ToGbk("体验 ABC 国际");
    ToTraditionalGb(text);
    EXPECT_EQ(GbkToUtf8(text), "體驗 ABC 國際");
    EXPECT_EQ(text.size(), Utf8ToGbk("体验 ABC 国际").size());  // byte for byte
    ToSimplifiedGb(text);
    EXPECT_EQ(GbkToUtf8(text), "体验 ABC 国际");
    std::string empty;
    ToSimplifiedGb(empty);
    EXPECT_EQ(empty, "");
}

TEST(Charset, SiteConversions) {
    if (!ChineseMappingAvailable()) GTEST_SKIP() << "OpenCC tables not installed";
    // A BIG5 host's text becomes simplified GBK.
    std::string big5 = Utf8ToBig5("國際體驗 ok");
    Big5ToGb(big5);
    EXPECT_EQ(GbkToUtf8(big5), "国际体验 ok");
    // Typed GBK text goes out as BIG5 for a BIG5 site, never longer than it was.
    std::string typed = Utf8ToGbk("国际体验 ok");
    const std::size_t before = typed.size();
    GbToBig5(typed);
    EXPECT_EQ(Big5ToUtf8(typed), "國際體驗 ok");
    EXPECT_LE(typed.size(), before);
    std::string plain = "ascii only";
    Big5ToGbCodePage(plain);
    EXPECT_EQ(plain, "ascii only");
}

TEST(Charset, HzDecode) {
    std::string t = "a~{VPND~}b";
    HzDecode(t);
    EXPECT_EQ(t, "a\xD6\xD0\xCE\xC4"
                 "b");
    std::string none = "~x~";
    HzDecode(none);
    EXPECT_EQ(none, "~x~");
}
