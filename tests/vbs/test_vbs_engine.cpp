// The VBScript engine from outside, through the calls the host makes: small scripts and what
// they show through a recording MsgBox, the programs their Shell.Run starts, and the errors
// they report (number, line, column, source line).
#include "tests/vbs/RecordingSite.h"

#include <gtest/gtest.h>

namespace {

// Feeds short scripts to an engine attached to a recording site and checks what the site
// collected. Table rows go through RunScript, which builds a fresh engine and joins the recorded
// prompts into one text to compare with the row's expected text. The dialog and Shell.Run tests
// use the same helper but set the site's answers first and read its other fields afterwards. The
// tests about definitions and states hold one engine themselves, because they check what survives
// between texts and how state changes start, hold back or stop a run.
struct ScriptCase {
    // Also becomes part of the test's name, with each character that is not a letter or digit
    // turned into "_", so "Err.Raise" gives "Err_Raise". Two rows must still differ after that
    // replacement, because GoogleTest requires unique parameter names.
    const char* name;
    // Read as UTF-8, as is the expected output, so rows may hold Chinese text directly.
    const char* script;
    const char* output;  // the MsgBox prompts, one per line
};

// Each call gets a new engine, so no variable or procedure carries over from an earlier call. The
// site belongs to the caller and keeps collecting: a second call on the same site appends to the
// first call's output unless the caller clears it.
QString RunScript(const char* script, RecordingSite& site) {
    auto engine = ConnectedEngine(site);
    // True means only that the text was accepted. A run-time error also leaves this true and shows
    // up in site.errors, so callers that care must look there.
    EXPECT_TRUE(engine->ParseScriptText(QString::fromUtf8(script)));
    // InputBox prompts are recorded in the same list and would be joined in too. A script that
    // shows nothing gives an empty text.
    return site.output.join(u'\n');
}

// Many rows print several results with no separator, so read them piece by piece: "20xz" is UBound
// 2, LBound 0, "x", an Empty element that prints as nothing, and "z". Some rows fix easily broken
// rules: -2 ^ 2 is -4 because the power binds before the minus, a finished For 1 To 3 leaves i at
// 4, and &HFFFF is -1 while &HFFFF& is 65535. Random numbers and the current time are tested by
// relations between values, since their exact values change.
const ScriptCase kStatements[] = {
    {"assignment and concatenation", "x = 1 + 2 : MsgBox x & \"a\"", "3a"},
    {"arithmetic operators",
     "MsgBox 7 \\ 2 & \" \" & 7 Mod 3 & \" \" & 2 ^ 3 & \" \" & -2 ^ 2 & \" \" & 7 / 2 & \" \" & "
     "10 - 2 - 3",
     "3 1 8 -4 3.5 5"},
    {"precedence", "MsgBox 1 + 2 * 3 & \",\" & (1 + 2) * 3 & \",\" & 2 ^ -1", "7,9,0.5"},
    {"comparisons",
     "MsgBox (1 < 2) & (2 <= 2) & (\"a\" <> \"b\") & (3 > 4) & (3 >= 4) & (\"10\" = 10) & (\"B\" < "
     "\"a\")",
     "TrueTrueTrueFalseFalseTrueTrue"},
    {"logical and bitwise",
     "MsgBox (True And False) & \" \" & (True Or False) & \" \" & (Not True) & \" \" & (True Xor "
     "True) & \" \" & "
     "(12 And 10) & \" \" & (12 Or 3) & \" \" & (Not 0)",
     "False True False False 8 15 -1"},
    {"numbers as the language prints them",
     "MsgBox 1 / 3 & \" \" & 0.1 + 0.2 & \" \" & 1E20 & \" \" & 32767 + 1 & \" \" & TypeName(32767 "
     "+ 1) & \" \" & "
     "TypeName(2147483647 + 1) & \" \" & &HFF & \" \" & &HFFFF",
     "0.333333333333333 0.3 1E+20 32768 Long Double 255 -1"},
    {"plus joins strings and adds numbers", "MsgBox \"1\" + \"2\" & \" \" & \"1\" + 2", "12 3"},
    {"block If with ElseIf and Else",
     "For Each v In Array(1, 5, 10)\n"
     "  If v < 3 Then\n    MsgBox \"small\"\n  ElseIf v < 7 Then\n    MsgBox \"mid\"\n"
     "  Else\n    MsgBox \"big\"\n  End If\nNext",
     "small\nmid\nbig"},
    {"one-line If with several statements and Else",
     "x = 5: If x > 3 Then MsgBox \"a\": MsgBox \"b\" Else MsgBox \"c\"\n"
     "If x < 3 Then MsgBox \"a\" Else MsgBox \"c\": MsgBox \"d\"",
     "a\nb\nc\nd"},
    {"Select Case with lists, ranges, Is and Case Else",
     "For Each v In Array(1, 3, 7, 12)\n  Select Case v\n    Case 1, 2: MsgBox \"one-two\"\n"
     "    Case 3 To 5\n      MsgBox \"three-five\"\n    Case Is > 10: MsgBox \"big\"\n"
     "    Case Else: MsgBox \"other\"\n  End Select\nNext",
     "one-two\nthree-five\nother\nbig"},
    {"For with Step up, down and fractional",
     "For i = 10 To 1 Step -3: s = s & i & \" \": Next: MsgBox s\n"
     "For i = 1 To 2 Step 0.5: t = t & i & \" \": Next: MsgBox t\n"
     "For i = 1 To 3: Next: MsgBox i\nFor i = 5 To 1: MsgBox \"never\": Next",
     "10 7 4 1 \n1 1.5 2 \n4"},
    {"Exit For and Exit Do",
     "For i = 1 To 10\n  If i = 3 Then Exit For\nNext\nMsgBox i\n"
     "Do\n  n = n + 1\n  If n >= 4 Then Exit Do\nLoop\nMsgBox n\n"
     "For i = 1 To 2\n  Do\n    Exit For\n  Loop\n  MsgBox \"never\"\nNext\nMsgBox \"out \" & i",
     "3\n4\nout 1"},
    {"Do While / Until at head and tail, While / Wend",
     "i = 0: Do While i < 3: i = i + 1: Loop: MsgBox i\n"
     "i = 0: Do Until i = 2: i = i + 1: Loop: MsgBox i\n"
     "i = 10: Do: i = i + 1: Loop While i < 5: MsgBox i\n"
     "i = 0: Do: i = i + 1: Loop Until i >= 3: MsgBox i\n"
     "i = 0: While i < 4: i = i + 1: Wend: MsgBox i",
     "3\n2\n11\n3\n4"},
    {"Sub and Function with ByRef and ByVal",
     "Sub AddOne(ByRef a, ByVal b)\n  a = a + 1\n  b = b + 1\nEnd Sub\n"
     "Function Twice(n)\n  Twice = n * 2\nEnd Function\n"
     "x = 1: y = 1\nAddOne x, y\nMsgBox x & \" \" & y & \" \" & Twice(21)\n"
     "Call AddOne(x, y)\nMsgBox x\nAddOne (x), y\nMsgBox x\n"
     "Sub Bump(v)\n  v = v + 10\nEnd Sub\nBump z\nMsgBox z",
     "2 1 42\n3\n3\n10"},
    {"recursion",
     "Function Fact(n)\n  If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd "
     "Function\nMsgBox Fact(10)",
     "3628800"},
    {"Exit Sub and Exit Function",
     "Function F(n)\n  F = \"early\"\n  If n > 0 Then Exit Function\n  F = \"late\"\nEnd Function\n"
     "Sub S\n  MsgBox \"in\"\n  Exit Sub\n  MsgBox \"never\"\nEnd Sub\nMsgBox F(1) & F(0)\nS",
     "earlylate\nin"},
    {"procedures called before their definition, without parentheses",
     "MsgBox Five + Five\nFunction Five: Five = 5: End Function", "10"},
    {"a statement call whose first argument begins with parentheses",
     "Sub P(a, b): MsgBox a & \"/\" & b: End Sub\nP (1) + 2, 3\nP (1), (2)", "3/3\n1/2"},
    {"a statement call with parentheses around several arguments",
     "Sub Show(a, b): MsgBox a & b: End Sub\nShow(\"x\", \"y\")", "xy"},
    {"arrays: Dim, ReDim Preserve, two dimensions, copies",
     "Dim a(2)\na(0) = \"x\": a(2) = \"z\"\nMsgBox UBound(a) & LBound(a) & a(0) & a(1) & a(2)\n"
     "ReDim b(1)\nb(1) = 5\nReDim Preserve b(3)\nMsgBox UBound(b) & b(1) & IsEmpty(b(3))\n"
     "ReDim b(2)\nMsgBox IsEmpty(b(1))\n"
     "Dim m(1, 2)\nm(1, 2) = 7\nMsgBox UBound(m, 2) & m(1, 2)\n"
     "c = a\nc(0) = \"changed\"\nMsgBox a(0) & c(0)\n"
     "Erase a\nMsgBox IsEmpty(a(0))",
     "20xz\n35True\nTrue\n27\nxchanged\nTrue"},
    {"For Each over an array made by Array()",
     "For Each w In Array(\"a\", 2, True): s = s & w: Next: MsgBox s", "a2True"},
    {"Option Explicit with Dim and Const",
     "Option Explicit\nConst Greeting = \"hi\"\nDim n\nn = 2\nMsgBox Greeting & n", "hi2"},
    {"Empty, Null, Nothing and the tests",
     "Set o = Nothing\nMsgBox IsEmpty(x) & IsNull(Null) & IsArray(Array()) & IsNumeric(\"12.5\") & "
     "IsNumeric(\"abc\") & "
     "(o Is Nothing) & IsObject(o) & (Null & \"x\") & UBound(Array())",
     "TrueTrueTrueTrueFalseTrueTruex-1"},
    {"string functions",
     "s = \"Hello World\"\n"
     "MsgBox Len(s) & \"/\" & Left(s, 2) & \"/\" & Right(s, 3) & \"/\" & Mid(s, 7) & \"/\" & "
     "Mid(s, 2, 3)\n"
     "MsgBox InStr(s, \"o\") & \"/\" & InStr(6, s, \"o\") & \"/\" & InStr(s, \"z\") & \"/\" & "
     "InStr(1, s, \"WORLD\", vbTextCompare) & \"/\" & InStrRev(s, \"o\") & \"/\" & InStrRev(s, "
     "\"o\", 7)\n"
     "MsgBox Replace(s, \"o\", \"0\") & \"/\" & Replace(\"aaa\", \"a\", \"b\", 1, 2) & \"/\" & "
     "UCase(s) & \"/\" & LCase(s)\n"
     "MsgBox \"[\" & Trim(\"  a b  \") & \"][\" & LTrim(\"  a \") & \"][\" & RTrim(\" a  \") & "
     "\"]\"\n"
     "MsgBox StrComp(\"a\", \"B\") & StrComp(\"a\", \"A\", 1) & Len(12345)",
     "11/He/rld/World/ell\n5/8/0/7/8/5\nHell0 W0rld/bba/HELLO WORLD/hello world\n[a b][a ][ "
     "a]\n105"},
    {"Split and Join",
     "p = Split(\"a,b,,c\", \",\")\n"
     "MsgBox UBound(p) & Join(p, \"-\") & UBound(Split(\"\")) & Join(Split(\"x y z\"), \"+\") & "
     "UBound(Split(\"a,b,c\", \",\", 2)) & Split(\"a,b,c\", \",\", 2)(1)",
     "3a-b--c-1x+y+z1b,c"},
    {"conversions round half to even",
     "MsgBox CStr(3.5) & \" \" & CInt(\"4.5\") & \" \" & CInt(5.5) & \" \" & CLng(\"123\") & \" \" "
     "& "
     "CDbl(\"1.25\") * 2 & \" \" & CBool(0) & \" \" & CBool(\"True\") & \" \" & TypeName(CLng(1))",
     "3.5 4 6 123 2.5 False True Long"},
    {"character and number functions",
     "MsgBox Chr(65) & Asc(\"a\") & \"[\" & Space(2) & \"]\" & String(3, \"x\") & "
     "StrReverse(\"abc\") & "
     "Int(-2.5) & Fix(-2.5) & Abs(-3) & Round(2.5) & Round(3.14159, 2) & Hex(255) & Sgn(-7) & "
     "Sqr(16)",
     "A97[  ]xxxcba-3-2323.14FF-14"},
    {"named constants",
     "MsgBox Len(vbCrLf) & Len(vbTab) & Asc(vbLf) & Asc(vbCr) & vbYesNo & vbOK & vbCancel & vbYes",
     "2110134126"},
    {"comments, Rem and line continuation",
     "' a comment\nx = 1 + _\n    2   ' trailing\nRem another comment\nMsgBox x: Rem after a colon",
     "3"},
    {"names ignore case", "DIM Abc: abc = 5: MSGBOX aBC & TRUE", "5True"},
    {"On Error Resume Next, Err and On Error GoTo 0",
     "On Error Resume Next\nx = 1 / 0\nMsgBox Err.Number & \" \" & "
     "Err.Description\nErr.Clear\nMsgBox Err.Number\n"
     "y = CInt(\"abc\")\nMsgBox Err\nOn Error GoTo 0\nMsgBox Err.Number",
     "11 Division by zero\n0\n13\n0"},
    {"an error in a called Sub resumes in the caller",
     "Sub Bad\n  MsgBox \"before\"\n  x = Array(1)(5)\n  MsgBox \"after\"\nEnd Sub\n"
     "On Error Resume Next\nBad\nMsgBox \"next \" & Err.Number",
     "before\nnext 9"},
    {"Err.Raise",
     "On Error Resume Next: Err.Raise 1234, \"src\", \"custom\": MsgBox Err.Number & "
     "Err.Description",
     "1234custom"},
    {"Rnd and Randomize",
     "Randomize\nr = Rnd\nMsgBox (r >= 0 And r < 1) & (Rnd(0) = r)\n"
     "x = Rnd(-3): y = Rnd: z = Rnd(-3): MsgBox (x = z) & (x <> y)",
     "TrueTrue\nTrueTrue"},
    {"dates from Now", "MsgBox TypeName(Now) & (Year(Now) > 2000) & (Now - Date < 1)",
     "DateTrueTrue"},
    {"Err.Raise with source, help file and help context",
     "On Error Resume Next\nErr.Raise 1000, \"mysrc\", \"my error\", \"help.chm\", 42\n"
     "MsgBox Err.Number & \"|\" & Err.Source & \"|\" & Err.Description & \"|\" & Err.HelpFile & "
     "\"|\" & Err.HelpContext\n"
     "Err.Clear\nx = 1 / 0\nMsgBox Err.Source & \"|\" & Err.HelpFile & \"|\" & Err.HelpContext",
     "1000|mysrc|my error|help.chm|42\nVBScript runtime error||0"},
    {"vbObjectError",
     "On Error Resume Next\nErr.Raise vbObjectError + 513, \"app\", \"mine\"\n"
     "MsgBox vbObjectError & \" \" & (Err.Number - vbObjectError) & \" \" & "
     "TypeName(vbObjectError) & \" \" & Hex(Err.Number)",
     "-2147221504 513 Long 80040201"},
    {"date literals, month first or year first, with times",
     "d = #3/4/2020#\nMsgBox TypeName(d) & \" \" & Year(d) & \"-\" & Month(d) & \"-\" & Day(d) & "
     "\" \" & "
     "(d = #2020-03-04#) & \" \" & (#2020/3/5# - d) & \" \" & d\n"
     "t = #3/4/2020 1:45:10 PM#\nMsgBox Hour(t) & \":\" & Minute(t) & \":\" & Second(t) & \" \" & "
     "#13:30# & \" \" & "
     "Year(#12/31/99#) & \" \" & #2020-03-04 08:05#",
     "Date 2020-3-4 True 1 2020/3/4\n13:45:10 13:30:00 1999 2020/3/4 8:05:00"},
    {"hexadecimal and octal with the Long mark",
     "MsgBox &HFFFF& & \" \" & TypeName(&HFFFF&) & \" \" & &HFFFF & \" \" & TypeName(&HFFFF) & \" "
     "\" & &HFFFFFFFF& & \" \" & "
     "&H10000 & \" \" & &O177777& & \" \" & &H1F&",
     "65535 Long -1 Integer -1 65536 65535 31"},
    {"Asc and Chr in the GBK code page, AscW and ChrW in Unicode",
     "MsgBox Asc(\"中\") & \" \" & Hex(Asc(\"中文\")) & \" \" & Chr(Asc(\"中\")) & Chr(&HCEC4&) & "
     "\" \" & "
     "AscW(\"中\") & \" \" & Asc(\"A\") & \" \" & TypeName(Asc(\"中\"))",
     "-10544 D6D0 中文 20013 65 Integer"},
    {"Unicode text stays whole", "MsgBox Len(\"水木清华\") & Mid(\"水木清华\", 2, 2) & ChrW(27700)",
     "4木清水"},
};

// Carries no state of its own; each row runs as a separate test with its own site, so one failing
// row does not affect the others.
class Statements : public testing::TestWithParam<ScriptCase> {};

TEST_P(Statements, ShowWhatTheScriptComputes) {
    RecordingSite site;
    // The run happens while this comparison is evaluated, so the errors can only be examined after
    // it.
    EXPECT_EQ(RunScript(GetParam().script, site), QString::fromUtf8(GetParam().output));
    // Matching output is not enough: an error after the last MsgBox would leave the output
    // correct. Errors a script handles with On Error Resume Next must not arrive here, so the row
    // dividing by zero under it passes only if the site hears nothing.
    for (const VbsErrorInfo& e : site.errors)
        ADD_FAILURE() << e.code << " " << e.description.toStdString() << " at " << e.line << ":"
                      << e.charPos;
}

// The last argument builds readable names from the rows, so a single row can be picked with a test
// filter instead of by its index.
INSTANTIATE_TEST_SUITE_P(Table, Statements, testing::ValuesIn(kStatements), CaseName());

// Follows answers from the site back into the script, then checks the arguments the script's calls
// hand to the site.
TEST(Dialogs, MsgBoxAndInputBoxGoThroughTheSite) {
    RecordingSite site;
    // Only the first MsgBox takes this 6, which equals vbYes and so leads to "yes". Later boxes
    // find the queue empty and get 1.
    site.messageAnswers = {6};
    // The first InputBox takes "abc"; the second finds nothing left, which the site reports as no
    // value and the script sees as Empty.
    site.inputAnswers = {QStringLiteral("abc")};
    RunScript(
        "r = MsgBox(\"Sure?\", vbYesNo + vbQuestion, \"Ask\")\nIf r = vbYes Then MsgBox \"yes\"\n"
        "MsgBox InputBox(\"Name?\", \"T\", \"def\")\nMsgBox IsEmpty(InputBox(\"Again?\"))",
        site);
    // An InputBox entry comes before the MsgBox that shows its answer, because the argument is
    // evaluated first. Omitted default text is recorded as empty, hence the closing colon in
    // "InputBox:Again?:".
    EXPECT_EQ(site.output, QStringList({"Sure?", "yes", "InputBox:Name?:def", "abc",
                                        "InputBox:Again?:", "True"}));
    // These belong to the last MsgBox, which gave neither buttons nor title, so they show the
    // defaults. The field starts at -1, so 0 proves that a value was passed.
    EXPECT_EQ(site.lastButtons, 0);
    EXPECT_EQ(site.lastTitle, QStringLiteral("VBScript"));
    site.output.clear();
    RunScript("MsgBox \"x\", vbYesNo + vbQuestion, \"Ask\"", site);
    // vbYesNo is 4 and vbQuestion is 32; the sum must reach the site unchanged.
    EXPECT_EQ(site.lastButtons, 4 + 32);
    EXPECT_EQ(site.lastTitle, QStringLiteral("Ask"));
}

// Three calls cover a quoted path with waiting, shell characters with the optional arguments left
// out, and an explicit window style of 0.
TEST(ShellRun, SplitsTheCommandLineIntoArgumentsWithoutAShell) {
    RecordingSite site;
    // The site returns this for every program; the script keeps only the first result, in r.
    site.exitCode = 3;
    RunScript("Set sh = CreateObject(\"WScript.Shell\")\n"
              "r = sh.Run(\"\"\"/opt/my tools/get\"\" -u \"\"http://a/b?c=1&d=2\"\" x\", 1, True)\n"
              "MsgBox r\nsh.Run \"viewer pic.jpg; rm -rf /\"\nsh.Run \"a\", 0",
              site);
    // Stops the test here if a run is missing, since the lines below index into the list.
    ASSERT_EQ(site.runs.size(), 3u);
    // Doubled quotes in a script string stand for one quote, so the path arrives quoted and its
    // space does not split it. The & in the address stays an ordinary character.
    EXPECT_EQ(site.runs[0].argv,
              QStringList({"/opt/my tools/get", "-u", "http://a/b?c=1&d=2", "x"}));
    EXPECT_EQ(site.runs[0].style, 1);
    EXPECT_TRUE(site.runs[0].wait);
    // The semicolon stays attached to "pic.jpg;" and the words after it are plain arguments of
    // viewer, so no second command comes into being.
    EXPECT_EQ(site.runs[1].argv, QStringList({"viewer", "pic.jpg;", "rm", "-rf", "/"}));
    // Leaving out the third argument means not waiting.
    EXPECT_FALSE(site.runs[1].wait);
    EXPECT_EQ(site.runs[2].style, 0);
    EXPECT_EQ(site.output, QStringList({"3"}));
    EXPECT_TRUE(site.errors.empty());
}

// One engine takes all four texts, so this covers both using earlier definitions and replacing
// them.
TEST(Definitions, StayDefinedForLaterTexts) {
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    ASSERT_TRUE(engine->ParseScriptText(
        "Function Add(a, b): Add = a + b: End Function\nDim total\nConst Step2 = 2\ntotal = 1"));
    // Uses the procedure, variable and constant of the first text: Add(1, 2) gives 3.
    ASSERT_TRUE(engine->ParseScriptText("total = Add(total, Step2)\nMsgBox total"));
    // The same text run again (as the host reloads a script file) redefines without complaint.
    const QString again =
        "Option Explicit\nDim use\nSub AddLink(url)\n  MsgBox use & \" \" & url\nEnd Sub\n";
    ASSERT_TRUE(engine->ParseScriptText(again + "use=1\nAddLink(\"http://x\")"));
    ASSERT_TRUE(engine->ParseScriptText(again + "use=2\nAddLink(\"http://y\")"));
    EXPECT_EQ(site.output, QStringList({"3", "1 http://x", "2 http://y"}));
    EXPECT_TRUE(site.errors.empty());
}

// Walks the engine through its states in order; each step depends on the one before it.
TEST(States, GlobalCodeRunsWhenConnected) {
    RecordingSite site;
    auto engine = CreateVbsEngine();
    EXPECT_FALSE(engine->ParseScriptText("MsgBox 0"));  // not initialised yet
    ASSERT_TRUE(engine->SetScriptSite(&site));
    ASSERT_TRUE(engine->InitNew());
    EXPECT_EQ(engine->GetScriptState(), IVbsEngine::State::Initialized);
    // Accepted but held back: before the engine is connected, parsing succeeds without running
    // global code, which the empty output confirms.
    ASSERT_TRUE(engine->ParseScriptText("MsgBox 1"));
    EXPECT_TRUE(site.output.isEmpty());
    // Connecting runs the held text, giving "1". From then on a text runs within the
    // ParseScriptText call itself, giving "2".
    ASSERT_TRUE(engine->SetScriptState(IVbsEngine::State::Connected));
    ASSERT_TRUE(engine->ParseScriptText("MsgBox 2"));
    ASSERT_TRUE(engine->SetScriptState(IVbsEngine::State::Connected));  // nothing left to run
    EXPECT_EQ(site.output, QStringList({"1", "2"}));
    EXPECT_EQ(engine->GetScriptState(), IVbsEngine::State::Connected);
    EXPECT_FALSE(engine->IsRunning());
}

TEST(States, DisconnectFromABreathEndsAnEndlessLoopAndRunsAreNotReentered) {
    // Declared before the engine, so it is destroyed after it and the engine's pointer to the site
    // stays valid for the engine's whole life.
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    // reentryRefused starts true and is combined with each breath's result, so a single accepted
    // call turns it false for good.
    bool reentryRefused = true, runningSeen = false;
    // Called by the engine from inside the running script, so everything in here acts on an engine
    // in the middle of a run.
    site.onBreathe = [&] {
        runningSeen = engine->IsRunning();
        // Both ways of starting code must fail during a run: parsing another text and connecting
        // again. They are tried before the disconnect below, so the refusal comes from the run in
        // progress.
        reentryRefused = reentryRefused && !engine->ParseScriptText("MsgBox \"inner\"") &&
                         !engine->SetScriptState(IVbsEngine::State::Connected);
        // The site counts a breath before calling this, so 5 means the fifth call. This is what
        // ends the first loop; without it the test would hang.
        if (site.breaths == 5) engine->SetScriptState(IVbsEngine::State::Disconnected);
    };
    // Being stopped midway still counts as an accepted text, so the result is true.
    EXPECT_TRUE(engine->ParseScriptText("Do\nLoop\nMsgBox \"after\""));
    // An exact count: once disconnected, the script takes no further breath.
    EXPECT_EQ(site.breaths, 5);
    EXPECT_TRUE(runningSeen);
    EXPECT_TRUE(reentryRefused);
    EXPECT_FALSE(engine->IsRunning());
    EXPECT_EQ(engine->GetScriptState(), IVbsEngine::State::Disconnected);
    // Neither "inner" from the refused call nor "after" from behind the loop may appear.
    EXPECT_TRUE(site.output.isEmpty());
    // Stopping a script this way is not reported as an error.
    EXPECT_TRUE(site.errors.empty());

    // Stopped, the engine runs the next text once connected again; the loop with a body ends too.
    site.onBreathe = [&] {
        // The count goes on from 5, so the second script is stopped at its seventh breath.
        if (site.breaths == 12) engine->SetScriptState(IVbsEngine::State::Disconnected);
    };
    // The engine is still disconnected, so the text is taken but waits for the next connect. On
    // Error Resume Next is there to show that a script cannot carry on past a stop as if it were
    // an ordinary error.
    ASSERT_TRUE(engine->ParseScriptText(
        "MsgBox \"again\"\nOn Error Resume Next\nDo: n = n + 1: Loop While True"));
    // Runs the waiting text and returns only after the breath handler has disconnected the engine
    // again.
    ASSERT_TRUE(engine->SetScriptState(IVbsEngine::State::Connected));
    EXPECT_EQ(site.output, QStringList({"again"}));
    EXPECT_EQ(site.breaths, 12);
}

}  // namespace
