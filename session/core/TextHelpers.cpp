/*
 * Works on byte strings, taken as GBK where characters matter: user texts, screen text, searches,
 * addresses, key names, interface strings, scrambling, Base64 and font names. Apart from three
 * static objects nothing is kept between calls. These are the key-name lookup that ParseKeySpec
 * asks, the string table behind LoadLangString, and the face list that FontExists refills and
 * FontFaceList hands out. Only the string table has a lock, so callers must keep uses of the other
 * two from overlapping. Until the lookups are installed, named keys do not parse and interface
 * strings come from the built-in table.
 */
#include "session/core/TextHelpers.h"

#include <fontconfig/fontconfig.h>

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "session/core/Charset.h"
#include "session/core/DbcsPairs.h"

namespace {

constexpr char kEsc = 27;

// Folds A to Z only, whatever the locale. Bytes from 0x80 up come back unchanged, so the first
// byte of a GBK pair is never altered.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends the view where a C string would end, so a fixed-size buffer can be passed whole and loses
// its padding here.
std::string_view UpToNul(std::string_view text)
{
    std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string_view TrimWhite(std::string_view s)
{
    while (!s.empty() && IsWhite(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back()))
        s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads as many bytes from b as a
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Length of the GBK character at i (a character start).
std::size_t CharLength(std::string_view s, std::size_t i)
{
    return DbcsCharLength([s](std::size_t k) { return s[k]; }, s.size(), i);
}

} // namespace

// ---- user texts ----

std::string UnescapeUserText(std::string_view text)
{
    // Input after a NUL is ignored, yet the result can hold NULs of its own, since ^@ gives 64 -
    // 64 = 0. Callers have to go by its size and not treat it as a C string.
    text = UpToNul(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // A backslash at the very end has nothing to escape and is dropped; so is a caret
            // below.
            if (i + 1 >= text.size())
                break;
            char d = text[++i];
            switch (d) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'e': out.push_back(kEsc); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case '\\': case '"': case '\'': case '?': case '%': case '^': out.push_back(d); break;
            // An unknown escape keeps its backslash, so \q stays two characters.
            default: out.push_back('\\'); out.push_back(d); break;
            }
        } else if (c == '^') {
            if (i + 1 >= text.size())
                break;
            char d = text[++i];
            // Caret notation: ^M is 77 - 64 = 13 (CR), ^m is 109 - 96 = 13 too, and ^[ is 91 - 64
            // = 27 (ESC). By the same rule ^^ gives 30, so a literal caret has to be written \^.
            if (d >= '@' && d <= '_')
                out.push_back(char(d - 64));
            else if (d >= 'a' && d <= 'z')
                out.push_back(char(d - 96));
            else {
                out.push_back('^');
                out.push_back(d);
            }
        } else if (c != '"') {
            // A bare double quote never gets here and is left out of the result; one that is
            // wanted is written with a backslash.
            out.push_back(c);
        }
    }
    return out;
}

std::string UnescapeUserString(const std::string& text)
{
    return UnescapeUserText(text);
}

// Makes control bytes visible on a single line. The result cannot be turned back: a space becomes
// an underscore and a real underscore stays one, so the two look alike afterwards.
std::string EscapeControlText(std::string_view text)
{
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

// ---- screen text ----

namespace {

// A hostile host could ask for a cursor-forward of billions of columns; no terminal row is
// wider than 256 cells, so no more spaces than that are ever written for one sequence.
constexpr std::size_t kMaxForwardSpaces = 256;

// Copies what lies outside escape sequences. From an ESC it runs on to the first byte listed in
// kFinals and drops everything up to and including it, so ESC [ 1 m vanishes with its m. A byte
// missing from the list counts as part of the sequence, so taking one out of the list makes the
// text behind such a sequence vanish too.
std::string RemoveSequences(std::string_view text)
{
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
        while (j < text.size() && kFinals.find(text[j]) == std::string_view::npos)
            ++j;
        // The text ended before a final byte came, so everything from this ESC on is dropped.
        if (j >= text.size())
            break;
        if (text[j] == 'C' && i + 1 < j && text[i + 1] == '[') {
            std::size_t n = 0;
            // Clamping at each digit, not once at the end, keeps a long run of digits from
            // overflowing n: 9999 goes 9, 99, 256, 256.
            for (std::size_t k = i + 2; k < j && IsDigit(text[k]); ++k)
                n = std::min<std::size_t>(n * 10 + std::size_t(text[k] - '0'), kMaxForwardSpaces);
            out.append(n, ' ');
        }
        i = j + 1;
    }
    return out;
}

} // namespace

// A line ends at a CR or at the end of the text; an LF on its own stays inside its line, with the
// blanks before it. "ab  \rcd" becomes "ab\r\ncd", and a text that ends in CR ends in CR LF.
std::string StripAnsi(std::string_view text)
{
    std::string plain = RemoveSequences(text);
    std::string out;
    out.reserve(plain.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t cr = plain.find('\r', start);
        // The view points into plain, which therefore must not change while the loop runs.
        std::string_view line = std::string_view(plain).substr(
            start, cr == std::string::npos ? std::string::npos : cr - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        out.append(line);
        if (cr == std::string::npos)
            break;
        out += "\r\n";
        start = cr + 1;
        // Skips the LF of a CR LF pair, which would otherwise be copied a second time at the start
        // of the next line.
        if (start < plain.size() && plain[start] == '\n')
            ++start;
    }
    return out;
}

void StripAnsiInPlace(std::string& text)
{
    text = StripAnsi(text);
}

// ---- search, compare, trim ----

namespace {

// Whether the needle's bytes occur anywhere in the haystack, letters folded, wherever
// characters start: every match FindNoCase accepts is one, and most texts (every received chunk
// is searched for each log-in prompt) have none, which the library's byte search finds fast.
bool BytesOccurNoCase(std::string_view needle, std::string_view haystack)
{
    // Needs a needle that is neither empty nor longer than the haystack: needle[0] must exist and
    // the subtraction below must not wrap. FindNoCase tests both before it calls.
    const char lower = AsciiLower(needle[0]), upper = AsciiUpper(lower);
    const std::size_t last = haystack.size() - needle.size();
    // Two cursors hold the next place of the first byte in lower and in upper case. A cursor moves
    // only when its own place has been tried, so neither searches a stretch twice. For a byte
    // without case the second just follows the first.
    std::size_t nextLower = haystack.find(lower), nextUpper = upper == lower ? nextLower : haystack.find(upper);
    while (true) {
        const std::size_t at = std::min(nextLower, nextUpper);
        // npos is the largest value, so the minimum is npos only when both cursors have run out. A
        // place beyond last has too little room left for the needle, and later places lie further
        // on still.
        if (at == std::string_view::npos || at > last)
            return false;
        std::size_t k = 1;
        while (k < needle.size() && AsciiLower(haystack[at + k]) == AsciiLower(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
        if (at == nextLower)
            nextLower = haystack.find(lower, at + 1);
        if (at == nextUpper)
            nextUpper = upper == lower ? nextLower : haystack.find(upper, at + 1);
    }
}

}  // namespace

// Returns the position counted from 1, so that 0 can mean not found; a match at the very front
// gives 1. An empty needle counts as not found. The byte search only rules haystacks out: its hit
// may start in the middle of a character, so the walk below decides.
std::size_t FindNoCase(std::string_view needle, std::string_view haystack)
{
    if (needle.empty() || needle.size() > haystack.size() || !BytesOccurNoCase(needle, haystack))
        return 0;
    // Steps by whole characters, so that no match starts on the second byte of a pair. That byte
    // can look like a letter: in the GBK pair 0x81 0x41 the 0x41 is no "A", and a search for "a"
    // has to pass it by.
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); i += CharLength(haystack, i)) {
        std::size_t h = i, n = 0;
        while (n < needle.size()) {
            std::size_t len = CharLength(needle, n);
            if (len == 2) {
                // A pair must match byte for byte. Folding its second byte would make 0x81 0x41
                // equal to 0x81 0x61, which is a different character.
                if (haystack[h] != needle[n] || h + 1 >= haystack.size() || haystack[h + 1] != needle[n + 1])
                    break;
            } else if (AsciiLower(haystack[h]) != AsciiLower(needle[n])) {
                break;
            }
            h += len;
            n += len;
        }
        if (n >= needle.size())
            return i + 1;
    }
    return 0;
}

// Compares like strcmp, but only over the length of the prefix: 0 means that text starts with it,
// and an empty prefix always gives 0. Behind its end text reads as 0, so "ab" against "abc" gives
// -1.
int StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        int a = i < text.size() ? static_cast<unsigned char>(AsciiLower(text[i])) : 0;
        // Both bytes are taken as unsigned, so GBK bytes from 0x80 up sort after ASCII whether or
        // not char is signed.
        int b = static_cast<unsigned char>(AsciiLower(prefix[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

std::size_t TrimRightInPlace(std::string& text)
{
    while (!text.empty() && IsWhite(text.back()))
        text.pop_back();
    return text.size();
}

// Needs a NUL-terminated buffer, and writes a NUL over each blank it removes. Returns the new
// length, 0 when there was nothing but blanks.
std::size_t TrimRightInPlace(char* buffer)
{
    std::size_t n = std::strlen(buffer);
    while (n > 0 && IsWhite(buffer[n - 1]))
        buffer[--n] = 0;
    return n;
}

int DbcsPartAt(std::size_t position, std::string_view text)
{
    return DbcsPartOf([text](std::size_t k) { return text[k]; }, text.size(), position);
}

// Counts breaks and adds one for the last line, never giving more than maxLines: "a\r\nb" has one
// break and gives 2. CR, LF and CR LF are one break each. Without countEmpty a break at the very
// start is not counted, so "\nabc" gives 1, but empty lines further on still count.
int CountLines(std::string_view text, int maxLines, bool countEmpty)
{
    if (maxLines < 0 || text.empty())
        return 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() && count < maxLines; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        if (i != 0 || countEmpty)
            ++count;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    // The loop may stop with count already at maxLines, and the last line must not push it past
    // the limit.
    return std::min(count + 1, maxLines);
}

// ---- fields and addresses ----

std::size_t NextDelimitedField(std::string_view text, std::string& out, char delimiter, std::size_t start)
{
    // The result is where the next field starts, and size + 1 says that there is none. It differs
    // from size, which is what a delimiter at the very end returns: one more, empty field follows
    // then.
    if (start >= text.size()) {
        out.clear();
        return text.size() + 1;
    }
    std::size_t j = start;
    // A delimiter behind a backslash belongs to the field, and the backslash stays in the field as
    // well.
    while (j < text.size() && !(text[j] == delimiter && (j == 0 || text[j - 1] != '\\')))
        ++j;
    out = std::string(TrimWhite(text.substr(start, j - start)));
    return j + 1;
}

namespace {

// Leading decimal digits; 0 when there are none or the number is no TCP port.
int ParsePort(std::string_view s)
{
    long v = 0;
    std::size_t i = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Leaving inside the loop keeps v from overflowing on a long run of digits. 65536 and up
        // give 0, just as a text without digits does.
        if (v > 65535)
            return 0;
    }
    return static_cast<int>(v);
}

} // namespace

bool IsIpv6Literal(std::string_view text)
{
    // One colon is the form host:port, so an IPv6 literal needs at least two. Only the characters
    // are checked, not how they are grouped: this tells the forms apart and does not prove an
    // address valid.
    if (std::count(text.begin(), text.end(), ':') < 2)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return IsHexDigit(c) || c == ':' || c == '.'; });
}

// Takes an address apart in place: the scheme moves to its own string, the port is returned, and
// text keeps the bare host. 0 means no usable port. Without a scheme in the text the scheme
// argument keeps its old value, so callers should set it beforehand.
int ParseHostPort(std::string& text, std::string& scheme)
{
    // A bare literal has to be caught before the split at the first colon, which would turn "::1"
    // into an empty host.
    if (IsIpv6Literal(text))
        return 0;
    std::size_t sep = text.find("://");
    if (sep != std::string::npos) {
        scheme = text.substr(0, sep);
        text.erase(0, sep + 3);
    }
    // "telnet://::1" is the same host as "telnet://[::1]": its colons are no port's.
    if (IsIpv6Literal(text))
        return 0;
    std::size_t colon = text.find(':');
    // A bracketed IPv6 host ("[::1]:2323", the form a site's name takes) keeps its colons
    // apart from the port's.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string::npos && IsIpv6Literal(std::string_view(text).substr(1, close - 1))) {
            // Only a colon right behind the bracket starts a port. Comparing at close + 1 is
            // allowed even when the bracket is the last character, and then finds no port.
            colon = text.compare(close + 1, 1, ":") == 0 ? close + 1 : std::string::npos;
            // The port is read from a view of text, so this has to come before text is
            // overwritten.
            const int port = colon == std::string::npos ? 0 : ParsePort(std::string_view(text).substr(colon + 1));
            text = text.substr(1, close - 1);
            return port;
        }
    }
    if (colon == std::string::npos)
        return 0;
    int port = ParsePort(std::string_view(text).substr(colon + 1));
    text.resize(colon);
    return port;
}

std::string AddressText(std::string_view scheme, std::string_view host, int port)
{
    std::string text;
    if (!scheme.empty())
        text.append(scheme).append("://");
    // 0 or less stands for no port, and the host is then written as it is, even an IPv6 literal.
    if (port <= 0)
        return text.append(host);
    // The brackets keep the host's colons apart from the port's: "::1" with port 23 becomes
    // "[::1]:23", which ParseHostPort can split again.
    if (IsIpv6Literal(host))
        text.append("[").append(host).append("]");
    else
        text.append(host);
    return text.append(":").append(std::to_string(port));
}

// Returns how many dotted numbers the host has: 4 for a full address, 2 for "10.1". An empty host
// gives 0, and -1 means that some part is no number from 0 to 255. Three numbers and a final star,
// as in "10.1.2.*", give -2. More than four parts are not refused, so a caller who wants a full
// address must test for 4.
int CountIpv4Parts(std::string_view text, std::string* hostOut)
{
    text = UpToNul(text);
    std::size_t start = 0;
    std::size_t at = text.find('@');
    std::size_t sep = text.find("://");
    // Text before an @ is passed over only when a digit follows the @. Otherwise the host starts
    // behind the scheme, or at the front when there is none.
    if (at != std::string_view::npos && at + 1 < text.size() && IsDigit(text[at + 1]))
        start = at + 1;
    else if (sep != std::string_view::npos)
        start = sep + 3;
    std::string_view host = text.substr(start);
    std::size_t end = host.find_first_of("/:@");
    host = host.substr(0, std::min({end, host.size(), std::size_t(17)}));
    // Filled before the parts are checked, so the caller gets the host text even when the result
    // is 0 or -1.
    if (hostOut)
        *hostOut = std::string(host);
    if (host.empty())
        return 0;
    int parts = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t dot = host.find('.', pos);
        std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (part == "*" && parts == 3 && dot == std::string_view::npos)
            return -2;
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit))
            return -1;
        if (ParsePort(part) > 255)
            return -1;
        ++parts;
        if (dot == std::string_view::npos)
            return parts;
        pos = dot + 1;
    }
}

bool IsDottedIpv4(std::string_view text)
{
    if (text.empty() || !IsDigit(text[0]))
        return false;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
        std::size_t begin = i;
        int value = 0;
        while (i < text.size() && IsDigit(text[i]) && i - begin < 3)
            value = value * 10 + (text[i++] - '0');
        if (i == begin || value > 255)
            return false;
    }
    if (i > 15)
        return false;
    return i >= text.size() || !(IsDigit(text[i]) || text[i] == '.');
}

// ---- key combinations ----

namespace {

// A static inside a function is built on first use, so the lookup can be installed even while
// other statics are still being initialised.
std::function<int(std::string_view)>& KeyNameLookup()
{
    static std::function<int(std::string_view)> lookup;
    return lookup;
}

} // namespace

void SetKeyNameLookup(std::function<int(std::string_view name)> lookup)
{
    KeyNameLookup() = std::move(lookup);
}

// Reads modifiers and one key in any order, without regard to case. Modifiers alone are accepted
// and leave key at 0, while an empty text is refused.
bool ParseKeySpec(std::string_view text, int& key, bool& ctrl, bool& alt, bool& shift, char delimiter)
{
    // The outputs are reset even when parsing fails later. A failure puts only key back to 0 and
    // leaves modifiers already read set, so callers have to go by the return value.
    key = 0;
    ctrl = alt = shift = false;
    std::size_t pos = 0;
    // NextDelimitedField drives the loop: with '+' as delimiter, "Ctrl+A" moves pos from 0 to 5 to
    // 7, and 7 is past the size of 6. At most four fields are read, enough for three modifiers and
    // a key.
    for (int fields = 0; fields < 4 && pos <= text.size(); ++fields) {
        std::string field;
        pos = NextDelimitedField(text, field, delimiter, pos);
        bool valid = true;
        if (EqualNoCase(field, "alt"))
            alt = true;
        else if (EqualNoCase(field, "ctrl"))
            ctrl = true;
        else if (EqualNoCase(field, "shift"))
            shift = true;
        else if (field.size() == 1) {
            valid = IsAsciiLetter(field[0]) || IsDigit(field[0]);
            // Letters are stored in upper case, so "a" and "A" both give 65. When several fields
            // name a key, the last one counts.
            key = AsciiUpper(field[0]);
        } else if (!field.empty() && KeyNameLookup())
            valid = (key = KeyNameLookup()(field)) != 0;
        else
            valid = false;
        // Besides an empty field, this refuses a name for which the lookup answers 0, and any name
        // longer than one character while no lookup is installed.
        if (!valid) {
            key = 0;
            return false;
        }
    }
    return true;
}

// ---- interface strings ----

namespace {

struct BuiltinText {
    int id;
    const char* utf8;
};

// The program's own string table.
constexpr BuiltinText kBuiltinStrings[] = {
    {104, "Windows 通信端口初始化失败。"},
    {116, "OLE initialization failed!"},
    {120, " 行:%2d, 列:%2d, 共%2d行"},
    {121, " %d张图片正在下载..."},
    {122, " %d张图片已下载"},
    {123, "对地址本进行排序"},
    {130, " python已初始化"},
    {131, " 初始化python失败"},
    {132, " 正在执行python代码..."},
    {133, " python错误: "},
    {134, " 完成"},
    {135, " 正在执行python脚本..."},
    {136, "定制"},
    {137, "脚本信息"},
    {147, "更新"},
    {148, "连接信息"},
    {149, "鼠标位置"},
    {150, "图片信息"},
    {151, "光标位置"},
    {152, "版本"},
    {61203, "自定义(&U)"},
    {61240, "终端文件"},
    {61241, "按任意键继续，此处曾发送: %s"},
    {61242, "正在连接..."},
    {61243, "正在解析主机名..."},
    {61244, "已连接"},
    {61245, "连接已断开"},
    {61246, "还没有发文记录。在文章编辑框中发表的文章会记录在 user/mypost.txt 中。"},
    {61204, "系统参数设置"},
    {61205, "站点属性设置"},
    // The frame's bar names.
    {61250, "主工具栏"},
    {61251, "ASCII 工具栏"},
    {61252, "BBS 控制工具栏"},
    {61267, "窗口管理条"},
    // The session window's own screens: a connection that failed, the report when it closed.
    {61253, "不能连接服务器！"},
    {61254, "原因："},
    {61255, "关闭窗口"},
    {61256, "已断开"},
    {61257, "与站点的连接已断开。"},
    {61258, "停留时间  ："},
    {61259, "小时"},
    {61260, "分"},
    {61261, "上传字节数："},
    {61262, "下载字节数："},
    {61263, "按回车键["},
    {61264, "重新连接"},
    {61265, "]；任意键["},
    {61266, "无法创建文件 "},
    {61334, "连接中..."},
    {61335, "请稍候"},
    {61336, "取消"},
    // Proxy errors.
    {61270, "地址解析失败"},
    {61271, "连接代理服务器失败"},
    {61272, "Http代理认证失败"},
    {61273, "Http代理服务器出错"},
    {61274, "Socks 代理服务器不支持的登陆方式"},
    {61275, "Socks 代理服务器错误"},
    {61276, "Socks 代理服务器没有响应"},
    {61277, "Http代理服务器没有响应"},
    {61278, "目的地址错误"},
    {61279, "错误"},
    // Why a connection failed, in words.
    {61280, "对方拒绝连接：这个端口上没有服务在运行"},
    {61281, "连接超时：对方没有回应"},
    {61282, "网络不通：到不了对方的地址"},
    {61283, "网络出错，连接没有建立"},
    {61284, "连接被对方断开"},
    {61285, "系统不允许这个连接"},
    {61286, "系统资源不足"},
    {61287, "本机地址已被占用"},
    {61288, "地址无效"},
    {61289, "连接还没有建立"},
    {61290, "找不到这个主机名"},
    {61291, "代理服务器要求用户名和密码"},
    {61292, "代理服务器不接受用户名和密码登录"},
    {61293, "代理服务器不接受这个用户名或密码"},
    {61294, "代理服务器内部出错"},
    {61295, "代理服务器的规则不允许这个连接"},
    {61296, "代理服务器到站点的网络不通"},
    {61297, "代理服务器到不了站点的主机"},
    {61298, "站点拒绝连接：站点的这个端口上没有服务在运行"},
    {61299, "代理服务器连接站点超时"},
    {61300, "代理服务器不支持连接命令"},
    {61301, "代理服务器不支持这种站点地址"},
    {61302, "代理服务器拒绝了连接，或连不上站点"},
    {61303, "代理服务器联系不上本机的 identd"},
    {61304, "identd 报告的用户名与所给的不符"},
    {61305, "代理服务器的答复无法识别"},
    {61306, "代理服务器不理解这个请求"},
    {61307, "代理服务器不允许连接这个站点"},
    {61308, "代理服务器连不上站点"},
    {61309, "代理服务器的答复不是 HTTP 答复"},
    // File-dialog filters ("text|pattern||") and the site-properties command's complaint.
    {61320, "Vexal 终端文件(*.vxt)|*.vxt||"},
    {61321, "任意文件(*.*)|*.*||"},
    {61322, "脚本文件(.py;.vbs;.js;.txt)|*.py;*.vbs;*.js;*.txt|任意文件(*.*)|*.*||"},
    {61323, "消息记录文件(*.msg)|*.msg||"},
    {61324, "所有文件 (*.*)|*.*||"},
    {61325, "站点未找到!"},
    {61326, "配置站点"},
    // Filters and texts of the file dialogs of the dialogs and windows (Qt's ";;" form).
    {61327, "文本文件和Vexal 终端文件(*.txt *.vxt);;所有文件(*)"},
    {61328, "文本文件(*.txt)"},
    {61329, "Vexal批处理记录文件(*.vbat)"},
    {61330, "图片文件 (*.*)"},
    {61331, "保存路径"},
    {61332, "文件名忽略"},
    {61333, "任意文件 (*.*)"},
    // The questions, refusals and file-dialog texts of the dialogs and windows.
    {61400, "真的不回答这条信息吗?"},
    {61401, "确认"},
    {61402, "历史纪录"},
    {61403, "不能打开消息纪录文件! 可能是您没有启用“记录消息”功能，或者是文件错误。"},
    {61404, "历史纪录文件所属错误!"},
    {61405, "过滤器"},
    {61406, "真的要清除当前所有过滤器并恢复默认设置吗？"},
    {61407, "现在不是发表文章状态，强行粘贴会带来危险\n继续吗？"},
    {61408, "你真的想放弃当前编辑的文章吗？"},
    {61409, "文件大于64K,请采用其他方式处理"},
    {61410, "图片文件(*.jpg *.gif *.bmp *.png);;所有文件(*)"},
    {61411, "请输入一个介于 1 和 999 之间的整数。"},
    {61412, "请填写用户名！"},
    {61413, "请填写密码！"},
    {61414, "请选择要上传的本地文件！"},
    {61415, "标题最多 %1 个字符"},
    {61416, "上传附件 >>"},
    {61417, "上传附件 <<"},
    {61418, "上传(&U)"},
    {61419, "停止(&T)"},
    {61420, "就绪"},
    {61421, "执行批处理"},
    {61422, "请输入一个介于 %1 和 %2 之间的整数。"},
    {61423, "请输入一个整数。"},
    {61424, "无法写入文件 %1"},
    {61425, "下载文章"},
    {61426, "好象停了？要停止下载吗？(停止后可以尝试用按行拷贝重新下载该文章)"},
    {61427, "HTML文件(*.htm)"},
    {61428, "下载中断"},
    {61429, "下载未完毕,记录断点文件以便于下次接着下载吗?"},
    {61430, "下载目录断点记录文件(*.dlv)"},
    {61431, "下载精华区断点记录文件(*.ddv)"},
    {61432, "断点续传"},
    {61433, "无法打开文件"},
    {61434, "不能粘贴长度为0的文件"},
    {61435, "文件错误"},
    {61436, "无法完整读取文件 "},
    {61437, "读取文件错误"},
    {61438, "最多只能同时打开 200 个窗口，请先关闭一些窗口。"},
    {61439, "还有窗口连线中.\n真的退出吗?"},
    {61440, "关闭程序"},
    {61441, "不能打开别人的纪录!"},
    {61442, "指定的IP数据库文件不存在！请在系统选项中进行设置。"},
    {61443, "打开文件%1出错!"},
    {61444, "无法进入程序数据目录。"},
    {61445, " [离开]"},
    {61446, "当前不是编辑状态，真的粘贴大量文本吗？\n强制粘贴可能会带来不可预料的后果。"},
    // The address book's import and export.
    {61447, "地址簿"},
    {61448, "Vexal地址本(*.bok);;所有文件(*)"},
    {61449, "Vexal地址本(*.bok *.bok.example);;所有文件(*)"},
    {61450, "导入地址簿"},
    {61451, "不能导入 %1：\n%2\n地址簿未作改动。"},
    {61452, "导入了 %1 个站点。"},
    {61453, "\n%1 个站点与地址簿中的站点同名，没有导入。"},
    {61454, "地址簿中没有可导出的站点。"},
    {61455, "导出地址簿"},
    {61456, "%1 个站点已导出到 %2。"},
    {61457, "指定的地址簿文件或路径未找到。"},
    {61458, "打开地址簿文件失败。"},
    {61459, "文件末尾有 %1 字节不是完整的站点记录，文件不完整（可能只复制了一部分）。"},
    {61460, "文件中没有站点。"},
    {61461, "文件中有 %1 个站点，一次最多导入 %2 个。"},
    {61462, "读取地址簿文件失败。"},
    {61463, "地址簿文件是空的（0 字节），没有文件头，其中没有站点。"},
    {61464, "地址本版本不兼容!"},
    {61465, "地址簿文件只有 %1 字节，文件头不完整（应为 200 字节），其中没有站点。"},
    {61466, "地址簿文件末尾有 %1 字节不是完整的站点记录，已忽略；其余 %2 个站点已读入，文件未作改动。"},
    {61467, "批处理记录文件不完整"},
    {61468, "%1：%2"},
    // Why a download cannot go on.
    {61469, "断点文件不完整"},
    {61470, "断点文件没有索引页面"},
    {61471, "断点文件损坏"},
    {61472, "不能打开已下载的页面"},
    {61473, "不能打开目标文件！"},
    {61474, "与站点的连接已断开，下载已停止。"},
    // The address book's hints, complaints and questions.
    {61475, "主机地址太长：最多 %1 个字节。"},
    {61476, "填写站点信息后请注意保存"},
    {61477, "请为站点取名字"},
    {61478, "真的要删除(无法恢复)?"},
    {61479, "真的要删除多个站点(无法恢复)?"},
    {61480, "是否真的要抹平现有次序(无法恢复)?"},
    // A download that cannot write its pages.
    {61495, "无法写入文件 %1：%2。下载已停止，索引中只列出已完整写入的页面。"},
    // An attachment upload's progress and failure lines.
    {61500, "上传进度：%1%"},
    {61501, "接收服务器响应..."},
    {61502, "上传文件失败：%1"},
    {61503, "未知错误"},
    {61504, "成功删除文件 %1"},
    {61505, "查询服务器状态失败！error code = %1"},
    {61506, "开始登录..."},
    {61507, "打开请求失败！error code = %1"},
    {61508, "发送请求失败！error code = %1"},
    {61509, "连接青石书院失败！error code = %1"},
    {61510, "用户名或密码错误？"},
    {61511, "登录成功"},
    {61512, "开始上传文件 %1 ..."},
    {61513, "打开本地文件 %1 失败！error code = %2"},
    {61514, "发送文件上传请求失败！error code = %1"},
    {61515, "向服务器上传数据失败！error code = %1"},
    {61516, "结束向服务器的请求失败！error code = %1"},
    {61517, "获取最终生成的链接..."},
    {61518, "向服务器发送请求失败！error code = %1"},
    {61519, "上传文件 %1 成功！"},
    {61520, "文件链接为："},
    {61521, "开始删除文件 %1 ..."},
    {61522, "发送删除请求失败！error code = %1"},
    {61523, "开始注销登录..."},
    {61524, "打开注销请求失败！error code = %1"},
    {61525, "发送注销请求失败！error code = %1"},
    {61526, "成功注销！"},
    {61527, "打不开青石书院！"},
    {61528, "开始连接..."},
    {61529, "无效的青石书院地址，请与作者联系！"},
    // What went wrong where the program would otherwise carry on without a word.
    {61900, "主机密钥未能保存到 user/sshhostkeys，下次连接时会再次询问："},
    {61901, "繁简转换无法启用，本站文字按原样显示："},
    {61902, " 证书无效"},
    // The tip's heading and the frame's word after the options are read again.
    {108, "你知道吗..."},
    {61540, "配置已更新"},
    // The key editor's names of the commands that are in no menu.
    {61541, "搜索框"},
    {61542, "发表文章"},
    {61543, "回复文章"},
    {61544, "写完发表"},
    {61545, "透明度减"},
    {61546, "透明度加"},
    {61547, "文件(F)/最爱站点"},
    {61548, "切换到子窗口"},
    // The labels of the chat tool's shipped actions ("vexal.vsf").
    {61550, "问好"},
    {61551, "微笑"},
    {61552, "拥抱"},
    {61553, "悄悄话"},
    {61554, "广播"},
    {61555, "挥手告别"},
    {61556, "谁在这里"},
};

// The interface strings as GBK, with the language pack's lookup beside them. Its members may be
// touched only while lock is held; Fill takes no lock itself and relies on the caller's.
struct StringTable {
    std::mutex lock;
    std::map<int, std::string> gbk;
    std::function<std::string(int)> packLookup;
    bool filled = false;

    // Converts the built-in table on first need and does nothing after that, so whoever reads or
    // changes gbk calls it first.
    void Fill()
    {
        if (filled)
            return;
        filled = true;
        for (const BuiltinText& t : kBuiltinStrings)
            gbk.emplace(t.id, Utf8ToGbk(t.utf8));
    }
};

StringTable& Strings()
{
    static StringTable table;
    return table;
}

// Turns a backslash followed by n into a line feed. Other backslashes stay as they are, including
// one at the very end.
std::string ExpandLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

// Adds a string, or replaces the one that has this id. The table is filled first, so a built-in
// text is already there to be replaced.
void AddBuiltinString(int id, std::string_view utf8Text)
{
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.Fill();
    t.gbk[id] = Utf8ToGbk(utf8Text);
}

// Gives an empty string for an unknown id. The text is returned as a copy because a reference
// would be used after the lock is gone, when AddBuiltinString may be changing it.
std::string BuiltinString(int id)
{
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.Fill();
    auto it = t.gbk.find(id);
    return it == t.gbk.end() ? std::string() : it->second;
}

// The ids come out in ascending order, since std::map keeps its keys sorted.
std::vector<int> BuiltinStringIds()
{
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.Fill();
    std::vector<int> ids;
    ids.reserve(t.gbk.size());
    for (const auto& entry : t.gbk) ids.push_back(entry.first);
    return ids;
}

// The lookup is called without the lock, possibly from several threads at once, so it has to guard
// its own data. An empty function leaves only the built-in strings.
void SetLanguageStringLookup(std::function<std::string(int id)> lookup)
{
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.packLookup = std::move(lookup);
}

std::string LoadLangString(int id)
{
    // The function is copied under the lock and called after its release. std::mutex is not
    // recursive, so a lookup that itself called BuiltinString would otherwise deadlock.
    std::function<std::string(int)> lookup;
    {
        StringTable& t = Strings();
        std::lock_guard<std::mutex> guard(t.lock);
        lookup = t.packLookup;
    }
    if (lookup) {
        std::string packed = lookup(id);
        // The cut counts bytes as the pack gives them, before line breaks are expanded, so a
        // written \n takes two of the 199. An empty answer falls through to the built-in text.
        if (packed.size() > 199)
            packed.resize(199);
        if (!packed.empty())
            return ExpandLineBreaks(packed);
    }
    return BuiltinString(id);
}

QString LoadLangQString(int id)
{
    return GbkToQString(LoadLangString(id));
}

std::string LoadLangUtf8(int id)
{
    return GbkToUtf8(LoadLangString(id));
}

// ---- scrambler ----

namespace {

// A fixed permutation of the bytes 1..255 (an affine map modulo 255; 38 is prime to 255), NUL
// kept. Changing it would make every stored password unreadable.
struct ScrambleTables {
    // backward undoes forward: whenever forward[b] is t, backward[t] is b. Entry 0 stays 0 in
    // both.
    std::array<unsigned char, 256> forward{};
    std::array<unsigned char, 256> backward{};
    constexpr ScrambleTables()
    {
        for (unsigned b = 1; b < 256; ++b) {
            // Works on 0 to 254 and shifts back by one, so no byte maps to 0. Byte 1 gives (0 * 38
            // + 101) % 255 + 1 = 102, and "A" (65) gives 2533 % 255 + 1 = 239.
            unsigned to = ((b - 1) * 38 + 101) % 255 + 1;
            forward[b] = static_cast<unsigned char>(to);
            backward[to] = static_cast<unsigned char>(b);
        }
    }
};
constexpr ScrambleTables kScramble;

// Stops at the first NUL and leaves what follows alone. Since no other byte maps to NUL, a text
// keeps its length, and the way back stops at the same place.
void MapBytes(char* p, std::size_t size, const std::array<unsigned char, 256>& table)
{
    for (std::size_t i = 0; i < size && p[i]; ++i)
        p[i] = static_cast<char>(table[static_cast<unsigned char>(p[i])]);
}

} // namespace

void ScrambleText(std::string& text) { MapBytes(text.data(), text.size(), kScramble.forward); }
void UnscrambleText(std::string& text) { MapBytes(text.data(), text.size(), kScramble.backward); }
void ScrambleText(char* buffer) { MapBytes(buffer, std::strlen(buffer), kScramble.forward); }
void UnscrambleText(char* buffer) { MapBytes(buffer, std::strlen(buffer), kScramble.backward); }
// For fixed-size fields: size is the limit when the field is full and has no closing NUL, where
// the char* forms above would read on.
void ScrambleField(char* field, std::size_t size) { MapBytes(field, size, kScramble.forward); }
void UnscrambleField(char* field, std::size_t size) { MapBytes(field, size, kScramble.backward); }

// ---- Base64 ----

std::string Base64Encode(const void* bytes, std::size_t count)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Every group of up to three bytes gives four characters, so the length is rounded up: 4 bytes
    // make (4 + 2) / 3 * 4 = 8.
    out.reserve((count + 2) / 3 * 4);
    for (std::size_t i = 0; i < count; i += 3) {
        // Packs three bytes into 24 bits and reads them as four 6-bit indexes, with missing bytes
        // as 0. The single byte "M" (77) gives 19 and 16, "T" and "Q", and two "=" fill the group:
        // "TQ==".
        std::uint32_t v = std::uint32_t(in[i]) << 16;
        if (i + 1 < count)
            v |= std::uint32_t(in[i + 1]) << 8;
        if (i + 2 < count)
            v |= in[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < count ? kAlphabet[v & 63] : '=');
    }
    return out;
}

// ---- fonts ----

namespace {

// Shared by FontExists, which refills it, and FontFaceList, which returns it by reference.
std::vector<std::string>& FaceList()
{
    static std::vector<std::string> list;
    return list;
}

// The language fontconfig should find covered for a Windows character-set number.
const char* CharsetLanguage(int charset)
{
    switch (charset) {
    case kGb2312Charset: return "zh-cn";
    case kChineseBig5Charset: return "zh-tw";
    case kAnsiCharset: return "en";
    // For other character sets no language is asked for, so the family name alone decides.
    default: return nullptr;
    }
}

} // namespace

// Asks fontconfig for installed fonts of this family, and of the character set's language where
// one is known. The families found stay in the shared list for FontFaceList. The list is cleared
// before the arguments are checked, so a refused name leaves it empty, not holding the last
// answer.
bool FontExists(int charset, std::string_view face)
{
    std::vector<std::string>& list = FaceList();
    list.clear();
    face = UpToNul(face);
    if (face.empty() || face.size() >= 32 || !FcInit())
        return false;
    std::string utf8 = GbkToUtf8(face);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    if (const char* lang = CharsetLanguage(charset)) {
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
        // The pattern takes its own copy of the language set, so the set can be destroyed at once.
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    // Only the family is asked for, so fonts that differ just in weight or slant are reported
    // once.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // family points into the font set and is valid only until FcFontSetDestroy, so the
            // name is copied, as GBK, while the set still exists.
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
                list.push_back(Utf8ToGbk(reinterpret_cast<const char*>(family)));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return !list.empty();
}

// Shows the result of the latest FontExists call. The reference is to the live list, so a caller
// who needs the names beyond the next call must copy them.
const std::vector<std::string>& FontFaceList()
{
    return FaceList();
}
