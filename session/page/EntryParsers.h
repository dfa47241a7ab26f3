// Readers that turn one screen row into data: an article-list row, a digest-area row. Two
// layouts each: the one FireBird, KBS, YTHT and LILY share, and the Maple one (callers pick the
// Maple reader on Maple sites). A parser that fails leaves the entry half filled; use an entry
// only after success.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

struct ArticleListEntry {
    static constexpr int kAuthorSize = 15;  // at most 14 bytes kept
    static constexpr int kTitleSize = 50;   // at most 48 bytes kept

    std::int32_t number = 0;
    char mark = 0;  // a space when the row has none
    char author[kAuthorSize] = {};
    std::uint8_t month = 0;  // 1..12
    std::uint8_t day = 0;    // 1..31 as read
    char title[kTitleSize] = {};

    // A time of day in place of the date means today, read from the local clock; tests give
    // their own "now".
    bool Parse(std::string_view row);
    bool Parse(std::string_view row, std::time_t now);
    bool ParseMaple(std::string_view row);
};

struct DigestEntry {
    static constexpr int kTitleSize = 60;

    std::int32_t number = 0;
    std::uint8_t isFile = 0;          // 1 a file, 0 a directory
    std::int32_t numberHadParen = 0;  // the Maple number ended in ")"
    char title[kTitleSize] = {};      // at most 59 bytes (common layout) or 58 (Maple)

    bool Parse(std::string_view row);
    bool ParseMaple(std::string_view row);
};

// Copies at most max bytes of text into out and terminates it, never ending on half a GBK pair.
void CopyGbkCut(char* out, std::string_view text, std::size_t max);
// GBK-aware search from the start of text: 1-based position of needle, matching only at
// character starts; 0 when not found (or needle empty). ignoreCase folds ASCII letters.
std::size_t FindGbk(std::string_view needle, std::string_view text, bool ignoreCase);
// Single-byte characters equal to ch (the bytes of GBK pairs are not counted).
int CountGbkChar(std::string_view text, char ch);

// Whether a row (the first 50 characters of the cursor row) is the first entry of a digest
// list: what the emulator's cursor-row test asks its host.
bool IsFirstDigestEntry(std::string_view row, bool maple);
