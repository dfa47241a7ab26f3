/*
 * Turns raw terminal output into plain text in two passes. The first drops each escape sequence,
 * writing spaces for a cursor-forward so that later text keeps its column. The second splits at
 * CR, trims the line ends and puts CR LF between the lines. Trimming has to come second, because
 * spaces written by the first pass can end up at a line's end.
 */
#include "session/core/StripAnsi.h"

#include <algorithm>
#include <cstddef>

#include "session/core/AsciiText.h"

using namespace text_detail;

namespace {

// A hostile host could ask for a cursor-forward of billions of columns; no terminal row is
// wider than 256 cells, so no more spaces than that are ever written for one sequence.
constexpr std::size_t kMaxForwardSpaces = 256;

std::string RemoveSequences(std::string_view text) {
    static constexpr std::string_view kFinals = "ABCDGHIJKLMPRUfghjklmnprsuy@";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kEsc) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && kFinals.find(text[j]) == std::string_view::npos) ++j;
        // An unfinished sequence at the end takes the rest of the text with it.
        if (j >= text.size()) break;
        if (text[j] == 'C' && i + 1 < j && text[i + 1] == '[') {
            std::size_t n = 0;
            for (std::size_t k = i + 2; k < j && IsDigit(text[k]); ++k)
                n = std::min<std::size_t>(n * 10 + std::size_t(text[k] - '0'), kMaxForwardSpaces);
            out.append(n, ' ');
        }
        i = j + 1;
    }
    return out;
}

}  // namespace

std::string StripAnsi(std::string_view text) {
    std::string plain = RemoveSequences(text);
    std::string out;
    out.reserve(plain.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t cr = plain.find('\r', start);
        std::string_view line = std::string_view(plain).substr(
            start, cr == std::string::npos ? std::string::npos : cr - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        out.append(line);
        if (cr == std::string::npos) break;
        out += "\r\n";
        start = cr + 1;
        // CR LF is one break, so its LF must not open the next line.
        if (start < plain.size() && plain[start] == '\n') ++start;
    }
    return out;
}

void StripAnsiInPlace(std::string& text) { text = StripAnsi(text); }
