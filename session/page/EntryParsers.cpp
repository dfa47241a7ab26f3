#include "session/page/EntryParsers.h"

#include "session/core/DbcsPairs.h"

#include <cctype>
#include <cstring>

namespace {

constexpr std::size_t kScratch = 80;  // the longest token a row may hold

bool IsLead(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes of the GBK character starting at i.
std::size_t GbkCharBytes(std::string_view text, std::size_t i) {
    return DbcsCharLength([text](std::size_t k) { return text[k]; }, text.size(), i);
}
char Fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The next token after the spaces at p: up to the next space or the end; a plain token also
// stops before the first byte of a GBK pair. False when the token is too long for a row.
bool NextToken(std::string_view s, std::size_t& p, std::string_view& token, bool plain) {
    while (p < s.size() && s[p] == ' ') ++p;
    const std::size_t begin = p;
    while (p < s.size() && s[p] != ' ' && !(plain && IsLead(s[p]))) ++p;
    token = s.substr(begin, p - begin);
    return token.size() <= kScratch;
}

// Decimal value of the leading digits, as the C library reads them (0 when none).
int ToNumber(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    long value = 0;
    for (; i < t.size() && IsDigit(t[i]) && value < 100000000; ++i)
        value = value * 10 + (t[i] - '0');
    return int(negative ? -value : value);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// What follows position p holds more than blanks (a screen row is padded with spaces, so
// "nothing follows" means only spaces are left).
bool SomethingFollows(std::string_view s, std::size_t p) {
    for (; p < s.size(); ++p)
        if (s[p] != ' ' && s[p] != '\0') return true;
    return false;
}

int MonthOf(std::string_view token) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (EqualNoCase(token, kMonths[i])) return i + 1;
    return 0;
}

}  // namespace

void CopyGbkCut(char* out, std::string_view text, std::size_t max) {
    std::size_t n = 0;
    while (n < text.size() && text[n] != '\0') {
        const std::size_t step = GbkCharBytes(text, n);
        if (n + step > max) break;
        n += step;
    }
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::size_t FindGbk(std::string_view needle, std::string_view text, bool ignoreCase) {
    if (needle.empty() || needle.size() > text.size()) return 0;
    for (std::size_t i = 0; i + needle.size() <= text.size();) {
        std::size_t k = 0;
        while (k < needle.size() &&
               (ignoreCase ? Fold(text[i + k]) == Fold(needle[k]) : text[i + k] == needle[k]))
            ++k;
        if (k == needle.size()) return i + 1;
        i += GbkCharBytes(text, i);
    }
    return 0;
}

int CountGbkChar(std::string_view text, char ch) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); i += GbkCharBytes(text, i))
        if (text[i] == ch) ++count;
    return count;
}

// The start both list layouts share: the article number, then an optional one-character mark.
// Leaves t on the token after them; plainAfterNumber tells how the tokens after the number end.
static bool ParseNumberAndMark(std::string_view row, std::size_t& p, std::string_view& t,
                               bool plainAfterNumber, std::int32_t& number, char& mark) {
    if (row.size() < 25) return false;
    p = 1;
    if (!NextToken(row, p, t, true) || (number = ToNumber(t)) < 1) return false;
    if (!NextToken(row, p, t, plainAfterNumber)) return false;
    mark = ' ';
    if (t.size() == 1) {
        mark = t[0];
        if (!NextToken(row, p, t, plainAfterNumber)) return false;
    }
    return true;
}

bool ArticleListEntry::Parse(std::string_view row) { return Parse(row, std::time(nullptr)); }

bool ArticleListEntry::Parse(std::string_view row, std::time_t now) {
    std::size_t p = 0;
    std::string_view t;
    if (!ParseNumberAndMark(row, p, t, false, number, mark)) return false;
    CopyGbkCut(author, t, kAuthorSize - 1);
    if (!NextToken(row, p, t, true)) return false;
    if (t.size() >= 5 && IsDigit(t[0]) && IsDigit(t[1]) && t[2] == ':' && IsDigit(t[3]) &&
        IsDigit(t[4])) {
        std::tm local{};
        localtime_r(&now, &local);
        month = std::uint8_t(local.tm_mon + 1);
        day = std::uint8_t(local.tm_mday);
    } else {
        const int m = MonthOf(t);
        if (m == 0 || !NextToken(row, p, t, true)) return false;
        const int d = ToNumber(t);
        if (d == 0) return false;
        month = std::uint8_t(m);
        day = std::uint8_t(d);
    }
    ++p;  // the one byte after the date
    if (!SomethingFollows(row, p)) return false;
    CopyGbkCut(title, row.substr(p), 48);
    return true;
}

bool ArticleListEntry::ParseMaple(std::string_view row) {
    std::size_t p = 0;
    std::string_view t;
    if (!ParseNumberAndMark(row, p, t, true, number, mark)) return false;
    // The month and the day on either side of a one-byte separator; PttBBS pads a one-digit
    // month with a space, so its token begins with that digit ("9/20").
    const std::size_t sep = t.size() > 1 && IsDigit(t[0]) && !IsDigit(t[1]) ? 1 : 2;
    const int m = ToNumber(t.substr(0, sep));
    const int d = t.size() > sep + 1 ? ToNumber(t.substr(sep + 1, 2)) : 0;
    if (m == 0 || d == 0) return false;
    month = std::uint8_t(m);
    day = std::uint8_t(d);
    if (!NextToken(row, p, t, true)) return false;
    CopyGbkCut(author, t, kAuthorSize - 1);
    while (p < row.size() && row[p] == ' ') ++p;
    if (!SomethingFollows(row, p)) return false;
    CopyGbkCut(title, row.substr(p), 48);
    return true;
}

bool DigestEntry::Parse(std::string_view row) {
    if (row.size() < 15) return false;
    std::size_t p = 2;
    std::string_view t;
    if (!NextToken(row, p, t, false) || t.size() > 10 || (number = ToNumber(t)) < 1) return false;
    if (!NextToken(row, p, t, false) || t.size() > 10) return false;
    if (t == "[\xC4\xBF\xC2\xBC]")  // "[目录]"
        isFile = 0;
    else if (t == "[\xCE\xC4\xBC\xFE]" || t == "@[\xCE\xC4\xBC\xFE]")  // "[文件]", "@[文件]"
        isFile = 1;
    else
        return false;
    ++p;
    CopyGbkCut(title, p < row.size() ? row.substr(p) : std::string_view(), kTitleSize - 1);
    return true;
}

bool DigestEntry::ParseMaple(std::string_view row) {
    if (row.size() < 10) return false;
    std::size_t p = 2;
    std::string_view t;
    if (!NextToken(row, p, t, false) || t.size() > 10) return false;
    numberHadParen = !t.empty() && t.back() == ')';
    if (numberHadParen) t.remove_suffix(1);
    if ((number = ToNumber(t)) < 1) return false;
    if (!NextToken(row, p, t, false)) return false;
    // directories "◆" "◎" "『", files "◇" "●" "』"
    if (t == "\xA1\xF4" || t == "\xA1\xF2" || t == "\xA1\xBA")
        isFile = 0;
    else if (t == "\xA1\xF3" || t == "\xA1\xF1" || t == "\xA1\xBB")
        isFile = 1;
    else
        return false;
    ++p;
    CopyGbkCut(title, p < row.size() ? row.substr(p) : std::string_view(), kTitleSize - 2);
    return true;
}

bool IsFirstDigestEntry(std::string_view row, bool maple) {
    DigestEntry entry;
    return (maple ? entry.ParseMaple(row) : entry.Parse(row)) && entry.number == 1;
}
