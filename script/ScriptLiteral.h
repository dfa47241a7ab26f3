// Building script calls from outside text without letting the text change the code.
//
// Quick leave, board jumps, link and file opening, picture information and the screen lock run
// small code strings such as GotoBoard('...') whose arguments come from the screen, a link, a
// file name or the user. Every text goes in through PyStringLiteral: the literal is pure ASCII,
// escapes quotes, backslashes, line ends and every other byte, and gives back exactly the
// original text, so no text can close the literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A Python str literal (with its quotes) whose value is the GBK text decoded; bytes that are no
// GBK character come back as the lone surrogates U+DC80..U+DCFF, so the module's GBK encoder
// (surrogateescape) turns the value back into the very same bytes.
std::string PyStringLiteral(const std::string& gbk);

// One argument of a script call: a text (becomes a literal), an integer, or True/False.
struct ScriptArg {
    enum Kind { Text, Int, Bool } kind;
    std::string text;
    long long number = 0;

    ScriptArg(const std::string& t) : kind(Text), text(t) {}
    ScriptArg(const char* t) : kind(Text), text(t) {}
    ScriptArg(int n) : kind(Int), number(n) {}
    ScriptArg(long long n) : kind(Int), number(n) {}
    ScriptArg(bool b) : kind(Bool), number(b ? 1 : 0) {}
};

// A VBScript string literal (with its quotes) of GBK text: every double quote doubled, carriage
// returns and line feeds dropped. A double quote is never the second byte of a GBK character,
// so no text can end the literal early, and a line end cannot start a new statement.
std::string ToVbsLiteral(std::string_view gbk);

// "Name(arg, ...)\n" for RunScriptCode; name must be a plain identifier (else empty result).
std::string BuildScriptCall(const std::string& function, const std::vector<ScriptArg>& args);
