/*
 * Builds the typed values a script works on, stores its arrays, converts between the subtypes and
 * keeps a run within its memory limits. Each factory sets the type tag and the fields that subtype
 * uses, so readers look at the tag first. Conversions that take a Value pass it through
 * Dereference, so an object takes part through its default value. Errors leave through Throw,
 * which the code relies on not to return. StartMemoryBudget belongs before a run, since
 * CheckMemoryBudget measures growth from the base it records.
 */
#include "script/vbs/VbsValue.h"

#include "script/vbs/VbsError.h"

#include <QDateTime>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace vbs {

namespace {

constexpr std::size_t kLargeAllocation = 1024 * 1024;  // bytes from which the budget is looked at

}  // namespace

Value Value::Null() {
    Value v;
    v.m_type = Type::Null;
    return v;
}

Value Value::Bool(bool b) {
    Value v;
    v.m_type = Type::Boolean;
    v.m_int = b ? -1 : 0;
    v.m_double = double(v.m_int);
    return v;
}

// Widens step by step: 32767 stays an Integer, 40000 becomes a Long, and 3000000000 passes through
// Long and ends as a Double.
Value Value::Int(std::int64_t n) {
    if (n < -32768 || n > 32767) return Long(n);
    Value v;
    v.m_type = Type::Integer;
    v.m_int = n;
    v.m_double = double(n);
    return v;
}

Value Value::Long(std::int64_t n) {
    if (n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max())
        return Dbl(double(n));
    Value v;
    v.m_type = Type::Long;
    v.m_int = n;
    v.m_double = double(n);
    return v;
}

// m_int stays 0 here and in DateValue, so integer() and boolean() say nothing about such a value;
// ToLong and ToBool read the double.
Value Value::Dbl(double d) {
    Value v;
    v.m_type = Type::Double;
    v.m_double = d;
    return v;
}

Value Value::DateValue(double days) {
    Value v;
    v.m_type = Type::Date;
    v.m_double = days;
    return v;
}

Value Value::Str(QString s) {
    Value v;
    v.m_type = Type::String;
    v.m_string = std::move(s);
    return v;
}

// Copying the Value copies only the pointer, so two values can share one Array. At hands out a
// writable element without separating them, so a writer has to copy a shared array first.
Value Value::Arr(std::shared_ptr<vbs::Array> a) {
    Value v;
    v.m_type = Type::Array;
    v.m_array = std::move(a);
    return v;
}

Value Value::Obj(std::shared_ptr<vbs::Object> o) {
    Value v;
    v.m_type = Type::Object;
    v.m_object = std::move(o);
    return v;
}

bool Value::IsNumeric() const {
    switch (m_type) {
    case Type::Boolean:
    case Type::Integer:
    case Type::Long:
    case Type::Double:
    case Type::Date: return true;
    default: return false;
    }
}

// Multiplies the lengths of the dimensions: bounds {2, 3} give 3 * 4 = 12 elements, and a bound of
// -1 makes the product 0. The limit is tested after each factor, before the next one can enlarge
// the product.
Array::Array(std::vector<int> upperBounds) : m_upper(std::move(upperBounds)) {
    std::size_t count = m_upper.empty() ? 0 : 1;  // Dim a() holds nothing until ReDim
    for (int upper : m_upper) {
        if (upper < -1) Throw(kSubscriptOutOfRange);
        count *= std::size_t(upper + 1);
        if (count > kMaxArrayElements) Throw(kOutOfMemory);
    }
    // Looks at the memory already used, before resize adds this array. Smaller arrays skip the
    // check, which reads a file under /proc.
    if (count > kLargeAllocation / sizeof(Value)) CheckMemoryBudget();
    m_items.resize(count);
}

namespace {

// Moves out the arrays only items hold, so that freeing them is left to the caller's loop.
void TakeSoleArrays(std::vector<Value>& items, std::vector<std::shared_ptr<Array>>& out) {
    // A moved-out item keeps the type Array but holds a null pointer, so this is fit only for
    // elements about to be destroyed.
    for (Value& item : items)
        if (item.IsArray() && item.array() && item.array().use_count() == 1)
            out.push_back(std::move(item.array()));
}

}  // namespace

// A listed array's own children join the list before it is freed at the end of the loop body, so
// its destructor finds nothing left to descend into. An array with another holder stays in place
// and just loses one reference.
Array::~Array() {
    std::vector<std::shared_ptr<Array>> pending;
    TakeSoleArrays(m_items, pending);
    while (!pending.empty()) {
        std::shared_ptr<Array> next = std::move(pending.back());
        pending.pop_back();
        TakeSoleArrays(next->m_items, pending);
    }
}

std::shared_ptr<Array> Array::FromList(std::vector<Value> items) {
    if (items.size() > kMaxArrayElements) Throw(kOutOfMemory);
    auto a = std::make_shared<Array>(std::vector<int>{int(items.size()) - 1});
    a->m_items = std::move(items);
    return a;
}

Value& Array::At(const std::vector<std::int64_t>& indices) {
    if (indices.size() != m_upper.size()) Throw(kSubscriptOutOfRange);
    std::size_t flat = 0;
    for (std::size_t d = 0; d < indices.size(); ++d) {
        if (indices[d] < 0 || indices[d] > m_upper[d]) Throw(kSubscriptOutOfRange);
        // Scales by the length of the dimension and adds the index: bounds {2, 3} with indices {1,
        // 2} give 1, then 1 * 4 + 2 = 6.
        flat = flat * std::size_t(m_upper[d] + 1) + std::size_t(indices[d]);
    }
    if (flat >= m_items.size()) Throw(kSubscriptOutOfRange);  // Dim a() before its ReDim
    return m_items[flat];
}

// Builds the new array first, so a refused size throws while the old elements are still in place.
// From bounds {1, 2} to {1, 3} rows grow from 3 to 4 elements, so the one at (1, 0) moves from
// place 3 to place 4. Shrinking drops the tail of each row.
void Array::Resize(const std::vector<int>& upperBounds) {
    if (upperBounds.size() != m_upper.size()) Throw(kSubscriptOutOfRange);
    for (std::size_t d = 0; d + 1 < m_upper.size(); ++d)
        if (upperBounds[d] != m_upper[d]) Throw(kSubscriptOutOfRange);
    // Row by row storage with only the last dimension changing: copy each row's overlap.
    Array bigger(upperBounds);
    const std::size_t oldRow = std::size_t(m_upper.back() + 1),
                      newRow = std::size_t(upperBounds.back() + 1);
    const std::size_t rows = oldRow == 0 ? 0 : m_items.size() / oldRow;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < std::min(oldRow, newRow); ++c)
            bigger.m_items[r * newRow + c] = std::move(m_items[r * oldRow + c]);
    *this = std::move(bigger);
}

void Object::Put(const QString& member, const Value&) { Throw(kNoSuchMember, member); }

Value Object::DefaultValue() { Throw(kNoSuchMember); }

namespace {

long long g_memoryBase = 0;
long long g_memoryBudget = kMemoryBudgetBytes;

long long ResidentBytes() {
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

void SetMemoryBudget(long long bytes) { g_memoryBudget = bytes; }

void StartMemoryBudget() { g_memoryBase = ResidentBytes(); }

void CheckMemoryBudget() {
    if (ResidentBytes() - g_memoryBase > g_memoryBudget) Throw(kOutOfMemory);
}

// To be called before the string is built. Two bytes per unit mean that lengths above 524288 also
// consult the budget.
void CheckStringLength(qsizetype length) {
    if (length > kMaxStringLength) Throw(kOutOfMemory);
    if (std::size_t(length) * sizeof(QChar) > kLargeAllocation) CheckMemoryBudget();
}

// 2.5 gives 2 and 3.5 gives 4. The caller has to rule out NaN and values beyond 64 bits first,
// because such a cast is undefined.
std::int64_t RoundHalfEven(double d) {
    return std::int64_t(std::nearbyint(d));  // the default rounding mode rounds half to even
}

// Leaves *out untouched when it returns false.
bool ParseNumber(const QString& text, double* out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    if (t.startsWith(QLatin1String("&h"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("&o"), Qt::CaseInsensitive)) {
        bool ok = false;
        const qulonglong n = t.mid(2).toULongLong(&ok, t[1].toLower() == u'h' ? 16 : 8);
        // Values up to &HFFFF are read as signed 16-bit numbers, larger ones as signed 32-bit:
        // &HFFFF gives -1, &H10000 gives 65536 and &HFFFFFFFF gives -1 again.
        if (!ok || n > 0xFFFFFFFFull) return false;
        *out = n <= 0xFFFF ? double(std::int16_t(n)) : double(std::int32_t(std::uint32_t(n)));
        return true;
    }
    for (QChar c : t)  // toDouble also takes "inf" and "nan", which are no numbers here
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok) *out = d;
    return ok;
}

Value Dereference(const Value& v) {
    if (!v.IsObject()) return v;
    if (!v.object()) Throw(kObjectNotSet);
    return v.object()->DefaultValue();
}

double ToDouble(const Value& value) {
    const Value v = Dereference(value);
    switch (v.type()) {
    case Type::Empty: return 0;
    case Type::Null: Throw(kInvalidUseOfNull);
    case Type::Boolean:
    case Type::Integer:
    case Type::Long: return double(v.integer());
    case Type::Double:
    case Type::Date: return v.number();
    case Type::String: {
        double d = 0;
        if (!ParseNumber(v.string(), &d)) Throw(kTypeMismatch);
        return d;
    }
    default: Throw(kTypeMismatch);
    }
}

namespace {

std::int64_t ToRangedInteger(const Value& value, double low, double high) {
    if (value.IsIntegral()) {
        if (double(value.integer()) < low || double(value.integer()) > high) Throw(kOverflow);
        return value.integer();
    }
    const double d = ToDouble(value);
    // Rounds before comparing, so 32767.4 fits an Integer while 32767.5 rounds to 32768 and
    // overflows. NaN needs the isfinite test, because it would pass both comparisons.
    if (!std::isfinite(d) || std::nearbyint(d) < low || std::nearbyint(d) > high) Throw(kOverflow);
    return RoundHalfEven(d);
}

constexpr double kLastDay = 2958465;  // 9999-12-31

// A Date as the short date and time of a Chinese desktop: "2026/12/16 9:05:03", the time
// left out at midnight and the date left out for a pure time.
QString FormatDate(double days) {
    // Negated so that NaN, which fails the comparison, raises the error too.
    if (!(std::fabs(days) <= kLastDay)) Throw(kOverflow);
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const double whole = std::floor(days);
    const qint64 ms = qint64(std::llround((days - whole) * 86400000.0));
    const QDateTime at = epoch.addDays(qint64(whole)).addMSecs(ms);
    const QString date = at.toString(QStringLiteral("yyyy/M/d"));
    const QString time = at.toString(QStringLiteral("H:mm:ss"));
    if (whole == 0) return time;
    return ms == 0 ? date : date + u' ' + time;
}

}  // namespace

std::int64_t ToLong(const Value& v) {
    return ToRangedInteger(Dereference(v), -2147483648.0, 2147483647.0);
}

std::int64_t ToInteger(const Value& v) {
    return ToRangedInteger(Dereference(v), -32768.0, 32767.0);
}

bool ToBool(const Value& value) {
    const Value v = Dereference(value);
    switch (v.type()) {
    case Type::Empty:
    case Type::Null: return false;
    case Type::String:
        if (v.string().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (v.string().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        return ToDouble(v) != 0;
    default: return ToDouble(v) != 0;
    }
}

QString FormatNumber(double d) {
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    QString s = QString::fromLatin1(buf);
    // The language writes exponents with at least two digits and no leading zeros beyond that.
    const qsizetype e = s.indexOf(u'E');
    if (e >= 0) {
        QString mantissa = s.left(e), exponent = s.mid(e + 1);
        const QChar sign = exponent[0];
        exponent = exponent.mid(1);
        while (exponent.size() > 2 && exponent[0] == u'0') exponent.remove(0, 1);
        s = mantissa + u'E' + sign + exponent;
    }
    return s;
}

QString ToString(const Value& value) {
    const Value v = Dereference(value);
    switch (v.type()) {
    case Type::Empty: return QString();
    case Type::Null: Throw(kInvalidUseOfNull);
    case Type::Boolean: return v.boolean() ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Integer:
    case Type::Long: return QString::number(v.integer());
    case Type::Double: return FormatNumber(v.number());
    case Type::Date: return FormatDate(v.number());
    case Type::String: return v.string();
    default: Throw(kTypeMismatch);
    }
}

// Nothing is dereferenced here or in VarType: an object reports itself, not its default value.
QString TypeName(const Value& v) {
    switch (v.type()) {
    case Type::Empty: return QStringLiteral("Empty");
    case Type::Null: return QStringLiteral("Null");
    case Type::Boolean: return QStringLiteral("Boolean");
    case Type::Integer: return QStringLiteral("Integer");
    case Type::Long: return QStringLiteral("Long");
    case Type::Double: return QStringLiteral("Double");
    case Type::Date: return QStringLiteral("Date");
    case Type::String: return QStringLiteral("String");
    case Type::Array: return QStringLiteral("Variant()");
    case Type::Object: return v.object() ? v.object()->TypeName() : QStringLiteral("Nothing");
    }
    return QString();
}

int VarType(const Value& v) {
    switch (v.type()) {
    case Type::Empty: return 0;
    case Type::Null: return 1;
    case Type::Integer: return 2;
    case Type::Long: return 3;
    case Type::Double: return 5;
    case Type::Date: return 7;
    case Type::String: return 8;
    case Type::Object: return 9;
    case Type::Boolean: return 11;
    case Type::Array: return 8192 + 12;
    }
    return 0;
}

}  // namespace vbs
