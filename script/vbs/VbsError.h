// Script errors of the interpreter: compile errors found by the lexer and parser, and run-time
// errors raised while a script runs. Both carry the error numbers scripts test with Err.Number.
#pragma once

#include <QString>

namespace vbs {

// Error numbers scripts and users know from the language.
enum ErrorCode : int {
    kInvalidCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kArrayFixed = 10,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kOutOfStack = 28,
    kObjectNotSet = 91,
    kInvalidUseOfNull = 94,
    kObjectRequired = 424,
    kCannotCreateObject = 429,
    kNoSuchMember = 438,
    kWrongArgumentCount = 450,
    kNotACollection = 451,
    kVariableUndefined = 500,
    kIllegalAssignment = 501,
    kSyntaxError = 1002,
    kExpectedColon = 1003,
    kExpectedLParen = 1005,
    kExpectedRParen = 1006,
    kExpectedIdentifier = 1010,
    kExpectedEquals = 1011,
    kExpectedIf = 1012,
    kExpectedTo = 1013,
    kExpectedEnd = 1014,
    kExpectedFunction = 1015,
    kExpectedSub = 1016,
    kExpectedThen = 1017,
    kExpectedWend = 1018,
    kExpectedLoop = 1019,
    kExpectedNext = 1020,
    kExpectedCase = 1021,
    kExpectedSelect = 1022,
    kExpectedExpression = 1023,
    kExpectedStatement = 1024,
    kExpectedEndOfStatement = 1025,
    kExpectedInteger = 1026,
    kExpectedWhileUntil = 1027,
    kInvalidNumber = 1031,
    kInvalidCharacter = 1032,
    kUnterminatedString = 1033,
    kInvalidExit = 1039,
    kInvalidForVariable = 1040,
    kNameRedefined = 1041,
    kExpectedIn = 1046,
};

// The language's own wording for an error number ("Unknown runtime error" for others).
QString ErrorDescription(int code);

// Where an error happened: zero-based line and column of the parsed text; -1 until known.
struct SourcePos {
    int line = -1;
    int col = -1;
    bool Known() const { return line >= 0; }
};

// A compile error: the text does not run at all.
struct CompileError {
    int code;
    QString description;
    SourcePos pos;
};

// A run-time error; On Error Resume Next catches it, otherwise the run ends.
struct RuntimeError {
    int code;
    QString description;
    SourcePos pos;
    QString sourceLine;    // filled where the position becomes known
    bool located = false;  // position and source line are set
    // What Err.Raise names: the source (empty: the engine's own) and the help reference.
    QString source;
    QString helpFile;
    int helpContext = 0;
};

// The error with the standard wording, optionally naming what it is about ("...: 'name'").
RuntimeError MakeError(int code, const QString& about = QString());

[[noreturn]] void Throw(int code, const QString& about = QString());

// The source a runtime error names, in the host's report and in Err.Source.
inline const QString kRuntimeSource = QStringLiteral("VBScript runtime error");

}  // namespace vbs
