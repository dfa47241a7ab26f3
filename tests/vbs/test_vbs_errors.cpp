// Script errors: compile errors refuse the text, run-time errors end the run; each names the
// error number, the zero-based line, the column (counted from 1, so that the host's marker of
// column - 1 dashes and a "v" stands under it) and the line's text.
#include "script/vbs/VbsValue.h"
#include "tests/vbs/RecordingSite.h"

#include <gtest/gtest.h>

namespace {

// Feeds short scripts to the engine and compares the error each leaves behind with the expected
// number and, in many cases, its position, source or text. The table drives one parameterised test
// in which a flag separates texts refused at compile time from those that fail while running.
// Tests outside the table keep one engine over several texts to show that it goes on working after
// an error. The limit tests push strings, arrays, recursion and nesting to extremes and expect
// code 7 for memory or 28 for depth instead of a crash.
struct ErrorCase {
    const char* name;
    const char* script;
    // True when the text is accepted and fails only once it runs. The flag is handed to
    // SingleError and also picks which of the two source names the test expects.
    bool compiles;
    int code;
    int line;
    // A compile error points at the offending token, or one past the end when the text runs out:
    // "x = 1 +" has 7 characters and gives 8. An unterminated string points at its opening quote.
    // A run-time error points at the start of its statement, so "  y = x / 0" gives 3, except the
    // undefined variable, which is located itself: b in "a = b + 1" gives 5.
    long column;
};

// A new row becomes a test of its own with no other registration. Quotes and line feeds are
// escaped here, so count columns in the unescaped text.
const ErrorCase kErrors[] = {
    {"invalid character at column 5", "x = #1#", false, 1032, 0, 5},
    {"a date literal naming no date", "x = #2/30/2020#", false, 1032, 0, 5},
    {"expression missing at the line end", "x = 1 +", false, 1023, 0, 8},
    {"unterminated string", "MsgBox \"abc", false, 1033, 0, 8},
    {"a JavaScript text", "function f() { return 1; }", false, 1032, 0, 14},
    {"missing Next", "For i = 1 To 3\n  MsgBox i", false, 1020, 1, 11},
    {"missing End If", "If x Then\nMsgBox 1\nElse", false, 1014, 2, 5},
    {"Exit For outside a loop", "x = 1\nExit For", false, 1039, 1, 6},
    {"Exit Sub inside a Function", "Function F\n  Exit Sub\nEnd Function", false, 1039, 1, 8},
    {"a name defined twice", "Dim a\nDim b, a", false, 1041, 1, 8},
    {"Class is not supported", "Class Foo\nEnd Class", false, 1002, 0, 1},
    {"End Function closing a Sub", "Sub A\nEnd Function", false, 1016, 1, 5},
    {"missing parenthesis", "x = (1", false, 1006, 0, 7},
    {"two statements on a line", "x = 1 y = 2", false, 1025, 0, 7},
    {"division by zero", "x = 1\n  y = x / 0", true, 11, 1, 3},
    {"undefined variable under Option Explicit", "Option Explicit\nDim a\na = b + 1", true, 500, 2,
     5},
    {"subscript out of range", "Dim a(2)\na(3) = 1", true, 9, 1, 1},
    {"type mismatch", "x = \"a\" * 2", true, 13, 0, 1},
    {"an undefined function", "   MsgBox Foo(1)", true, 13, 0, 4},
    {"wrong number of arguments", "x = Len()", true, 450, 0, 1},
    {"an error inside a Sub names its own line", "Sub S\n  x = 1 / 0\nEnd Sub\nS", true, 11, 1, 3},
    {"assigning a constant", "Const A = 1\nA = 2", true, 501, 1, 1},
    {"Set without an object", "Set x = 5", true, 424, 0, 1},
    {"a method of Nothing", "Set x = Nothing\nx.Run \"a\"", true, 91, 1, 1},
    {"For Each over a number", "For Each v In 5: Next", true, 451, 0, 1},
    {"overflow of CInt", "x = CInt(40000)", true, 6, 0, 1},
    {"a date beyond the calendar", "x = CStr(Now + 1E300)", true, 6, 0, 1},
};

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ReportNumberAndPosition) {
    const ErrorCase& c = GetParam();
    const VbsErrorInfo e = SingleError(QString::fromUtf8(c.script), c.compiles);
    EXPECT_EQ(e.code, c.code) << e.description.toStdString();
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.charPos, c.column);
    // value() yields an empty string for an index out of range, so a wrong line in the table fails
    // the comparison instead of stopping the program.
    EXPECT_EQ(e.sourceLine, QString::fromUtf8(c.script).split(u'\n').value(c.line));
    EXPECT_FALSE(e.description.isEmpty());
    EXPECT_EQ(e.source, c.compiles ? QStringLiteral("VBScript runtime error")
                                   : QStringLiteral("VBScript compilation error"));
}

// The cases run under the suite name Table/Errors, which keeps them apart from the plain
// TEST(Errors, ...) tests below.
INSTANTIATE_TEST_SUITE_P(Table, Errors, testing::ValuesIn(kErrors), CaseName());

TEST(Errors, TheRunEndsAtAnUncaughtErrorAndTheNextTextRuns) {
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    // ParseScriptText returns true although the run fails: the result tells that the text
    // compiled, and the run-time error arrives through the site.
    EXPECT_TRUE(engine->ParseScriptText("MsgBox 1\nx = 1 / 0\nMsgBox 2"));
    EXPECT_TRUE(engine->ParseScriptText("MsgBox 3"));
    EXPECT_EQ(site.output, QStringList({"1", "3"}));
    // ASSERT leaves the test here if nothing was recorded, before errors[0] is read.
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].description, QStringLiteral("Division by zero"));
}

// An error the script raises itself and does not catch is reported with its own source.
TEST(Errors, AnUncaughtRaiseNamesItsSource) {
    const VbsErrorInfo e = SingleError("x = 1\nErr.Raise 1000, \"mysrc\", \"my error\"");
    EXPECT_EQ(e.code, 1000);
    EXPECT_EQ(e.source, QStringLiteral("mysrc"));
    EXPECT_EQ(e.description, QStringLiteral("my error"));
    EXPECT_EQ(e.line, 1);
}

TEST(Errors, OtherObjectClassesAreNotAvailable) {
    const VbsErrorInfo e = SingleError("Set fs = CreateObject(\"Scripting.FileSystemObject\")");
    EXPECT_EQ(e.code, 429);
    EXPECT_TRUE(e.description.contains("'Scripting.FileSystemObject' is not available here"));
}

// Scripts that would exhaust the stack or the memory end with an error and leave the engine
// usable.
TEST(Limits, DeepRecursionIsOutOfStackSpace) {
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    // R has no stopping case, so the depth limit is what ends the calls.
    EXPECT_TRUE(engine->ParseScriptText("Function R(n)\n  R = R(n + 1)\nEnd Function\nx = R(1)"));
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].code, 28);
    EXPECT_EQ(site.errors[0].description, QStringLiteral("Out of stack space"));
    // The second text reuses R from the first, on the same engine. Resume Next turns the overflow
    // into a value the script can read, so Err.Number is 28 and the run goes on to MsgBox.
    EXPECT_TRUE(
        engine->ParseScriptText("On Error Resume Next\nx = R(1)\nMsgBox Err.Number & \" ok\""));
    EXPECT_EQ(site.output, QStringList({"28 ok"}));
}

TEST(Limits, HugeStringsAndArraysAreOutOfMemory) {
    // The two loops double s without an exit, so the error must end them. The other sizes are
    // reached in one step: Replace would give 10,000 x 10,000 characters, Dim 10,001 x 10,001
    // elements, and Join 34,000,000 characters from two pieces of half that.
    const char* scripts[] = {
        "s = \"x\"\nDo\n  s = s & s\nLoop",
        "s = \"x\"\nDo\n  s = s + s\nLoop",
        "s = Space(100000000)",
        "s = String(100000000, \"a\")",
        "s = Replace(String(10000, \"a\"), \"a\", Space(10000))",
        "ReDim a(100000000)",
        "Dim a(10000, 10000)",
        "s = Join(Array(Space(17000000), Space(17000000)), \"\")",
    };
    for (const char* script : scripts) EXPECT_EQ(SingleError(script).code, 7) << script;
}

TEST(Limits, StringsWithinTheLimitStillMayNotExhaustMemory) {
    // 101 strings of 10,000,000 characters pass 200 MiB well before the loop ends, even at one
    // byte a character, so the total has to trip and not a single string.
    vbs::SetMemoryBudget(200 * 1024 * 1024);
    const VbsErrorInfo e =
        SingleError("Dim a(100)\nFor i = 0 To 100\n  a(i) = Space(10000000)\nNext");
    // Restored ahead of the checks because the budget is not tied to an engine and would otherwise
    // stay lowered for later tests in the process.
    vbs::SetMemoryBudget(vbs::kMemoryBudgetBytes);
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.line, 2);
}

TEST(Limits, ArraysNestedDeeplyAreFreedWithoutRecursion) {
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    // Each round wraps the previous array in a new one, 100,000 levels deep. Assigning Empty drops
    // the outermost, and releasing the levels by nested calls would need as many stack frames.
    // "freed" shows that the script got past it.
    EXPECT_TRUE(engine->ParseScriptText("a = Array()\nFor i = 1 To 100000\n  a = Array(a)\nNext\n"
                                        "MsgBox UBound(a(0))\na = Empty\nMsgBox \"freed\""));
    EXPECT_EQ(site.output, QStringList({"0", "freed"}));
    EXPECT_TRUE(site.errors.empty());
}

TEST(Limits, DeeplyNestedTextsAreRefusedNotCrashedOn) {
    const QString parens = "x = " + QString(5000, u'(') + "1" + QString(5000, u')');
    QString ifs;
    // The blocks are never closed, yet 28 is expected and not 1014 for a missing End If: the depth
    // has to be noticed before the text ends.
    for (int i = 0; i < 5000; ++i) ifs += "If True Then\n";
    const QString signs = "x = " + QString(5000, u'-') + "1";
    const QString nots = "x = " + QString("Not ").repeated(5000) + "1";
    // This and the postfix and power chains have no nested brackets, but each operator takes the
    // result so far as an operand, so a tree built from them can be as deep as the parentheses.
    const QString chain = "x = 1" + QString(" & 1").repeated(5000);
    const QString postfix = "x = a" + QString("(1)").repeated(5000);
    const QString powers = "x = 2" + QString("^2").repeated(5000);
    for (const QString& text : {parens, ifs, signs, nots, chain, postfix, powers})
        EXPECT_EQ(SingleError(text, false).code, 28) << text.left(20).toStdString();
}

}  // namespace
