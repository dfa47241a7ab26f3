/*
 * Turns outside text into source code for Python and VBScript. BuildScriptCall checks the function
 * name, then joins the arguments, sending each text through PyStringLiteral. That function walks
 * the GBK bytes and asks GbkPairDecoder for the code point of each double-byte character.
 * ToVbsLiteral stands apart and needs no decoding.
 */
#include "script/ScriptLiteral.h"

#include <iconv.h>

#include <cstdint>
#include <cstdio>

namespace {

// Decodes one GBK double-byte character; 0 when the pair is no character.
class GbkPairDecoder {
public:
    // If opening fails, Decode answers 0 for every pair and PyStringLiteral falls back to byte
    // escapes.
    GbkPairDecoder() : m_cd(iconv_open("UTF-32LE", "GBK")) {}
    ~GbkPairDecoder() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    GbkPairDecoder(const GbkPairDecoder&) = delete;
    GbkPairDecoder& operator=(const GbkPairDecoder&) = delete;

    std::uint32_t Decode(unsigned char lead, unsigned char trail) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return 0;
        char in[2] = {char(lead), char(trail)};
        unsigned char out[8] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 2, outLeft = sizeof out;
        // Resets the conversion state, so a pair that failed earlier cannot affect this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly one character must come out: UTF-32 takes 4 of the 8 bytes, leaving 4. C8 CE,
        // for example, gives 0x4EFB.
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0 ||
            outLeft != 4)
            return 0;
        return std::uint32_t(out[0]) | std::uint32_t(out[1]) << 8 | std::uint32_t(out[2]) << 16 |
               std::uint32_t(out[3]) << 24;
    }

private:
    iconv_t m_cd;
};

void AppendEscape(std::string& out, const char* format, std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, unsigned(value));
    out += buffer;
}

// ASCII names only, so dots, brackets and spaces cannot bring extra code into the call.
bool IsIdentifier(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

}  // namespace

std::string PyStringLiteral(const std::string& gbk) {
    GbkPairDecoder decoder;
    std::string out = "'";
    for (size_t i = 0; i < gbk.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(gbk[i]);
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\'': out += "\\'"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else if (c < 0x80) {
            AppendEscape(out, "\\x%02x", c);
        } else {
            std::uint32_t code = 0;
            if (i + 1 < gbk.size())
                code = decoder.Decode(c, static_cast<unsigned char>(gbk[i + 1]));
            if (code != 0 && code < 0x10000 && !(code >= 0xD800 && code < 0xE000)) {
                AppendEscape(out, "\\u%04x", code);
                // Skips the trail byte, which may have the value of a backslash and must not be
                // escaped as one.
                ++i;
            } else {
                // Not a character: the byte travels as its surrogate escape.
                AppendEscape(out, "\\udc%02x", c);
            }
        }
    }
    out += '\'';
    return out;
}

std::string BuildScriptCall(const std::string& function, const std::vector<ScriptArg>& args) {
    // An empty result means the name was refused; a valid call is never empty, as it has at least
    // its brackets.
    if (!IsIdentifier(function)) return {};
    std::string code = function + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) code += ", ";
        const ScriptArg& a = args[i];
        switch (a.kind) {
        case ScriptArg::Text: code += PyStringLiteral(a.text); break;
        case ScriptArg::Int: code += std::to_string(a.number); break;
        case ScriptArg::Bool: code += a.number ? "True" : "False"; break;
        }
    }
    // GotoBoard with the text "x" and the integer 3 becomes GotoBoard('x', 3) and a line end.
    code += ")\n";
    return code;
}

std::string ToVbsLiteral(std::string_view gbk) {
    std::string out = "\"";
    for (char c : gbk) {
        if (c == '\r' || c == '\n') continue;
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}
