/*
 * Searches, compares, trims and counts lines in GBK text, where the second byte of a double-byte
 * character can equal an ASCII letter. FindNoCase first asks BytesOccurNoCase whether the bytes
 * occur at all, and walks the haystack character by character only after a yes. The functions
 * share no state and can be called in any order; the trimming ones change the text they are given.
 */
#include "session/core/TextSearch.h"

#include <algorithm>
#include <cstring>

#include "session/core/AsciiText.h"

using namespace text_detail;

namespace {

// Whether the needle's bytes occur anywhere in the haystack, letters folded, wherever
// characters start: every match FindNoCase accepts is one, and most texts (every received chunk
// is searched for each log-in prompt) have none, which the library's byte search finds fast.
bool BytesOccurNoCase(std::string_view needle, std::string_view haystack) {
    // The caller must have ruled out an empty needle and one longer than the haystack: needle[0]
    // is read and the sizes are subtracted unsigned.
    const char lower = AsciiLower(needle[0]), upper = AsciiUpper(lower);
    const std::size_t last = haystack.size() - needle.size();
    std::size_t nextLower = haystack.find(lower),
                nextUpper = upper == lower ? nextLower : haystack.find(upper);
    while (true) {
        // npos is the largest size_t, so the minimum picks whichever case still occurs and is npos
        // only when both searches have run out.
        const std::size_t at = std::min(nextLower, nextUpper);
        if (at == std::string_view::npos || at > last) return false;
        std::size_t k = 1;
        while (k < needle.size() && AsciiLower(haystack[at + k]) == AsciiLower(needle[k])) ++k;
        if (k == needle.size()) return true;
        if (at == nextLower) nextLower = haystack.find(lower, at + 1);
        if (at == nextUpper) nextUpper = upper == lower ? nextLower : haystack.find(upper, at + 1);
    }
}

}  // namespace

std::size_t FindNoCase(std::string_view needle, std::string_view haystack) {
    if (needle.empty() || needle.size() > haystack.size() || !BytesOccurNoCase(needle, haystack))
        return 0;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); i += CharLength(haystack, i)) {
        std::size_t h = i, n = 0;
        while (n < needle.size()) {
            std::size_t len = CharLength(needle, n);
            // A pair must match byte for byte: trail bytes 0x41 and 0x61 behind the same lead byte
            // make two different characters, though they fold to the same letter.
            if (len == 2) {
                if (haystack[h] != needle[n] || h + 1 >= haystack.size() ||
                    haystack[h + 1] != needle[n + 1])
                    break;
            } else if (AsciiLower(haystack[h]) != AsciiLower(needle[n])) {
                break;
            }
            h += len;
            n += len;
        }
        if (n >= needle.size()) return i + 1;
    }
    return 0;
}

int StartsWithNoCase(std::string_view text, std::string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // A text that ends early counts as 0 here, so "ab" against the prefix "abc" gives -1.
        int a = i < text.size() ? static_cast<unsigned char>(AsciiLower(text[i])) : 0;
        int b = static_cast<unsigned char>(AsciiLower(prefix[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

std::size_t TrimRightInPlace(std::string& text) {
    while (!text.empty() && IsWhite(text.back())) text.pop_back();
    return text.size();
}

std::size_t TrimRightInPlace(char* buffer) {
    std::size_t n = std::strlen(buffer);
    while (n > 0 && IsWhite(buffer[n - 1])) buffer[--n] = 0;
    return n;
}

int DbcsPartAt(std::size_t position, std::string_view text) {
    return DbcsPartOf([text](std::size_t k) { return text[k]; }, text.size(), position);
}

int CountLines(std::string_view text, int maxLines, bool countEmpty) {
    if (maxLines < 0 || text.empty()) return 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() && count < maxLines; ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        // A CR LF at the very start is one break, since the step below jumps over its LF: "\r\na"
        // gives 1 line without countEmpty and 2 with it, if maxLines allows.
        if (i != 0 || countEmpty) ++count;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return std::min(count + 1, maxLines);
}
