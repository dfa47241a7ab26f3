// Cuts a program text into tokens: names (with their lower-case key, as the language ignores
// case), numbers, strings, operators and the ends of statements. Comments (' and Rem) and
// line continuations (" _" at a line's end) never reach the parser.
#pragma once

#include "script/vbs/VbsError.h"
#include "script/vbs/VbsValue.h"

#include <QString>

#include <vector>

namespace vbs {

enum class Tok { Name, Number, String, Op, Colon, LineEnd, TextEnd };

struct Token {
    Tok kind = Tok::TextEnd;
    QString text;  // the name, the string's value or the operator as written
    QString key;   // lower-case name
    Value number;
    SourcePos pos;
};

// The tokens of text, ending in TextEnd; a character the language has no use for, a broken
// number or an unterminated string throws CompileError.
std::vector<Token> Tokenize(const QString& text);

}  // namespace vbs
