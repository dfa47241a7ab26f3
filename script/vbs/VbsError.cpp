/*
 * Turns error numbers into the errors the interpreter throws. Throw builds its exception with
 * MakeError, which takes the wording from ErrorDescription and adds the name concerned, if there
 * is one. Compile and run-time numbers share one table. The errors made here carry no position,
 * which has to be filled in by code that knows where the script stood.
 */
#include "script/vbs/VbsError.h"

#include <unordered_map>

namespace vbs {

QString ErrorDescription(int code) {
    // Built once, on the first call. The texts are plain ASCII, which fromLatin1 below converts
    // unchanged.
    static const std::unordered_map<int, const char*> texts = {
        {kInvalidCall, "Invalid procedure call or argument"},
        {kOverflow, "Overflow"},
        {kOutOfMemory, "Out of memory"},
        {kSubscriptOutOfRange, "Subscript out of range"},
        {kArrayFixed, "This array is fixed or temporarily locked"},
        {kDivisionByZero, "Division by zero"},
        {kTypeMismatch, "Type mismatch"},
        {kOutOfStack, "Out of stack space"},
        {kObjectNotSet, "Object variable not set"},
        {kInvalidUseOfNull, "Invalid use of Null"},
        {kObjectRequired, "Object required"},
        {kCannotCreateObject, "ActiveX component can't create object"},
        {kNoSuchMember, "Object doesn't support this property or method"},
        {kWrongArgumentCount, "Wrong number of arguments or invalid property assignment"},
        {kNotACollection, "Object not a collection"},
        {kVariableUndefined, "Variable is undefined"},
        {kIllegalAssignment, "Illegal assignment"},
        {kSyntaxError, "Syntax error"},
        {kExpectedColon, "Expected ':'"},
        {kExpectedLParen, "Expected '('"},
        {kExpectedRParen, "Expected ')'"},
        {kExpectedIdentifier, "Expected identifier"},
        {kExpectedEquals, "Expected '='"},
        {kExpectedIf, "Expected 'If'"},
        {kExpectedTo, "Expected 'To'"},
        {kExpectedEnd, "Expected 'End'"},
        {kExpectedFunction, "Expected 'Function'"},
        {kExpectedSub, "Expected 'Sub'"},
        {kExpectedThen, "Expected 'Then'"},
        {kExpectedWend, "Expected 'Wend'"},
        {kExpectedLoop, "Expected 'Loop'"},
        {kExpectedNext, "Expected 'Next'"},
        {kExpectedCase, "Expected 'Case'"},
        {kExpectedSelect, "Expected 'Select'"},
        {kExpectedExpression, "Expected expression"},
        {kExpectedStatement, "Expected statement"},
        {kExpectedEndOfStatement, "Expected end of statement"},
        {kExpectedInteger, "Expected integer constant"},
        {kExpectedWhileUntil, "Expected 'While' or 'Until'"},
        {kInvalidNumber, "Invalid number"},
        {kInvalidCharacter, "Invalid character"},
        {kUnterminatedString, "Unterminated string constant"},
        {kInvalidExit, "Invalid 'exit' statement"},
        {kInvalidForVariable, "Invalid 'for' loop control variable"},
        {kNameRedefined, "Name redefined"},
        {kExpectedIn, "Expected 'In'"},
    };
    auto it = texts.find(code);
    // An unlisted number is no failure, since scripts can raise numbers of their own.
    return it == texts.end() ? QStringLiteral("Unknown runtime error")
                             : QString::fromLatin1(it->second);
}

RuntimeError MakeError(int code, const QString& about) {
    QString text = ErrorDescription(code);
    // Code 13 about x reads "Type mismatch: 'x'"; without a name the standard wording stands
    // alone.
    if (!about.isEmpty()) text += QStringLiteral(": '%1'").arg(about);
    // The braces zero the plain members, while pos starts as unknown and located as false through
    // their own defaults.
    RuntimeError error{};
    error.code = code;
    error.description = text;
    return error;
}

// Does not return, so value-returning callers need no return statement after it.
void Throw(int code, const QString& about) { throw MakeError(code, about); }

}  // namespace vbs
