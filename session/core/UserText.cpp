/*
 * Converts user texts in single passes over their bytes: escaped text to raw bytes, control bytes
 * to printable marks, and line ends to the Enter key. Each conversion stands alone and returns a
 * new string, leaving its input as it was. EscapeControlText serves display and is no inverse of
 * UnescapeUserText, which turns neither "\x1b" nor "_" back.
 */
#include "session/core/UserText.h"

#include <cstddef>

#include "session/core/AsciiText.h"

using namespace text_detail;

std::string UnescapeUserText(std::string_view text) {
    text = UpToNul(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // A backslash that ends the text has nothing to escape and is dropped, as is a final
            // caret below.
            if (i + 1 >= text.size()) break;
            char d = text[++i];
            switch (d) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'e': out.push_back(kEsc); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case '\\':
            case '"':
            case '\'':
            case '?':
            case '%':
            case '^': out.push_back(d); break;
            default:
                // An unknown escape keeps its backslash: "\q" stays two bytes.
                out.push_back('\\');
                out.push_back(d);
                break;
            }
        } else if (c == '^') {
            if (i + 1 >= text.size()) break;
            char d = text[++i];
            // '[' is 91 and 91 - 64 = 27, so "^[" gives ESC; "^A" and "^a" both give 1. Outside
            // the two ranges the caret stays, as in "^1".
            if (d >= '@' && d <= '_')
                out.push_back(char(d - 64));
            else if (d >= 'a' && d <= 'z')
                out.push_back(char(d - 96));
            else {
                out.push_back('^');
                out.push_back(d);
            }
        } else if (c != '"') {
            out.push_back(c);
        }
    }
    return out;
}

std::string UnescapeUserString(const std::string& text) { return UnescapeUserText(text); }

std::string EscapeControlText(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case kEsc: out += "\\x1b"; break;
        case ' ': out += '_'; break;
        case 0x0C: out += "^L"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string WithEnterKey(std::string_view text, char enter) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The pair is tested first; otherwise its CR would be copied and its LF turned into enter,
        // two line ends instead of one.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += enter;
            ++i;
        } else {
            out += text[i] == '\n' ? enter : text[i];
        }
    }
    return out;
}
