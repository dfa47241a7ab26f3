/*
 * Walks a program text once from front to back and builds the token list a parser reads. Next
 * looks at the current character, with a little lookahead, and hands over to the scanner for that
 * kind of token, which moves m_at past what it took and appends through Add. Line number and line
 * start change together in NewLine, so token positions stay right across continued lines. Literals
 * become values here, dates included, and a malformed number or string throws a CompileError.
 */
#include "script/vbs/VbsLexer.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <optional>

namespace vbs {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Two-digit years as the language reads them: 00-29 this century, 30-99 the last.
int FullYear(int year, qsizetype digits) {
    // Goes by the digits written, not the value: 29 gives 2029 and 30 gives 1930, while a year of
    // three or more digits is kept as it is.
    if (digits > 2) return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// The days since 1899-12-30 that a date literal's text names: "3/4/2020" (month first, as
// literals always are), "2020-03-04" (year first), either with a time "13:45[:10]" or
// "1:45 PM", or a time alone. Nothing for any other text.
std::optional<double> DateLiteralDays(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(?:(\d{1,4})[/-](\d{1,2})[/-](\d{1,4}))?\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    // Both halves of the pattern are optional, so blank text matches too and has to be turned away
    // here.
    if (!m.hasMatch() || text.trimmed().isEmpty()) return std::nullopt;
    double days = 0;
    if (m.hasCaptured(1)) {
        // Three or more digits in front mark the year, so "2020-03-04" and "3/4/2020" both end up
        // as 4 March 2020. A long number at both ends is refused.
        const bool yearFirst = m.capturedLength(1) > 2;
        if (yearFirst && m.capturedLength(3) > 2) return std::nullopt;
        const int year = yearFirst ? m.captured(1).toInt()
                                   : FullYear(m.captured(3).toInt(), m.capturedLength(3));
        const int month = (yearFirst ? m.captured(2) : m.captured(1)).toInt();
        const int day = (yearFirst ? m.captured(3) : m.captured(2)).toInt();
        const QDate date(year, month, day);
        // QDate refuses days such as 30 February; the second test drops three-digit years below
        // 100, such as "099".
        if (!date.isValid() || year < 100) return std::nullopt;
        days = double(QDate(1899, 12, 30).daysTo(date));
    }
    if (m.hasCaptured(4)) {
        int hour = m.captured(4).toInt();
        if (m.hasCaptured(7)) {
            if (hour < 1 || hour > 12) return std::nullopt;
            // 12 counts as 0 before the PM half is added, so 12:10 AM is hour 0, 12:10 PM is hour
            // 12 and 1:45 PM is hour 13.
            hour = hour % 12 + (m.captured(7).toLower() == QLatin1String("pm") ? 12 : 0);
        }
        const QTime time(hour, m.captured(5).toInt(), m.captured(6).toInt());
        if (!time.isValid()) return std::nullopt;
        // The time is a fraction of a day on top of the whole days: 13:45 is 49,500,000 ms, about
        // 0.573.
        days += time.msecsSinceStartOfDay() / 86400000.0;
    }
    return days;
}

class Lexer {
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    // The extra LineEnd closes a last statement that has no line break after it, so even empty
    // text gives LineEnd and TextEnd. The token list is moved out, so a Lexer runs once.
    std::vector<Token> Run() {
        while (m_at < m_text.size()) Next();
        Add(Tok::LineEnd, QString(), Here());
        Add(Tok::TextEnd, QString(), Here());
        return std::move(m_tokens);
    }

private:
    // Past the end it gives a null character, which matches none of the scanners' tests, so
    // lookahead needs no bounds check of its own.
    QChar Peek(qsizetype ahead = 0) const {
        return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : QChar();
    }
    SourcePos Here() const { return SourcePos{m_line, int(m_at - m_lineStart)}; }

    void Add(Tok kind, QString text, SourcePos pos) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.pos = pos;
        m_tokens.push_back(std::move(t));
    }

    [[noreturn]] void Fail(int code, SourcePos pos) {
        throw CompileError{code, ErrorDescription(code), pos};
    }

    void NewLine() {
        if (Peek() == u'\r' && Peek(1) == u'\n') ++m_at;
        ++m_at;
        ++m_line;
        m_lineStart = m_at;
    }

    void SkipToLineEnd() {
        while (m_at < m_text.size() && Peek() != u'\r' && Peek() != u'\n') ++m_at;
    }

    // Takes at least one character or throws, which is what lets Run's loop end. The order of the
    // tests matters: a literal is tried before the operator that starts with the same character.
    void Next() {
        const QChar c = Peek();
        const SourcePos pos = Here();
        if (c == u' ' || c == u'\t' || c == QChar(0xA0) || c == QChar(0x3000) ||
            c == QChar(0xFEFF)) {
            ++m_at;
        } else if (c == u'\r' || c == u'\n') {
            Add(Tok::LineEnd, QString(), pos);
            NewLine();
        } else if (c == u'\'') {
            SkipToLineEnd();
        } else if (c == u'_' && ContinuesLine()) {
            SkipContinuation();
        } else if (c.isLetter()) {
            Name(pos);
        } else if (IsDigit(c) || (c == u'.' && IsDigit(Peek(1)) && !AfterOperand())) {
            Decimal(pos);
        } else if (c == u'&' && (IsRadixMark(Peek(1)) || IsDigit(Peek(1)))) {
            // This wins over concatenation: "a &hF" is a name and a number, while "a & hF" joins
            // two names.
            Radix(pos);
        } else if (c == u'"') {
            String(pos);
        } else if (c == u'#' && DateLiteral(pos)) {
        } else if (c == u':') {
            Add(Tok::Colon, QStringLiteral(":"), pos);
            ++m_at;
        } else {
            Operator(pos);
        }
    }

    // "_" with only blanks up to the line end joins the next line to this one.
    bool ContinuesLine() const {
        qsizetype i = m_at + 1;
        while (i < m_text.size() && (m_text[i] == u' ' || m_text[i] == u'\t')) ++i;
        return i >= m_text.size() || m_text[i] == u'\r' || m_text[i] == u'\n';
    }

    void SkipContinuation() {
        SkipToLineEnd();
        if (m_at < m_text.size()) NewLine();
    }

    bool AfterOperand() const {
        if (m_tokens.empty()) return false;
        const Token& t = m_tokens.back();
        return t.kind == Tok::Name || (t.kind == Tok::Op && t.text == QLatin1String(")"));
    }

    void Name(SourcePos pos) {
        const qsizetype start = m_at;
        while (Peek().isLetterOrNumber() || Peek() == u'_') ++m_at;
        QString name = m_text.mid(start, m_at - start);
        QString key = name.toLower();
        if (key == QLatin1String("rem")) {
            SkipToLineEnd();
            return;
        }
        Add(Tok::Name, std::move(name), pos);
        m_tokens.back().key = std::move(key);
    }

    void Decimal(SourcePos pos) {
        const qsizetype start = m_at;
        while (IsDigit(Peek())) ++m_at;
        bool fractional = false;
        if (Peek() == u'.' && !Peek(1).isLetter()) {
            fractional = true;
            ++m_at;
            while (IsDigit(Peek())) ++m_at;
        }
        // Looks past the "e" before taking it, so "1Else" gives the number 1 and the name Else.
        if ((Peek() == u'e' || Peek() == u'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == u'+' || Peek(1) == u'-') && IsDigit(Peek(2))))) {
            fractional = true;
            m_at += 2;
            while (IsDigit(Peek())) ++m_at;
        }
        const QString digits = m_text.mid(start, m_at - start);
        bool ok = false;
        const double d = digits.toDouble(&ok);
        if (!ok || !std::isfinite(d)) Fail(kInvalidNumber, pos);
        Add(Tok::Number, digits, pos);
        // A point or an exponent makes a Double even of a whole value, so 1.0 and 1e3 are Doubles;
        // so is 2147483648, one past the signed 32-bit limit.
        m_tokens.back().number =
            (fractional || d > 2147483647.0) ? Value::Dbl(d) : Value::Int(std::int64_t(d));
    }

    static bool IsRadixMark(QChar c) { return c == u'h' || c == u'H' || c == u'o' || c == u'O'; }
    static bool IsDigitOf(QChar c, int base) {
        if (base == 8) return c >= u'0' && c <= u'7';
        return IsDigit(c) || (c.toLower() >= u'a' && c.toLower() <= u'f');
    }

    // &H1F and &O17 (and &17, octal too): 16 bits give an Integer, 32 bits a Long.
    void Radix(SourcePos pos) {
        const qsizetype start = m_at;
        int base = 8;
        ++m_at;
        if (IsRadixMark(Peek())) {
            base = Peek().toLower() == u'h' ? 16 : 8;
            ++m_at;
        }
        const qsizetype digitsStart = m_at;
        while (IsDigitOf(Peek(), base)) ++m_at;
        bool ok = false;
        const qulonglong n = m_text.mid(digitsStart, m_at - digitsStart).toULongLong(&ok, base);
        // The Long type mark: &HFFFF& is 65535, where &HFFFF is the Integer -1.
        const bool isLong = Peek() == u'&';
        if (isLong) ++m_at;
        if (!ok || n > 0xFFFFFFFFull) Fail(kInvalidNumber, pos);
        Add(Tok::Number, m_text.mid(start, m_at - start), pos);
        // Narrowing keeps the bits and brings in the sign: &HFFFF is -1, &H8000 is -32768, &H10000
        // is the Long 65536 and &HFFFFFFFF is the Long -1.
        m_tokens.back().number = n <= 0xFFFF && !isLong
                                     ? Value::Int(std::int16_t(n))
                                     : Value::Long(std::int32_t(std::uint32_t(n)));
    }

    void String(SourcePos pos) {
        QString value;
        ++m_at;
        for (;;) {
            if (m_at >= m_text.size() || Peek() == u'\r' || Peek() == u'\n')
                Fail(kUnterminatedString, pos);
            if (Peek() == u'"') {
                // A doubled quote stands for one: the first is skipped and the second appended, so
                // "a""b" gives a"b. At a single quote the loop ends with m_at still on it.
                if (Peek(1) != u'"') break;
                ++m_at;
            }
            value += Peek();
            ++m_at;
        }
        ++m_at;
        Add(Tok::String, std::move(value), pos);
    }

    // #3/4/2020#: a Date; a "#" that opens no date is left to the operators, which refuse it.
    bool DateLiteral(SourcePos pos) {
        // Looks for the closing "#" on this line only and changes nothing until the text has
        // proved to be a date, so that Next can go on to its later branches after a false.
        qsizetype end = m_at + 1;
        while (end < m_text.size() && m_text[end] != u'#' && m_text[end] != u'\r' &&
               m_text[end] != u'\n')
            ++end;
        if (end >= m_text.size() || m_text[end] != u'#') return false;
        const std::optional<double> days = DateLiteralDays(m_text.mid(m_at + 1, end - m_at - 1));
        if (!days) return false;
        Add(Tok::Number, m_text.mid(m_at, end + 1 - m_at), pos);
        m_tokens.back().number = Value::DateValue(*days);
        m_at = end + 1;
        return true;
    }

    void Operator(SourcePos pos) {
        // Pairs come before single characters, or "<>" would become two tokens. The reversed
        // spellings are stored as "<=" and ">=", so the parser meets one form of each.
        static const char* const twoChar[] = {"<>", "<=", ">=", "=<", "=>"};
        for (const char* op : twoChar) {
            if (Peek() == QLatin1Char(op[0]) && Peek(1) == QLatin1Char(op[1])) {
                QString text = QString::fromLatin1(op);
                if (text == QLatin1String("=<")) text = QStringLiteral("<=");
                if (text == QLatin1String("=>")) text = QStringLiteral(">=");
                Add(Tok::Op, text, pos);
                m_at += 2;
                return;
            }
        }
        if (!QStringLiteral("&+-*/\\^=<>(),.").contains(Peek())) Fail(kInvalidCharacter, pos);
        Add(Tok::Op, QString(Peek()), pos);
        ++m_at;
    }

    const QString& m_text;
    qsizetype m_at = 0;
    qsizetype m_lineStart = 0;
    int m_line = 0;
    std::vector<Token> m_tokens;
};

}  // namespace

std::vector<Token> Tokenize(const QString& text) { return Lexer(text).Run(); }

}  // namespace vbs
