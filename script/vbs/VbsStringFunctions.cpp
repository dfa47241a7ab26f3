// Len, Left, Right, Mid, InStr, InStrRev, Replace, UCase, LCase, the Trims, Split, Join, Space,
// String, StrReverse, StrComp, Chr/ChrW, Asc/AscW.
#include "script/vbs/VbsBuiltins.h"

#include "session/core/Charset.h"

#include "script/vbs/VbsError.h"

namespace vbs {

namespace {

Qt::CaseSensitivity Sensitivity(bool textCompare) {
    return textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// Looks at the first count arguments only and stops at the end of the list, so a later optional
// argument that is Null does not make the result Null.
bool AnyNull(const std::vector<Value>& args, std::size_t count) {
    for (std::size_t i = 0; i < count && i < args.size(); ++i)
        if (args[i].IsNull()) return true;
    return false;
}

// Reads a count from an argument and refuses a negative one. QString's left, right and mid take a
// negative length as "everything", so without this check Left("abc", -1) would give "abc" instead
// of an error.
qsizetype LengthArgument(const Value& v) {
    const std::int64_t n = ToLong(v);
    if (n < 0) Throw(kInvalidCall);
    return qsizetype(n);
}

Value Len(BuiltinContext&, std::vector<Value>& a) {
    if (a[0].IsNull()) return Value::Null();
    return Value::Long(ToString(a[0]).size());
}

// A Null string gives Null before the length is even read. A length beyond the end gives the whole
// string, as QString::left does.
Value Left(BuiltinContext&, std::vector<Value>& a) {
    if (a[0].IsNull()) return Value::Null();
    return Value::Str(ToString(a[0]).left(LengthArgument(a[1])));
}

Value Right(BuiltinContext&, std::vector<Value>& a) {
    if (a[0].IsNull()) return Value::Null();
    return Value::Str(ToString(a[0]).right(LengthArgument(a[1])));
}

// Positions count from 1 in the script and from 0 in QString: Mid("abcdef", 3, 2) becomes mid(2,
// 2) and gives "cd". A start past the end gives an empty string, not an error.
Value Mid(BuiltinContext&, std::vector<Value>& a) {
    if (a[0].IsNull()) return Value::Null();
    const std::int64_t start = ToLong(a[1]);
    if (start < 1) Throw(kInvalidCall);
    const QString s = ToString(a[0]);
    if (start > s.size()) return Value::Str(QString());
    // Here -1 is QString's own mark for "up to the end", used only when the script gave no length;
    // a -1 from the script is refused by LengthArgument.
    return Value::Str(s.mid(qsizetype(start - 1), a.size() > 2 ? LengthArgument(a[2]) : -1));
}

// InStr([start,] s1, s2[, compare]).
Value InStr(BuiltinContext&, std::vector<Value>& a) {
    // Three arguments mean that the first is the start, never that the last is the compare mode,
    // so a compare mode can be given only together with a start. All later indexes shift by first.
    const bool hasStart = a.size() >= 3;
    const std::size_t first = hasStart ? 1 : 0;
    if (AnyNull(a, first + 2)) return Value::Null();
    const std::int64_t start = hasStart ? ToLong(a[0]) : 1;
    if (start < 1) Throw(kInvalidCall);
    const QString s = ToString(a[first]), find = ToString(a[first + 1]);
    // Tested before the empty search text, so a start past the end gives 0 even when there is
    // nothing to find.
    if (start > s.size()) return Value::Long(0);
    if (find.isEmpty()) return Value::Long(start);
    // indexOf counts from 0 and gives -1 for no match, so adding 1 yields both the script's
    // position and its 0 for "not found": InStr(3, "abcabc", "b") searches from index 2, hits
    // index 4 and returns 5.
    return Value::Long(
        s.indexOf(find, qsizetype(start - 1), Sensitivity(TextCompareArgument(a, first + 2))) + 1);
}

// InStrRev(s1, s2[, start[, compare]]): the match must end at or before start.
Value InStrRev(BuiltinContext&, std::vector<Value>& a) {
    if (AnyNull(a, 2)) return Value::Null();
    const QString s = ToString(a[0]), find = ToString(a[1]);
    std::int64_t start = a.size() > 2 ? ToLong(a[2]) : -1;
    // -1, which is also the default, stands for the last character.
    if (start == -1) start = s.size();
    if (start < 1) Throw(kInvalidCall);
    if (start > s.size()) return Value::Long(0);
    if (find.isEmpty()) return Value::Long(start);
    // lastIndexOf takes the last index where a match may begin, while start limits where it ends.
    // For "abcabc", "bc" and start 5, from is 3, so the match at index 4 is passed over and the
    // one at index 1 gives 2. A negative from must return early, since lastIndexOf would count it
    // from the end.
    const qsizetype from = qsizetype(start) - find.size();
    if (from < 0) return Value::Long(0);
    return Value::Long(s.lastIndexOf(find, from, Sensitivity(TextCompareArgument(a, 3))) + 1);
}

// Replace(s, find, with[, start[, count[, compare]]]): the result begins at start.
Value Replace(BuiltinContext&, std::vector<Value>& a) {
    if (AnyNull(a, 3)) return Value::Null();
    const QString s = ToString(a[0]), find = ToString(a[1]), with = ToString(a[2]);
    const std::int64_t start = a.size() > 3 ? ToLong(a[3]) : 1;
    // -1 means no limit: the loop below stops at 0 and counts down only positive values, so -1
    // never changes.
    std::int64_t count = a.size() > 4 ? ToLong(a[4]) : -1;
    if (start < 1 || count < -1) Throw(kInvalidCall);
    if (start > s.size()) return Value::Str(QString());
    const Qt::CaseSensitivity cs = Sensitivity(TextCompareArgument(a, 5));
    QString out;
    qsizetype at = qsizetype(start - 1);
    // An empty find skips the loop and leaves the text from start as it is. It would otherwise
    // match at the same index for ever, as at would not move.
    while (!find.isEmpty() && count != 0) {
        const qsizetype hit = s.indexOf(find, at, cs);
        if (hit < 0) break;
        // Checked with the coming piece counted in, before out grows, because a short find and a
        // long replacement can swell the text quickly.
        CheckStringLength(out.size() + (hit - at) + with.size());
        out += QStringView(s).mid(at, hit - at);
        out += with;
        // The search goes on behind the match in s, not in out, so inserted text is never replaced
        // again: Replace("aa", "a", "aa") gives "aaaa".
        at = hit + find.size();
        if (count > 0) --count;
    }
    CheckStringLength(out.size() + (s.size() - at));
    out += QStringView(s).mid(at);
    return Value::Str(out);
}

Value UCase(BuiltinContext&, std::vector<Value>& a) {
    return a[0].IsNull() ? Value::Null() : Value::Str(ToString(a[0]).toUpper());
}

Value LCase(BuiltinContext&, std::vector<Value>& a) {
    return a[0].IsNull() ? Value::Null() : Value::Str(ToString(a[0]).toLower());
}

// The trims take away spaces only, as the language does (not tabs or line ends).
QString TrimSpaces(const QString& s, bool left, bool right) {
    qsizetype begin = 0, end = s.size();
    while (left && begin < end && s[begin] == u' ') ++begin;
    while (right && end > begin && s[end - 1] == u' ') --end;
    return s.mid(begin, end - begin);
}

Value Trim(BuiltinContext&, std::vector<Value>& a) {
    return a[0].IsNull() ? Value::Null() : Value::Str(TrimSpaces(ToString(a[0]), true, true));
}

Value LTrim(BuiltinContext&, std::vector<Value>& a) {
    return a[0].IsNull() ? Value::Null() : Value::Str(TrimSpaces(ToString(a[0]), true, false));
}

Value RTrim(BuiltinContext&, std::vector<Value>& a) {
    return a[0].IsNull() ? Value::Null() : Value::Str(TrimSpaces(ToString(a[0]), false, true));
}

// Split(s[, delimiter[, count[, compare]]]): "" gives an empty array (UBound -1).
Value Split(BuiltinContext&, std::vector<Value>& a) {
    // Null is an error here, while Trim and its like hand it on.
    if (a[0].IsNull()) Throw(kInvalidUseOfNull);
    const QString s = ToString(a[0]);
    const QString delimiter = a.size() > 1 ? ToString(a[1]) : QStringLiteral(" ");
    std::int64_t count = a.size() > 2 ? ToLong(a[2]) : -1;
    if (count < -1) Throw(kInvalidCall);
    std::vector<Value> parts;
    if (!s.isEmpty() && count != 0) {
        const Qt::CaseSensitivity cs = Sensitivity(TextCompareArgument(a, 3));
        qsizetype at = 0;
        // One place is kept for the rest of the text, hence the + 1: Split("a,b,c", ",", 2) cuts
        // once and gives "a" and "b,c". An empty delimiter cuts nothing and gives the whole text
        // as one element.
        while (!delimiter.isEmpty() && (count < 0 || std::int64_t(parts.size()) + 1 < count)) {
            const qsizetype hit = s.indexOf(delimiter, at, cs);
            if (hit < 0) break;
            if (parts.size() >= kMaxArrayElements) Throw(kOutOfMemory);
            parts.push_back(Value::Str(s.mid(at, hit - at)));
            at = hit + delimiter.size();
        }
        parts.push_back(Value::Str(s.mid(at)));
    }
    return Value::Arr(Array::FromList(std::move(parts)));
}

Value Join(BuiltinContext&, std::vector<Value>& a) {
    if (!a[0].IsArray() || a[0].array()->Dimensions() > 1) Throw(kTypeMismatch);
    const QString delimiter = a.size() > 1 ? ToString(a[1]) : QStringLiteral(" ");
    QString out;
    // A flag rather than a test for an empty out, so that empty leading items keep their
    // delimiters: "" and "a" joined by "," give ",a".
    bool first = true;
    for (const Value& item : a[0].array()->Items()) {
        const QString text = ToString(item);
        CheckStringLength(out.size() + text.size() + (first ? 0 : delimiter.size()));
        if (!first) out += delimiter;
        out += text;
        first = false;
    }
    return Value::Str(out);
}

Value Space(BuiltinContext&, std::vector<Value>& a) {
    const qsizetype n = LengthArgument(a[0]);
    // Must come before the string is built, as building it takes the memory for all n characters.
    CheckStringLength(n);
    return Value::Str(QString(n, u' '));
}

// String(n, character): the character as a code or as a string's first character.
Value StringOf(BuiltinContext&, std::vector<Value>& a) {
    if (a[1].IsNull()) return Value::Null();
    const qsizetype n = LengthArgument(a[0]);
    QChar c;
    // A string counts by its first character even if it looks like a number: String(3, "65") gives
    // "666", whereas String(3, 65) gives "AAA".
    if (a[1].IsString()) {
        if (a[1].string().isEmpty()) Throw(kInvalidCall);
        c = a[1].string()[0];
    } else {
        // Only the low byte of a code counts, so 321 gives the same "A" as 65.
        c = QChar(char16_t(ToLong(a[1]) & 0xFF));
    }
    CheckStringLength(n);
    return Value::Str(QString(n, c));
}

Value StrReverse(BuiltinContext&, std::vector<Value>& a) {
    if (a[0].IsNull()) Throw(kInvalidUseOfNull);
    QString s = ToString(a[0]);
    std::reverse(s.begin(), s.end());
    return Value::Str(s);
}

Value StrComp(BuiltinContext&, std::vector<Value>& a) {
    if (AnyNull(a, 2)) return Value::Null();
    // QString::compare promises only the sign of its result, so the return below brings it to
    // exactly -1, 0 or 1.
    const int c =
        QString::compare(ToString(a[0]), ToString(a[1]), Sensitivity(TextCompareArgument(a, 2)));
    return Value::Int(c < 0 ? -1 : (c > 0 ? 1 : 0));
}

// Range check and conversion for Chr and ChrW. The mask lets a negative code name the same UTF-16
// unit as its unsigned form: -1 and 65535 both give unit &HFFFF.
Value CharOf(std::int64_t code, std::int64_t low, std::int64_t high) {
    if (code < low || code > high) Throw(kInvalidCall);
    return Value::Str(QString(QChar(char16_t(code & 0xFFFF))));
}

// Chr and Asc speak the program's code page, GBK, as the language does on a Chinese desktop:
// a double-byte character's code is its two bytes read as a signed Integer (Asc("中") is
// &HD6D0, -10544), and Chr takes such a code back.
Value Chr(BuiltinContext&, std::vector<Value>& a) {
    const std::int64_t code = ToLong(a[0]);
    if (code >= 0 && code <= 255) return CharOf(code, 0, 255);
    if (code < -32768 || code > 65535) Throw(kInvalidCall);
    // High byte first. The masks make the signed and unsigned forms of a code equal: -10544 and
    // 54992 both give the bytes D6 and D0.
    const char bytes[2] = {char((code >> 8) & 0xFF), char(code & 0xFF)};
    const QString text = GbkToQString(std::string_view(bytes, 2));
    // Two bytes that are not one GBK character.
    if (text.isEmpty() || text.size() > 2 || text.contains(u'?')) Throw(kInvalidCall);
    return Value::Str(text);
}

Value ChrW(BuiltinContext&, std::vector<Value>& a) { return CharOf(ToLong(a[0]), -32768, 65535); }

QString FirstCharacter(const std::vector<Value>& a) {
    if (a[0].IsNull()) Throw(kInvalidUseOfNull);
    const QString s = ToString(a[0]);
    if (s.isEmpty()) Throw(kInvalidCall);
    // A surrogate pair is kept whole, so that Asc converts a complete character; AscW then reads
    // just the first unit of it.
    return s.left(s[0].isHighSurrogate() && s.size() > 1 ? 2 : 1);
}

Value Asc(BuiltinContext&, std::vector<Value>& a) {
    const std::string bytes = QStringToGbk(FirstCharacter(a));
    if (bytes.size() < 2) return Value::Int(bytes.empty() ? 63 : std::uint8_t(bytes[0]));
    // Each byte goes through uint8_t first, because a signed char of &H80 or more would otherwise
    // spread its sign over the high bits and spoil the sum.
    return Value::Int(
        std::int16_t(std::uint16_t(std::uint8_t(bytes[0]) << 8 | std::uint8_t(bytes[1]))));
}

Value AscW(BuiltinContext&, std::vector<Value>& a) {
    return Value::Long(FirstCharacter(a)[0].unicode());
}

}  // namespace

// Names are entered in lower case. The functions read a[0] up to the first number of their entry
// without checking the size, so that number must not drop below what the function reads; arguments
// beyond it are tested with a.size().
void AddStringFunctions(BuiltinTable& t) {
    t.insert({
        {"len", {1, 1, Len}},
        {"left", {2, 2, Left}},
        {"right", {2, 2, Right}},
        {"mid", {2, 3, Mid}},
        {"instr", {2, 4, InStr}},
        {"instrrev", {2, 4, InStrRev}},
        {"replace", {3, 6, Replace}},
        {"ucase", {1, 1, UCase}},
        {"lcase", {1, 1, LCase}},
        {"trim", {1, 1, Trim}},
        {"ltrim", {1, 1, LTrim}},
        {"rtrim", {1, 1, RTrim}},
        {"split", {1, 4, Split}},
        {"join", {1, 2, Join}},
        {"space", {1, 1, Space}},
        {"string", {2, 2, StringOf}},
        {"strreverse", {1, 1, StrReverse}},
        {"strcomp", {2, 3, StrComp}},
        {"chr", {1, 1, Chr}},
        {"chrw", {1, 1, ChrW}},
        {"asc", {1, 1, Asc}},
        {"ascw", {1, 1, AscW}},
    });
}

}  // namespace vbs
