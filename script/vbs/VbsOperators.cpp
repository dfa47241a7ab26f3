/*
 * Works out the script language's operators on Values. ApplyBinary settles Is first, on the
 * objects themselves, then dereferences both operands and sends them on to concatenation, logic,
 * comparison, integer division or arithmetic. The order of those tests carries the Null rules: "&"
 * and the logical words treat Null in their own way, and for the operators after them a Null
 * operand makes the result Null. ApplyUnary handles Not and takes any other operator as negation.
 */
#include "script/vbs/VbsOperators.h"

#include "script/vbs/VbsError.h"

#include <cmath>

namespace vbs {

namespace {

bool IsLongKind(const Value& v) { return v.type() == Type::Long; }

// Empty and Boolean count as small integers in arithmetic.
bool IsIntegralOperand(const Value& v) { return v.IsEmpty() || v.IsIntegral(); }

Value IntegralResult(std::int64_t n, const Value& a, const Value& b) {
    return IsLongKind(a) || IsLongKind(b) ? Value::Long(n) : Value::Int(n);
}

Value Arithmetic(Op op, const Value& a, const Value& b) {
    // "/" and "^" always go through doubles, so 4 / 2 gives the Double 2.
    if (IsIntegralOperand(a) && IsIntegralOperand(b) && op != Op::Div && op != Op::Pow) {
        const std::int64_t x = a.integer(), y = b.integer();
        switch (op) {
        case Op::Add: return IntegralResult(x + y, a, b);
        case Op::Sub: return IntegralResult(x - y, a, b);
        case Op::Mul: return IntegralResult(x * y, a, b);
        default: break;
        }
    }
    const double x = ToDouble(a), y = ToDouble(b);
    // A date with a number gives a date, so a date + 1 is the next day, but two dates cancel out:
    // their difference is a plain count of days.
    const bool date =
        (a.type() == Type::Date) != (b.type() == Type::Date) && (op == Op::Add || op == Op::Sub);
    double r = 0;
    switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    case Op::Div:
        if (y == 0) Throw(kDivisionByZero);
        r = x / y;
        break;
    case Op::Pow:
        if (x == 0 && y < 0) Throw(kInvalidCall);
        r = std::pow(x, y);
        break;
    default: break;
    }
    // An infinite result, as from 1e308 * 10, is an error instead of a value.
    if (!std::isfinite(r)) Throw(kOverflow);
    return date ? Value::DateValue(r) : Value::Dbl(r);
}

Value Integral(Op op, const Value& a, const Value& b) {
    const std::int64_t x = ToLong(a), y = ToLong(b);
    if (y == 0) Throw(kDivisionByZero);
    const std::int64_t r = op == Op::IntDiv ? x / y : x % y;
    return IsLongKind(a) || IsLongKind(b) || a.type() == Type::Double || b.type() == Type::Double
               ? Value::Long(r)
               : Value::Int(r);
}

// Operands of And/Or/...: Booleans stay truth values, everything else is a number.
Value LogicalOperand(const Value& v) {
    // Numeric text is a number, so "5" counts as 5; other text has to convert to a Boolean.
    if (v.IsString()) {
        double d = 0;
        if (ParseNumber(v.string(), &d)) return Value::Dbl(d);
        return Value::Bool(ToBool(v));
    }
    return v;
}

std::int64_t Bits(Op op, std::int64_t x, std::int64_t y) {
    // True is -1, all bits set, so these bit operations also work as truth tables: True Imp False
    // is ~-1 | 0, which is 0.
    switch (op) {
    case Op::And: return x & y;
    case Op::Or: return x | y;
    case Op::Xor: return x ^ y;
    case Op::Eqv: return ~(x ^ y);
    default: return ~x | y;  // Imp
    }
}

Value Logical(Op op, const Value& left, const Value& right) {
    const Value a = LogicalOperand(left), b = LogicalOperand(right);
    if (a.IsNull() || b.IsNull()) {
        // A known operand can settle the result: False And Null is False, True Or Null is True.
        const Value& known = a.IsNull() ? b : a;
        if (!known.IsNull() && op == Op::And && !ToBool(known)) return Value::Bool(false);
        if (!known.IsNull() && op == Op::Or && ToBool(known)) return Value::Bool(true);
        // What is left is unknown: True And Null, False Or Null, and Xor, Eqv or Imp with any
        // Null.
        return Value::Null();
    }
    const std::int64_t r = Bits(op, ToLong(a), ToLong(b));
    // Two Booleans give a Boolean; with a number on either side the bits are the answer, so True
    // And 6 is 6.
    if (a.type() == Type::Boolean && b.type() == Type::Boolean) return Value::Bool(r != 0);
    return IntegralResult(r, a, b);
}

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

int SignOf(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

QString StringOrEmpty(const Value& v) { return v.IsNull() ? QString() : ToString(v); }

}  // namespace

QString Concatenate(const QString& left, const QString& right) {
    CheckStringLength(left.size() + right.size());
    return left + right;
}

int Compare(const Value& left, const Value& right, bool textCompare) {
    const Value a = Dereference(left), b = Dereference(right);
    if (a.IsArray() || b.IsArray()) Throw(kTypeMismatch);
    // Two strings compare as text even when both look numeric: "10" comes before "9".
    if (a.IsString() && b.IsString())
        return Sign(QString::compare(a.string(), b.string(),
                                     textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive));
    if (a.IsString() || b.IsString()) {
        // Orient as text against the other operand, then turn the answer round for b.
        const Value& text = a.IsString() ? a : b;
        const Value& other = a.IsString() ? b : a;
        const int orientation = a.IsString() ? 1 : -1;
        double n = 0;
        if (other.IsEmpty()) return orientation * (text.string().isEmpty() ? 0 : 1);
        // "abc" against 5 gives 1 and 5 against "abc" gives -1; with "10" against 9 the number is
        // used and the answer is 1.
        if (!ParseNumber(text.string(), &n)) return orientation;
        return orientation * SignOf(n - ToDouble(other));
    }
    return SignOf(ToDouble(a) - ToDouble(b));
}

Value ApplyBinary(Op op, const Value& left, const Value& right) {
    // Tested on the raw operands, because identity is about the objects and not about what
    // Dereference makes of them.
    if (op == Op::Is) {
        if (!left.IsObject() || !right.IsObject()) Throw(kObjectRequired);
        return Value::Bool(left.object() == right.object());
    }
    const Value a = Dereference(left), b = Dereference(right);
    if (op == Op::Concat) {
        if (a.IsNull() && b.IsNull()) return Value::Null();
        return Value::Str(Concatenate(StringOrEmpty(a), StringOrEmpty(b)));
    }
    if (op == Op::And || op == Op::Or || op == Op::Xor || op == Op::Eqv || op == Op::Imp)
        return Logical(op, a, b);
    // Holds for comparisons too: Null = Null is Null, not True.
    if (a.IsNull() || b.IsNull()) return Value::Null();
    if (a.IsArray() || b.IsArray()) Throw(kTypeMismatch);
    switch (op) {
    case Op::Eq: return Value::Bool(Compare(a, b) == 0);
    case Op::Ne: return Value::Bool(Compare(a, b) != 0);
    case Op::Lt: return Value::Bool(Compare(a, b) < 0);
    case Op::Gt: return Value::Bool(Compare(a, b) > 0);
    case Op::Le: return Value::Bool(Compare(a, b) <= 0);
    case Op::Ge: return Value::Bool(Compare(a, b) >= 0);
    case Op::IntDiv:
    case Op::Mod: return Integral(op, a, b);
    case Op::Add:
        // "+" joins two strings (Empty counting as ""), and adds when a number takes part.
        if ((a.IsString() || a.IsEmpty()) && (b.IsString() || b.IsEmpty()) &&
            (a.IsString() || b.IsString()))
            return Value::Str(Concatenate(StringOrEmpty(a), StringOrEmpty(b)));
        // "1" + "2" is "12", but "1" + 2 is the number 3; two Empty operands also end up here and
        // give 0.
        return Arithmetic(op, a, b);
    default: return Arithmetic(op, a, b);
    }
}

Value ApplyUnary(Op op, const Value& operand) {
    const Value v = Dereference(operand);
    if (v.IsNull()) return Value::Null();
    if (op == Op::Not) {
        const Value a = LogicalOperand(v);
        if (a.type() == Type::Boolean) return Value::Bool(!a.boolean());
        // Not on a number flips its bits: Not 5 is -6.
        return IsLongKind(a) ? Value::Long(~ToLong(a)) : Value::Int(~ToLong(a));
    }
    switch (v.type()) {
    case Type::Empty: return Value::Int(0);
    case Type::Boolean:
    case Type::Integer: return Value::Int(-v.integer());
    case Type::Long: return Value::Long(-v.integer());
    case Type::Date: return Value::DateValue(-v.number());
    default: return Value::Dbl(-ToDouble(v));
    }
}

}  // namespace vbs
