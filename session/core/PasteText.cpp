/*
 * Finds the title and body start of an article to be pasted, turns its ESC bytes into typed keys
 * or removes the colour sequences, and wraps its lines again at another width. Everything works on
 * raw GBK bytes, so lengths and columns are byte counts and a double-byte character counts as two.
 * For a re-flow, SourceWrapWidth estimates from the line lengths where the text was wrapped, and
 * ReflowLines uses such a width to tell soft breaks from real ones. The functions keep no state
 * between calls.
 */
#include "session/core/PasteText.h"

#include "session/core/TextHelpers.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kFaxinren = "\xB7\xA2\xD0\xC5\xC8\xCB: ";  // "发信人: "
constexpr std::string_view kXinqu = "\xD0\xC5\xC7\xF8:";              // "信区:"
constexpr std::string_view kBiaotiHeader = "\xB1\xEA  \xCC\xE2: ";    // "标  题: "
constexpr std::string_view kZuozhe = "\xD7\xF7\xD5\xDF  ";            // "作者  "
constexpr std::string_view kKanban = "\xBF\xB4\xB0\xE5";              // "看板"
constexpr std::string_view kBiaotiMaple = "\xB1\xEA\xCC\xE2  ";       // "标题  "

bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Gives text.size() when no break follows, so a last line without a line end still yields a valid
// range.
std::size_t LineEnd(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && !IsBreak(text[i])) ++i;
    return i;
}

// Start of the next line that holds more than blanks, npos when none.
std::size_t NextNonBlankLine(std::string_view text, std::size_t from) {
    std::size_t i = LineEnd(text, from);
    while (i < text.size()) {
        while (i < text.size() && IsBreak(text[i])) ++i;
        const std::size_t end = LineEnd(text, i);
        for (std::size_t j = i; j < end; ++j)
            if (!IsBlank(text[j])) return i;
        i = end;
    }
    return std::string_view::npos;
}

}  // namespace

// The cut steps by whole characters, so it can end one byte short: three pairs with max 5 give 4
// bytes.
std::string CutGbkAtPair(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::size_t n = 0;
    while (n < max) {
        const std::size_t step = std::uint8_t(text[n]) >= 0x80 ? 2 : 1;
        if (n + step > max) break;
        n += step;
    }
    return std::string(text.substr(0, n));
}

// The kind is set only once a title has been found; every earlier return leaves it 0. For kinds 2
// and 3 bodyStart stays at the header's first line, so the header remains part of the body.
PasteTitle ExtractPasteTitle(std::string_view text, std::size_t maxLength) {
    PasteTitle out;
    std::size_t start = 0;
    while (start < text.size() && (IsBreak(text[start]) || IsBlank(text[start]))) ++start;
    if (start == text.size()) return out;
    out.bodyStart = start;
    const std::string_view rest = text.substr(start);
    const std::string_view firstLine = rest.substr(0, LineEnd(rest, 0));
    std::size_t titleAt = 0;
    std::string_view cut;
    int kind = 1;
    if (rest.substr(0, kFaxinren.size()) == kFaxinren && FindNoCase(kXinqu, firstLine) != 0) {
        kind = 2;
        cut = kBiaotiHeader;
    } else if (rest.substr(0, kZuozhe.size()) == kZuozhe && FindNoCase(kKanban, firstLine) != 0) {
        kind = 3;
        cut = kBiaotiMaple;
    }
    if (kind != 1) {
        titleAt = NextNonBlankLine(rest, 0);
        if (titleAt == std::string_view::npos) return out;
        // Without the expected label the whole second line serves as the title.
        if (rest.substr(titleAt, cut.size()) == cut) titleAt += cut.size();
    }
    while (titleAt < rest.size() && IsBlank(rest[titleAt])) ++titleAt;
    const std::size_t titleEnd = LineEnd(rest, titleAt);
    std::string title = CutGbkAtPair(rest.substr(titleAt, titleEnd - titleAt), maxLength);
    TrimRightInPlace(title);
    if (title.empty()) return out;
    out.kind = kind;
    out.title = std::move(title);
    if (kind == 1) {
        // The body of a plain text starts after its title line and one LF after it.
        std::size_t body = titleEnd;
        if (body < rest.size() && rest[body] == '\r') ++body;
        if (body < rest.size() && rest[body] == '\n') ++body;
        out.bodyStart = start + body;
    }
    return out;
}

std::string TypedEscapes(std::string_view text, bool maple) {
    // A Maple editor inserts one ESC per Ctrl-U (a second would be a second ESC) and reads a
    // bare ESC as the start of a key; the other kinds' editors take ESC ESC as one ESC.
    const std::string_view typed = maple ? "\x15" : "\x1b\x1b";
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            out += text[i];
            continue;
        }
        // ESCs are taken in pairs, so three in a row give two typed keys.
        if (i + 1 < text.size() && text[i + 1] == '\x1b') ++i;
        out += typed;
    }
    return out;
}

std::string DropEscapes(std::string_view text) {
    // "[", digits and ";" are absent from this set, so the scan runs over them: ESC "[1;31mHi"
    // leaves "Hi". With no final byte ahead, the rest of the text is dropped.
    static constexpr std::string_view kFinal = "ABCDGHIJKLMPRUfghjklmnprsuy@";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x1b') {
            out += text[i];
            continue;
        }
        while (i + 1 < text.size() && kFinal.find(text[i + 1]) == std::string_view::npos) ++i;
        ++i;  // the final byte (or past the end)
    }
    return out;
}

int ClampWarpSetting(int warpNumber) { return std::clamp(warpNumber, 10, 255); }

int ReflowWidth(int warpNumber, int termWidth) {
    // The floor of 10 also covers a terminal width of 0: setting 255 on 80 columns gives 80,
    // setting 5 gives 10.
    return std::min(ClampWarpSetting(warpNumber), std::max(termWidth, 10));
}

int LongestBrokenLine(std::string_view text) {
    int longest = 0, length = 0;
    for (char c : text) {
        if (IsBreak(c)) {
            longest = std::max(longest, length);
            length = 0;
        } else {
            ++length;
        }
    }
    return longest;
}

int SourceWrapWidth(std::string_view text) {
    std::array<int, 256> count{};
    int runs = 0, length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsBreak(text[i])) {
            ++length;
            continue;
        }
        while (i + 1 < text.size() && IsBreak(text[i + 1])) ++i;
        // A run of breaks ends one line, so blank lines add nothing; lengths above 255 share the
        // last slot.
        ++count[std::size_t(std::min(length, 255))];
        ++runs;
        length = 0;
    }
    if (runs <= 20) return 250;
    // Looks for three neighbouring widths that hold more than half of the lines: of 30 lines, 16
    // with 78 to 80 bytes give 78. The last index read is 251, inside the array.
    for (int s = 78; s < 250; ++s)
        if (2 * (count[std::size_t(s)] + count[std::size_t(s + 1)] + count[std::size_t(s + 2)]) >
            runs)
            return s;
    return 250;
}

std::string ReflowLines(std::string_view text, int sourceWidth, const ReflowOptions& options) {
    std::string out;
    out.reserve(text.size() * 2 + 8);
    // column counts the output line and lineLength the source line. breaksSinceHard adds up CR and
    // LF bytes across soft breaks too, until a hard break clears it.
    int column = 0, lineLength = 0, breaksSinceHard = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (IsBreak(text[i])) {
            while (i < text.size() && IsBreak(text[i])) {
                ++breaksSinceHard;
                ++i;
            }
            const bool softWrapped = lineLength >= sourceWidth && lineLength <= sourceWidth + 2;
            if (!softWrapped) {
                out += options.enter;
                // CR LF counts as two, so more than 4 means at least three such line ends since
                // the last hard break.
                if (options.autoPara && breaksSinceHard > 4) out += options.enter;
                if (options.plusSpace) out += options.enter;
                column = 0;
                breaksSinceHard = 0;
            }
            // After a soft break column is kept, so the joined text goes on filling the same
            // output line.
            lineLength = 0;
            continue;
        }
        // A lead byte just before a break or the end goes out alone, so that it never swallows the
        // line break.
        const std::size_t step =
            std::uint8_t(text[i]) >= 0x80 && i + 1 < text.size() && !IsBreak(text[i + 1]) ? 2 : 1;
        out.append(text.substr(i, step));
        i += step;
        column += int(step);
        lineLength += int(step);
        // Tested after the whole character is added, so a pair starting at column 75 with width 76
        // makes a line of 77 bytes.
        if (column >= options.width) {
            out += options.enter;
            column = 0;
        }
    }
    return out;
}
