// Case-insensitive search and comparison of GBK text, trimming, and the GBK pair and line
// counts of a text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// 1-based position of needle in haystack, ASCII case ignored, GBK pairs compared whole and
// matches only at character starts; 0 when none, or when the needle is empty or longer.
std::size_t FindNoCase(std::string_view needle, std::string_view haystack);
// 0 when text begins with prefix (ASCII case ignored), else the comparison's sign.
int StartsWithNoCase(std::string_view text, std::string_view prefix);
// Removes trailing spaces, tabs, CR and LF; returns the new length.
std::size_t TrimRightInPlace(std::string& text);
std::size_t TrimRightInPlace(char* buffer);
// 0: single-byte or outside the text; 1: lead byte of a GBK pair; 2: trail byte.
int DbcsPartAt(std::size_t position, std::string_view text);
// Lines of text: one per line break (CR, LF, CR LF) plus one for the end; a break at the very
// first byte counts only with countEmpty; stops at maxLines; 0 for -1 or an empty text.
int CountLines(std::string_view text, int maxLines, bool countEmpty);
