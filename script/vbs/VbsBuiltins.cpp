// Conversions, tests, numbers, arrays, dates, the dialogs and CreateObject; the table of all
// built-in functions and of the named constants.
#include "script/vbs/VbsBuiltins.h"

#include "script/VbsEngine.h"
#include "script/vbs/VbsError.h"
#include "script/vbs/VbsObjects.h"

#include <QDateTime>

#include <cmath>
#include <random>

namespace vbs {

// An absent or Empty argument means no text comparison, and so does any number other than 1, the
// value of vbTextCompare.
bool TextCompareArgument(const std::vector<Value>& args, std::size_t index) {
    return index < args.size() && !args[index].IsEmpty() && ToLong(args[index]) == 1;
}

// The fallback covers both a call that stops before this argument and one that passes Empty in its
// place. ToLong does the conversion, so an unsuitable value fails there and not here.
int IntArgument(const std::vector<Value>& args, std::size_t index, int fallback) {
    return index < args.size() && !args[index].IsEmpty() ? int(ToLong(args[index])) : fallback;
}

namespace {

const QString kDialogTitle = QStringLiteral("VBScript");

Value CStr(BuiltinContext&, std::vector<Value>& a) { return Value::Str(ToString(a[0])); }
Value CInt(BuiltinContext&, std::vector<Value>& a) { return Value::Int(ToInteger(a[0])); }
Value CLng(BuiltinContext&, std::vector<Value>& a) { return Value::Long(ToLong(a[0])); }
Value CDbl(BuiltinContext&, std::vector<Value>& a) { return Value::Dbl(ToDouble(a[0])); }
Value CBool(BuiltinContext&, std::vector<Value>& a) { return Value::Bool(ToBool(a[0])); }

Value IsNumericOf(BuiltinContext&, std::vector<Value>& a) {
    const Value& v = a[0];
    double d = 0;
    // A string counts as numeric when ParseNumber can read it; the parsed number itself is
    // dropped.
    if (v.IsString()) return Value::Bool(ParseNumber(v.string(), &d));
    // Empty counts as a number, while a Date is ruled out by its type even where IsNumeric()
    // accepts it.
    return Value::Bool(v.IsEmpty() || (v.IsNumeric() && v.type() != Type::Date));
}

Value IsEmptyOf(BuiltinContext&, std::vector<Value>& a) { return Value::Bool(a[0].IsEmpty()); }
Value IsNullOf(BuiltinContext&, std::vector<Value>& a) { return Value::Bool(a[0].IsNull()); }
Value IsArrayOf(BuiltinContext&, std::vector<Value>& a) { return Value::Bool(a[0].IsArray()); }
Value IsObjectOf(BuiltinContext&, std::vector<Value>& a) { return Value::Bool(a[0].IsObject()); }
Value TypeNameOf(BuiltinContext&, std::vector<Value>& a) { return Value::Str(TypeName(a[0])); }
Value VarTypeOf(BuiltinContext&, std::vector<Value>& a) { return Value::Int(VarType(a[0])); }

// Int and Fix keep whole numbers as they are and cut Doubles (down, or toward zero).
Value Whole(const Value& operand, double (*cut)(double)) {
    const Value v = Dereference(operand);
    if (v.IsNull()) return Value::Null();
    if (v.type() == Type::Long) return v;
    if (v.IsEmpty() || v.IsIntegral()) return Value::Int(v.integer());
    // Whatever is left, a numeric string included, is converted and comes back as a Double, even
    // though the cut leaves no fraction.
    return Value::Dbl(cut(ToDouble(v)));
}

// The two differ below zero: Int(-2.5) goes down to -3, Fix(-2.5) goes toward zero to -2.
Value Int(BuiltinContext&, std::vector<Value>& a) { return Whole(a[0], std::floor); }
Value Fix(BuiltinContext&, std::vector<Value>& a) { return Whole(a[0], std::trunc); }

Value Abs(BuiltinContext&, std::vector<Value>& a) {
    const Value v = Dereference(a[0]);
    // Null passes through as a result, before any conversion to a number is tried.
    if (v.IsNull()) return Value::Null();
    if (v.type() == Type::Integer || v.IsEmpty()) return Value::Int(std::abs(v.integer()));
    if (v.type() == Type::Long) return Value::Long(std::abs(v.integer()));
    return Value::Dbl(std::fabs(ToDouble(v)));
}

Value Sgn(BuiltinContext&, std::vector<Value>& a) {
    const double d = ToDouble(a[0]);
    return Value::Int(d < 0 ? -1 : (d > 0 ? 1 : 0));
}

Value Sqr(BuiltinContext&, std::vector<Value>& a) {
    const double d = ToDouble(a[0]);
    // The test raises a script error the program can catch, where std::sqrt would hand back NaN.
    if (d < 0) Throw(kInvalidCall);
    return Value::Dbl(std::sqrt(d));
}

Value Round(BuiltinContext&, std::vector<Value>& a) {
    const int places = IntArgument(a, 1, 0);
    // The range is checked before the operand is looked at, so Round(5, 16) is an error although 5
    // needs no rounding.
    if (places < 0 || places > 15) Throw(kInvalidCall);
    const Value v = Dereference(a[0]);
    if (v.IsIntegral() || v.IsEmpty()) return Value::Int(v.integer());
    const double scale = std::pow(10.0, places);
    // In the default floating-point mode nearbyint takes halves to the even neighbour: Round(2.5)
    // is 2 and Round(3.5) is 4. With places = 2 the scale is 100, so 0.125 becomes 12.5, then 12,
    // then 0.12.
    return Value::Dbl(std::nearbyint(ToDouble(v) * scale) / scale);
}

// Hex and Oct show an Integer in 16 bits and everything else in 32.
Value InBase(const Value& operand, int base) {
    const Value v = Dereference(operand);
    if (v.IsNull()) return Value::Null();
    const std::int64_t n = ToLong(v);
    // The unsigned casts give the two's complement pattern of a negative number at the width of
    // its type: Hex of the Integer -1 is FFFF, of the Long -1 FFFFFFFF. The operand's own type
    // decides, which is why it is read from v and not from n.
    const std::uint32_t bits = v.type() == Type::Integer ? std::uint16_t(n) : std::uint32_t(n);
    return Value::Str(QString::number(bits, base).toUpper());
}

Value Hex(BuiltinContext&, std::vector<Value>& a) { return InBase(a[0], 16); }
Value Oct(BuiltinContext&, std::vector<Value>& a) { return InBase(a[0], 8); }

// The result refers to the array the value holds, without a copy, so it must not be used after
// that value is gone.
const Array& ArrayArgument(const Value& v) {
    if (!v.IsArray()) Throw(kTypeMismatch);
    return *v.array();
}

// Scripts count dimensions from 1 and Array from 0: UBound(a, 2) asks for UpperBound(1). Without
// the argument the first dimension is meant, and an array with no dimensions fails even then.
int DimensionArgument(const std::vector<Value>& a, const Array& array) {
    const int dimension = IntArgument(a, 1, 1);
    if (dimension < 1 || dimension > array.Dimensions()) Throw(kSubscriptOutOfRange);
    return dimension - 1;
}

Value LBound(BuiltinContext&, std::vector<Value>& a) {
    const Array& array = ArrayArgument(a[0]);
    // Called for its check alone: LBound(a, 3) on a two-dimensional array must raise an error
    // although the lower bound is 0 for every dimension.
    DimensionArgument(a, array);
    return Value::Long(0);
}

Value UBound(BuiltinContext&, std::vector<Value>& a) {
    const Array& array = ArrayArgument(a[0]);
    return Value::Long(array.UpperBound(DimensionArgument(a, array)));
}

Value ArrayOf(BuiltinContext&, std::vector<Value>& a) { return Value::Arr(Array::FromList(a)); }

// Dates are days since 1899-12-30 with the time of day as the fraction.
const QDateTime& DateEpoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

// Calendar days and time of day are taken separately, so a clock change between the epoch and the
// date does not shift the result. 1900-01-01 06:00 is 2 days and a quarter: 2.25.
double DaysOf(const QDateTime& at) {
    return double(DateEpoch().date().daysTo(at.date())) +
           at.time().msecsSinceStartOfDay() / 86400000.0;
}

// The inverse of DaysOf, open to any value that converts to a number, not just to Dates.
QDateTime DateTimeOf(const Value& v) {
    const double days = ToDouble(v);
    // NaN, infinities and huge numbers must be stopped here, because the casts to qint64 below are
    // undefined for values that do not fit.
    if (!std::isfinite(days) || std::fabs(days) > 3e6) Throw(kInvalidCall);
    // Rounding down keeps the remainder from 0 up to 1, so the time of day is added forward from
    // the start of the day.
    const double whole = std::floor(days);
    // The fraction is rounded to the nearest millisecond, since most times have no exact binary
    // fraction and cutting could show the second before. A remainder that rounds up to 86400000
    // carries into the next day.
    return DateEpoch()
        .addDays(qint64(whole))
        .addMSecs(qint64(std::llround((days - whole) * 86400000.0)));
}

Value Now(BuiltinContext&, std::vector<Value>&) {
    const QDateTime now = QDateTime::currentDateTime();
    // The time is rebuilt without its milliseconds, so Now and the Time function based on it move
    // in whole seconds.
    return Value::DateValue(DaysOf(
        QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()))));
}

Value DateToday(BuiltinContext&, std::vector<Value>&) {
    return Value::DateValue(DaysOf(QDateTime(QDate::currentDate(), QTime(0, 0))));
}

Value TimeNow(BuiltinContext& c, std::vector<Value>& a) {
    // Taking the fraction of Now leaves day 0 with a time: noon gives 0.5.
    const double days = Now(c, a).number();
    return Value::DateValue(days - std::floor(days));
}

// Seconds since local midnight with millisecond steps; the count starts again from 0 each day, so
// a difference taken across midnight is negative.
Value Timer(BuiltinContext&, std::vector<Value>&) {
    return Value::Dbl(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);
}

// The six date parts below share DateTimeOf and its range check. For 2.25, Year gives 1900, Month
// and Day give 1, and Hour gives 6.
Value Year(BuiltinContext&, std::vector<Value>& a) {
    return Value::Int(DateTimeOf(a[0]).date().year());
}
Value Month(BuiltinContext&, std::vector<Value>& a) {
    return Value::Int(DateTimeOf(a[0]).date().month());
}
Value Day(BuiltinContext&, std::vector<Value>& a) {
    return Value::Int(DateTimeOf(a[0]).date().day());
}
Value Hour(BuiltinContext&, std::vector<Value>& a) {
    return Value::Int(DateTimeOf(a[0]).time().hour());
}
Value Minute(BuiltinContext&, std::vector<Value>& a) {
    return Value::Int(DateTimeOf(a[0]).time().minute());
}
Value Second(BuiltinContext&, std::vector<Value>& a) {
    return Value::Int(DateTimeOf(a[0]).time().second());
}

// Rnd and Randomize share one generator; Rnd(0) repeats the last number, a negative
// argument starts a repeatable sequence.
struct RandomState {
    // Seeded at random on creation, so Rnd differs from run to run even in a script without
    // Randomize.
    std::mt19937 generator{std::random_device{}()};
    // Rnd(0) before the first draw returns this 0.
    double last = 0;
};

RandomState& Random() {
    // One state for the whole process: scripts in different engines draw from the same sequence,
    // and one script's Randomize affects the others.
    static RandomState state;
    return state;
}

Value Rnd(BuiltinContext&, std::vector<Value>& a) {
    RandomState& r = Random();
    const double n = a.empty() ? 1 : ToDouble(a[0]);
    if (n == 0) return Value::Dbl(r.last);
    // fmod brings the number within 32 bits first, so the cast to int64 fits for any finite
    // argument; Rnd(-1) seeds with 4294967295. The draw below then gives the first number of that
    // sequence, so the same negative argument gives the same result.
    if (n < 0) r.generator.seed(std::uint32_t(std::int64_t(std::fmod(n, 4294967296.0))));
    r.last = std::uniform_real_distribution<double>(0.0, 1.0)(r.generator);
    return Value::Dbl(r.last);
}

Value Randomize(BuiltinContext&, std::vector<Value>& a) {
    // Without an argument the seed is random; a given number makes the following draws repeatable.
    // The last number is left alone, so Rnd(0) still returns it.
    Random().generator.seed(a.empty() ? std::random_device{}() : std::uint32_t(ToLong(a[0])));
    return Value();
}

QString TextArgument(const std::vector<Value>& a, std::size_t index, const QString& fallback) {
    return index < a.size() && !a[index].IsEmpty() ? ToString(a[index]) : fallback;
}

Value MsgBox(BuiltinContext& c, std::vector<Value>& a) {
    const QString prompt = ToString(a[0]);
    const int buttons = IntArgument(a, 1, 0);
    const QString title = TextArgument(a, 2, kDialogTitle);
    // Without a site no box is shown and the script goes on as if OK (1) had been pressed.
    return Value::Int(c.site ? c.site->ShowMessage(prompt, buttons, title) : 1);
}

// InputBox(prompt[, title[, default]]); a cancelled box gives Empty.
Value InputBox(BuiltinContext& c, std::vector<Value>& a) {
    const QString prompt = ToString(a[0]);
    const QString title = TextArgument(a, 1, kDialogTitle);
    const QString fallback = TextArgument(a, 2, QString());
    // Without a site the box counts as cancelled.
    const std::optional<QString> answer =
        c.site ? c.site->AskInput(prompt, title, fallback) : std::nullopt;
    // A confirmed but blank answer is still a string, so IsEmpty lets a script tell it from a
    // cancelled box.
    return answer ? Value::Str(*answer) : Value();
}

Value CreateObject(BuiltinContext& c, std::vector<Value>& a) {
    return CreateNamedObject(ToString(a[0]), c.site);
}

// The functions index their required arguments without a check, so the caller must compare the
// count with minArgs and maxArgs first. Some maxima exceed what is read: MsgBox ignores its fourth
// and fifth argument, CreateObject its second.
BuiltinTable MakeTable() {
    BuiltinTable t = {
        {"cstr", {1, 1, CStr}},
        {"cint", {1, 1, CInt}},
        {"clng", {1, 1, CLng}},
        {"cdbl", {1, 1, CDbl}},
        {"csng", {1, 1, CDbl}},
        {"cbool", {1, 1, CBool}},
        {"isnumeric", {1, 1, IsNumericOf}},
        {"isempty", {1, 1, IsEmptyOf}},
        {"isnull", {1, 1, IsNullOf}},
        {"isarray", {1, 1, IsArrayOf}},
        {"isobject", {1, 1, IsObjectOf}},
        {"typename", {1, 1, TypeNameOf}},
        {"vartype", {1, 1, VarTypeOf}},
        {"int", {1, 1, Int}},
        {"fix", {1, 1, Fix}},
        {"abs", {1, 1, Abs}},
        {"sgn", {1, 1, Sgn}},
        {"sqr", {1, 1, Sqr}},
        {"round", {1, 2, Round}},
        {"hex", {1, 1, Hex}},
        {"oct", {1, 1, Oct}},
        {"lbound", {1, 2, LBound}},
        {"ubound", {1, 2, UBound}},
        {"array", {0, kMaxArrayElements, ArrayOf}},
        {"now", {0, 0, Now}},
        {"date", {0, 0, DateToday}},
        {"time", {0, 0, TimeNow}},
        {"timer", {0, 0, Timer}},
        {"year", {1, 1, Year}},
        {"month", {1, 1, Month}},
        {"day", {1, 1, Day}},
        {"hour", {1, 1, Hour}},
        {"minute", {1, 1, Minute}},
        {"second", {1, 1, Second}},
        {"msgbox", {1, 5, MsgBox}},
        {"inputbox", {1, 7, InputBox}},
        {"createobject", {1, 2, CreateObject}},
        {"rnd", {0, 1, Rnd}},
        {"randomize", {0, 1, Randomize}},
    };
    AddStringFunctions(t);
    return t;
}

std::unordered_map<QString, Value> MakeConstants() {
    std::unordered_map<QString, Value> c;
    const std::pair<const char*, const char*> texts[] = {
        {"vbcrlf", "\r\n"}, {"vbnewline", "\r\n"}, {"vbcr", "\r"},       {"vblf", "\n"},
        {"vbtab", "\t"},    {"vbnullstring", ""},  {"vbformfeed", "\f"}, {"vbverticaltab", "\v"},
    };
    for (const auto& [name, text] : texts)
        c[QString::fromLatin1(name)] = Value::Str(QString::fromLatin1(text));
    // Set apart from the list above because fromLatin1 on a C string stops at the first zero
    // character and would give an empty text.
    c[QStringLiteral("vbnullchar")] = Value::Str(QString(QChar(0)));
    // MsgBox takes its settings as one sum: vbYesNo + vbQuestion + vbDefaultButton2 is 4 + 32 +
    // 256 = 292. Its answers start again at vbOK = 1, so equal numbers in both groups are
    // intended.
    const std::pair<const char*, int> numbers[] = {
        {"vbokonly", 0},
        {"vbokcancel", 1},
        {"vbabortretryignore", 2},
        {"vbyesnocancel", 3},
        {"vbyesno", 4},
        {"vbretrycancel", 5},
        {"vbcritical", 16},
        {"vbquestion", 32},
        {"vbexclamation", 48},
        {"vbinformation", 64},
        {"vbdefaultbutton1", 0},
        {"vbdefaultbutton2", 256},
        {"vbdefaultbutton3", 512},
        {"vbdefaultbutton4", 768},
        {"vbapplicationmodal", 0},
        {"vbsystemmodal", 4096},
        {"vbok", 1},
        {"vbcancel", 2},
        {"vbabort", 3},
        {"vbretry", 4},
        {"vbignore", 5},
        {"vbyes", 6},
        {"vbno", 7},
        {"vbbinarycompare", 0},
        {"vbtextcompare", 1},
        {"vbempty", 0},
        {"vbnull", 1},
        {"vbinteger", 2},
        {"vblong", 3},
        {"vbsingle", 4},
        {"vbdouble", 5},
        {"vbdate", 7},
        {"vbstring", 8},
        {"vbobject", 9},
        {"vbboolean", 11},
        {"vbvariant", 12},
        {"vbarray", 8192},
        {"vbusedefault", -2},
        {"vbtrue", -1},
        {"vbfalse", 0},
        {"vbobjecterror", -2147221504},
    };
    for (const auto& [name, number] : numbers) c[QString::fromLatin1(name)] = Value::Int(number);
    return c;
}

}  // namespace

// The key must already be in lower case, as nothing is folded here. The table is built on the
// first call and not changed afterwards, so the pointer stays valid until the program exits.
const Builtin* FindBuiltin(const QString& key) {
    static const BuiltinTable table = MakeTable();
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

// Callers share the stored value through a const pointer, so they must copy it before changing it.
const Value* FindConstant(const QString& key) {
    static const std::unordered_map<QString, Value> constants = MakeConstants();
    auto it = constants.find(key);
    return it == constants.end() ? nullptr : &it->second;
}

}  // namespace vbs
