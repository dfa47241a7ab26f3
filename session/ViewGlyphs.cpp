/*
 * Turns the bytes of screen cells into code points through one flat table per code page.
 * PairToChar checks the byte ranges and then indexes the table, which Table has BuildTable fill on
 * first use, under call_once so that threads cannot build it twice. If iconv cannot open the
 * encoding, the table stays all zero and its pairs read as having no character.
 */
#include "session/ViewGlyphs.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kLeadFirst = 0x81, kLeadCount = 0xFE - 0x81 + 1;
constexpr int kTrailFirst = 0x40, kTrailCount = 0xFE - 0x40 + 1;

std::vector<char32_t> BuildTable(const char* encoding) {
    std::vector<char32_t> table(kLeadCount * kTrailCount, 0);
    iconv_t cd = iconv_open("UTF-32LE", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (int l = 0; l < kLeadCount; ++l) {
        for (int t = 0; t < kTrailCount; ++t) {
            char in[2] = {static_cast<char>(kLeadFirst + l), static_cast<char>(kTrailFirst + t)};
            unsigned char out[8] = {};
            char* ip = in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = 2, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Accepts a pair only if both bytes were consumed and exactly one 4-byte code point
            // came out; two characters would fill all 8 bytes.
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 &&
                ol == sizeof out - 4) {
                table[l * kTrailCount + t] =
                    out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
            }
        }
    }
    iconv_close(cd);
    return table;
}

const std::vector<char32_t>& Table(CellCodePage page) {
    static std::once_flag gbkOnce, big5Once;
    static std::vector<char32_t> gbk, big5;
    if (page == CellCodePage::Big5) {
        std::call_once(big5Once, [] { big5 = BuildTable("BIG5"); });
        return big5;
    }
    std::call_once(gbkOnce, [] { gbk = BuildTable("GBK"); });
    return gbk;
}

}  // namespace

char32_t PairToChar(std::uint8_t lead, std::uint8_t trail, CellCodePage page) {
    if (lead < kLeadFirst || lead > 0xFE || trail < kTrailFirst || trail > 0xFE) return 0;
    // For example B0 A1 lies at 47 * 191 + 97 = 9074.
    return Table(page)[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
}

char32_t SingleByteChar(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F ? byte : U' ';
}
