// Garbled-text repair: the decoders, the Base64 run finder and the line repair with a small
// frequency table written by the test in the table file's layout.
#include "session/core/Charset.h"
#include "session/core/GarbleRepair.h"
#include "session/core/TextHelpers.h"

#include "tests/lib/TempHome.h"

#include <gtest/gtest.h>

namespace {

std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

// Weight 100 for every character of the texts, 0 for the rest.
void WriteTable(const std::string& path, const std::vector<std::string>& gbkTexts) {
    std::string bytes(CharFrequencyFile::kBytes, '\0');
    for (const std::string& text : gbkTexts)
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            const size_t entry = size_t(static_cast<unsigned char>(text[i]) - 0x80) * 256 +
                                 static_cast<unsigned char>(text[i + 1]);
            bytes[4 * entry] = 100;
        }
    TempHome::WriteFile(path, bytes);
}

TEST(GarbleDecoders, QuotedPrintableHzAndBase64) {
    EXPECT_EQ(ClassifyLine("=C4=E3=BA=C3"), 2);
    EXPECT_EQ(DecodeQuotedPrintable("=C4=E3=BA=C3"), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(DecodeQuotedPrintable("a=ZZb=4"), "a=ZZb=4");
    EXPECT_EQ(ClassifyLine("~{DcHC~}"), 3);
    EXPECT_EQ(ClassifyLine("plain words only"), 0);
    EXPECT_EQ(ClassifyLine(G("你好")), 1);

    const std::string token = "5L2g5aW95ZWK5L2g5aW95ZWK5L2g";  // 28 characters
    EXPECT_EQ(FindBase64Run("so " + token + " ok"), 4u);
    EXPECT_EQ(FindBase64Run("one two three four five"), 0u);
    EXPECT_EQ(FindBase64Run(token + " " + token), 0u);  // two runs
    const std::string hello = G("你好，世界！");        // 12 bytes: no padding
    const std::string line = "Subject: " + Base64Encode(hello) + " end";
    EXPECT_EQ(ClassifyLine(line), 8);
    EXPECT_EQ(DecodeBase64Run(line), "Subject: " + hello + " end");
    const std::string padded = G("你好，世界");  // 10 bytes: "==" padding
    EXPECT_EQ(DecodeBase64Run("x " + Base64Encode(padded) + " y"),
              "x " + padded);  // padding ends the text
}

TEST(GarbleRepair, LinesPiecesAndLineEnds) {
    FreeGarbleTable();
    std::string longLine;
    while (longLine.size() < 150) longLine += "ab cd ";
    EXPECT_EQ(RepairGarbledText(longLine + "\r\n=C4=E3=BA=C3\n~{DcHC~}\r\n"),
              longLine + "\r\n\xC4\xE3\xBA\xC3\n\xC4\xE3\xC8\xC3\r\n");
    // Without the table a class-1 line stays as it is.
    const std::string shifted = "\xC4" + G("你好中国人民你好");
    EXPECT_EQ(RepairGarbledText(shifted), shifted);
    std::string buffer = "=C4=E3=BA=C3\r\n";
    EXPECT_EQ(RepairGarbledText(buffer.data(), buffer.size()), 6u);
    EXPECT_EQ(buffer.substr(0, 6), "\xC4\xE3\xBA\xC3\r\n");
}

TEST(GarbleRepair, TableChoosesAndRealigns) {
    TempHome home;
    const std::string path = home.Dir() + "/codech.frc";
    EXPECT_FALSE(LoadGarbleTable(path));
    WriteTable(path, {G("你好中国人民世界")});
    ASSERT_TRUE(LoadGarbleTable(path));

    const std::string good = G("你好中国人民你好");
    EXPECT_GT(ScoreGbText(good), ScoreGbText("\xC4" + good));
    // Five box-drawing characters score 10 each.
    EXPECT_DOUBLE_EQ(ScoreGbText("\xA9\xA4\xA9\xA5\xA9\xA6\xA9\xA7\xA9\xA8"), 100000.0);

    struct Case {
        std::string garbled, repaired;
    };
    const std::vector<Case> cases = {
        {"\xC4" + good, " " + good},                          // a stray lead byte shifts the pairs
        {Utf8ToBig5("中國人民世界"), G("中国人民世界")},      // sent as BIG5
        {good, good},                                         // sound text stays
        {"ab" + G("你好") + "\xC4", "ab" + G("你好") + " "},  // a lead byte without its trail
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepairGarbledText(c.garbled), c.repaired) << GbkToUtf8(c.garbled);
    FreeGarbleTable();
}

}  // namespace

namespace {

// The table the build generates from the word-frequency dictionary, beside the program.
TEST(GarbleRepair, GeneratedTableRepairsRealText) {
    if (!LoadGarbleTable(VEXAL_BUILD_DIR "/shell/program/codech.frc"))
        GTEST_SKIP() << "no generated codech.frc";
    const std::string text = G("今天我们在这里讨论一下关于中文编码的问题");
    struct Case {
        std::string garbled, repaired;
    };
    const std::vector<Case> cases = {
        {"\xFE" + text, " " + text},  // a stray lead byte
        {Utf8ToBig5("今天我們在這裡討論一下關於中文編碼的問題"), text},
        {"=BD=F1=CC=EC", G("今天")},                   // quoted-printable
        {"~{=qLl~}", G("今天")},                       // HZ
        {"Re: " + Base64Encode(text), "Re: " + text},  // Base64
        {G("┌──┐你好"), G("┌──┐你好")},                // box drawing stays
        {text + "\r\n", text + "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RepairGarbledText(c.garbled), c.repaired) << GbkToUtf8(c.garbled);
    FreeGarbleTable();
}

}  // namespace
