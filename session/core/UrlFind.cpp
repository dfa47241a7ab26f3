/*
 * Recognises a link around one cell of a screen row, and rewrites the IPv4 addresses of a row as
 * location text. FindUrlInRow grows a run of link characters around the cell by UrlCharClass, lets
 * EndBeforeDoubleByte settle the end where double-byte text follows directly, then rejects
 * candidates by length, dots and address parts. LinkTextForHotArea takes the hit it fills.
 * AnnotateIpRow works separately: it scans for dots, asks the caller's lookup and has PutLocation
 * fit the answer into the row. No state is kept between calls.
 */
#include "session/core/UrlFind.h"

#include "session/core/TextHelpers.h"

#include <algorithm>
#include <cctype>

namespace {

// Longest run in bytes that FindUrlInRow accepts, measured before EndBeforeDoubleByte moves the
// end, which can still lengthen the link.
constexpr int kMaxRun = 78;

std::string Upper(std::string_view text) {
    std::string out(text);
    // The cast keeps bytes of 128 and up from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> heads) {
    for (std::string_view h : heads)
        if (text.substr(0, h.size()) == h) return true;
    return false;
}

// Where a link glued to double-byte text ends: at its last "/" or after the top-level
// domain of its last "."; -1 when no end is found after start.
int EndBeforeDoubleByte(std::string_view row, int start, int runEnd, int width) {
    // Double-byte text is scanned too, so a "/" or "." beyond it can still become the end, even
    // past runEnd.
    int extended = runEnd;
    while (extended + 1 < width && UrlCharClass(std::uint8_t(row[std::size_t(extended + 1)])) != 0)
        ++extended;
    int end = extended;
    for (;;) {
        while (end > start && row[std::size_t(end)] != '.' && row[std::size_t(end)] != '/') --end;
        if (end <= start) return -1;
        if (row[std::size_t(end)] == '/') return end;
        int letters = 0;
        while (end + 1 + letters < width && IsAlnum(row[std::size_t(end + 1 + letters)])) ++letters;
        const std::string_view after = row.substr(std::size_t(end + 1), std::size_t(letters));
        if (letters > 6) return runEnd;
        switch (letters) {
        // A dot with no letter or digit behind it, such as a full stop before double-byte text, is
        // passed over and the search goes on to its left.
        case 0: --end; continue;
        case 1: return after == "z" ? end + 1 : end;
        case 2: return (after == "gz" || after == "py" || after == "js") ? end + 2 : end;
        case 3:
        case 6: return end + 3;
        default:
            // Four or five characters are kept whole only when they begin with a listed extension:
            // "html" ends four past the dot, while "comab" ends three past it, at "com".
            return StartsWithAny(after, {"html", "jpeg", "java", "mpeg", "class"}) ? end + letters
                                                                                   : end + 3;
        }
    }
}

}  // namespace

int UrlCharClass(unsigned char c) {
    if (c >= 128) return 10;
    if (c == '%' || c == '&' || c == '+' || c == '=' || c == '?' || c == '~') return 9;
    if (c == '.' || c == '/' || c == ':' || c == '@') return 5;
    if (c == '-' || c == '_') return 4;
    if (c >= '0' && c <= '9') return 3;
    if (c >= 'a' && c <= 'z') return 2;
    if (c >= 'A' && c <= 'Z') return 1;
    return 0;
}

bool FindUrlInRow(std::string_view row, int width, int column, UrlHit& out) {
    // Clamping to the row's size keeps the cell reads below inside the text.
    width = std::min<int>(width, int(row.size()));
    if (column < 0 || column >= width) return false;
    auto cls = [&](int i) { return UrlCharClass(std::uint8_t(row[std::size_t(i)])); };
    // On a cell of class 0, start stays at column + 1 and end becomes column - 1, so the run
    // length is -1 and the length test refuses it.
    int start = column + 1;
    if (cls(column) != 0) {
        start = column;
        while (start > 0 && cls(start - 1) != 0) --start;
    }
    int stop = column;
    while (stop < width && cls(stop) >= 1 && cls(stop) <= 9) ++stop;
    int end = stop >= width ? width - 1 : stop - 1;
    const int runLength = end - start + 1;
    if (runLength > kMaxRun || runLength <= 5) return false;
    if (stop < width && cls(stop) == 10) {
        end = EndBeforeDoubleByte(row, start, end, width);
        if (end < 0) return false;
    }
    // The end may have moved left of the cell, which then lies outside the link.
    if (end < column) return false;
    // Going left, the run also took in double-byte text. It is stripped here with leading
    // punctuation, so a link glued behind such text starts at the first byte classed as a letter
    // or digit.
    while (start <= end &&
           (cls(start) == 4 || cls(start) == 5 || cls(start) == 9 || cls(start) == 10))
        ++start;
    if (start > end || cls(start) == 0 || end + 1 - start <= 6) return false;
    for (int i = start; i <= end; ++i) {
        if (cls(i) != 10) continue;
        if (i == end) {
            --end;
            break;
        }
        const std::size_t slash = row.substr(std::size_t(start), std::size_t(i - start)).find('/');
        if (slash == std::string_view::npos || slash < 6) return false;
    }
    if (column < start || column > end) return false;
    std::string text(row.substr(std::size_t(start), std::size_t(end - start + 1)));
    const auto dots = std::count(text.begin(), text.end(), '.');
    if (dots == 0) return false;
    // One dot could as well belong to a file name, so a listed domain must appear: "site.com"
    // passes, "notes.txt" does not. Two or more dots skip this test.
    if (dots == 1) {
        // The test is made on an upper-case copy: the link keeps the case it has on screen.
        const std::string upper = Upper(text);
        bool known = false;
        for (const char* tld : {".COM", ".CN", ".TW", ".HK", ".RU", ".UK"})
            known = known || upper.find(tld) != std::string::npos;
        if (!known) return false;
    }
    // Characters of class 9 need a slash somewhere in the link: "a.b.com?x" is refused,
    // "a.b.com/?x" goes on.
    if (text.find('/') == std::string::npos && std::any_of(text.begin(), text.end(), [](char c) {
            return UrlCharClass(std::uint8_t(c)) == 9;
        }))
        return false;
    // From here on out is overwritten, even if the address check below returns false, so read it
    // only after a true result.
    out = UrlHit{};
    out.left = start;
    out.right = end + 1;
    // For "10.1.2.*" the run stops at the star, and dropping the final dot leaves "10.1.2" to be
    // counted; right still covers that dot. The star then stands for a fourth part, which becomes
    // 0.
    if (!text.empty() && text.back() == '.') text.pop_back();
    std::string host;
    const int parts = CountIpv4Parts(text, &host);
    const bool starAfter = end + 1 < width && row[std::size_t(end + 1)] == '*';
    if (parts == 4) {
        out.isIp = true;
        out.ipText = host.substr(0, 15);
    } else if (parts == 3 && starAfter) {
        out.isIp = true;
        out.ipText = (host + ".0").substr(0, 15);
    } else if (parts != -1) {
        return false;
    }
    out.text = text.substr(0, 79);
    return true;
}

std::string LinkTextForHotArea(const UrlHit& hit) {
    if (!hit.isIp && hit.text.find('@') != std::string::npos &&
        hit.text.find(':') == std::string::npos)
        return ("mailto:" + hit.text).substr(0, 107);
    return hit.text;
}

bool LinkNamesPicture(std::string_view text) {
    const std::string lower = [&] {
        std::string s(text);
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    // The marks are looked for anywhere, so ".jpg" is found in front of a query too, and ".jpe"
    // covers ".jpeg".
    for (const char* ext : {".bmp", ".gif", ".jpg", ".jpe", ".png", "jfif", "pictures"})
        if (lower.find(ext) != std::string::npos) return true;
    return lower.find("bbscon") != std::string::npos && lower.find("ap=") != std::string::npos;
}

namespace {

bool IpByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Writes the location over an address at [at, at+length) of the row, using the blanks after
// it, then room at the row's end, then cutting the location (a lone lead byte becomes "+").
// Returns how many bytes of the row the location now takes.
std::size_t PutLocation(std::string& row, int width, std::size_t at, std::size_t length,
                        std::string where) {
    if (where.size() <= length) {
        // A location shorter than two bytes is not written: the address stays and its own length
        // is returned.
        if (where.size() < 2) return length;
        row.replace(at, length, where + std::string(length - where.size(), ' '));
        return length;
    }
    std::size_t room = length;
    while (at + room < row.size() && room < where.size() && row[at + room] == ' ') ++room;
    if (room < where.size()) {
        std::size_t textEnd = row.find_last_not_of(' ');
        textEnd = textEnd == std::string::npos ? 0 : textEnd + 1;
        const std::size_t free = std::size_t(width) > textEnd ? std::size_t(width) - textEnd : 0;
        // An address of 8 bytes with one blank behind it gives room 9. A location of 12 bytes
        // lacks 3; with 2 free columns at the row's end, the text behind moves right by 2 and the
        // location is cut to 11.
        const std::size_t shift = std::min(where.size() - room, free);
        row.insert(at + room, shift, ' ');
        row.resize(std::max<std::size_t>(std::size_t(width), textEnd));
        room += shift;
    }
    if (room < where.size()) {
        where.resize(room);
        if (DbcsPartAt(room - 1, where) == 1) where[room - 1] = '+';
    }
    row.replace(at, where.size(), where);
    return where.size();
}

}  // namespace

std::string AnnotateIpRow(const std::string& original, int width, bool fromOnly,
                          const std::function<std::string(const std::string& ip)>& lookup) {
    static constexpr std::string_view kMark = "\xA1\xF9";  // "※"
    if (!lookup) return original;
    if (fromOnly && (original.compare(0, kMark.size(), kMark) != 0 ||
                     original.find("[FROM: ") == std::string::npos))
        return original;
    std::string row = original;
    for (std::size_t dot = row.find('.'); dot != std::string::npos; dot = row.find('.', dot + 1)) {
        std::size_t begin = dot;
        while (begin > 0 && dot - begin < 3 && IpByte(row[begin - 1])) --begin;
        std::size_t end = dot + 1;
        while (end < row.size() && end - dot <= 11 && (IpByte(row[end]) || row[end] == '*')) ++end;
        const std::string candidate = row.substr(begin, end - begin);
        const bool shaped = candidate.size() >= 7 && candidate.size() <= 15 &&
                            candidate[0] != '.' &&
                            std::count(candidate.begin(), candidate.end(), '.') == 3 &&
                            (begin == 0 || row[begin - 1] != '/');
        if (!shaped) continue;
        std::string ip = candidate;
        std::replace(ip.begin(), ip.end(), '*', '0');
        std::string where = lookup(ip);
        if (where.size() > 50) where.resize(50);
        std::string upper = where;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (where.empty() || upper == "IANA") {
            // Resuming behind the address keeps its remaining dots from being tried as addresses
            // of their own.
            dot = end - 1;
            continue;
        }
        // The next search starts right behind the written location, so dots inside that text are
        // not examined.
        dot = begin + PutLocation(row, width, begin, candidate.size(), where) - 1;
    }
    return row;
}
