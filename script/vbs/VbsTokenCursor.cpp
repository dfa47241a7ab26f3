/*
 * Gives the parser its checked steps, its error exits and its depth limits. The Expect methods
 * test the current token and move on only if it fits; otherwise Fail throws a CompileError that
 * carries a token's position. Nest and Chain both count on the cursor's one tree depth and give
 * their share back when they go out of scope, so each must live as long as the part of the text it
 * counts.
 */
#include "script/vbs/VbsTokenCursor.h"

#include <QSet>

namespace vbs {

namespace {

// Parentheses and blocks nest at most kMaxNesting deep, and no expression tree (operator
// chains such as a & b & c count too) grows deeper than kMaxTreeDepth.
constexpr int kMaxNesting = 200;
constexpr int kMaxTreeDepth = 1000;

}  // namespace

bool IsReserved(const QString& key) {
    static const QSet<QString> words = {
        "and",      "byref",    "byval",  "call",  "case",    "class", "const", "dim",    "do",
        "each",     "else",     "elseif", "empty", "end",     "eqv",   "erase", "exit",   "false",
        "for",      "function", "goto",   "if",    "imp",     "in",    "is",    "let",    "loop",
        "mod",      "new",      "next",   "not",   "nothing", "null",  "on",    "option", "or",
        "preserve", "private",  "public", "redim", "select",  "set",   "sub",   "then",   "true",
        "until",    "wend",     "while",  "with",  "xor",
    };
    // The match is exact and the words are in lower case, so callers pass a token's key.
    return words.contains(key);
}

void TokenCursor::Fail(int code, const Token& at) const {
    throw CompileError{code, ErrorDescription(code), at.pos};
}

void TokenCursor::ExpectWord(const char* key, int code) {
    if (!IsWord(key)) Fail(code);
    Next();
}

void TokenCursor::ExpectOp(const char* op, int code) {
    if (!IsOp(op)) Fail(code);
    Next();
}

const Token& TokenCursor::ExpectName() {
    if (!At(Tok::Name) || IsReserved(Peek().key)) Fail(kExpectedIdentifier);
    return Next();
}

void TokenCursor::Unsupported(const Token& at, const QString& what) const {
    throw CompileError{
        kSyntaxError,
        QStringLiteral("Syntax error: '%1' is not supported by this script engine").arg(what),
        at.pos};
}

TokenCursor::Nest::Nest(TokenCursor& c) : m_c(c) {
    // A level counts towards both limits, so 150 open levels leave room for 850 links.
    if (++m_c.m_depth > kMaxNesting || ++m_c.m_treeDepth > kMaxTreeDepth) m_c.Fail(kOutOfStack);
}

TokenCursor::Nest::~Nest() {
    --m_c.m_depth;
    --m_c.m_treeDepth;
}

void TokenCursor::Chain::Link() {
    // Counted before the check can throw, so that the destructor takes back exactly what was
    // added.
    ++m_links;
    if (++m_c.m_treeDepth > kMaxTreeDepth) m_c.Fail(kOutOfStack);
}

}  // namespace vbs
