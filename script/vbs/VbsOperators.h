// The language's operators on values: arithmetic with its subtype promotion (Integer grows to
// Long, Long to Double), concatenation, comparisons and the logical/bitwise words.
#pragma once

#include "script/vbs/VbsAst.h"
#include "script/vbs/VbsValue.h"

namespace vbs {

Value ApplyBinary(Op op, const Value& left, const Value& right);
Value ApplyUnary(Op op, const Value& operand);

// -1, 0 or 1: numbers by value, strings by code units (or ignoring case with textCompare);
// a numeric string meets a number as that number, any other string is greater than numbers.
int Compare(const Value& left, const Value& right, bool textCompare = false);

// Concatenation as "&" does it, with the string length guard.
QString Concatenate(const QString& left, const QString& right);

}  // namespace vbs
