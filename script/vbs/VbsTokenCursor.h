// Walking the token list for the parser: looking ahead, taking tokens, the errors for what
// does not fit, and the depth guards that keep deeply nested texts from overflowing the stack.
#pragma once

#include "script/vbs/VbsLexer.h"

#include <vector>

namespace vbs {

// Words that are never names of variables or procedures.
bool IsReserved(const QString& key);

class TokenCursor {
public:
    explicit TokenCursor(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    const Token& Peek(std::size_t ahead = 0) const {
        return m_tokens[std::min(m_at + ahead, m_tokens.size() - 1)];
    }
    const Token& Next() { return m_tokens[std::min(m_at++, m_tokens.size() - 1)]; }
    bool At(Tok kind) const { return Peek().kind == kind; }
    bool IsWord(const char* key, std::size_t ahead = 0) const {
        return Peek(ahead).kind == Tok::Name && Peek(ahead).key == QLatin1String(key);
    }
    bool IsOp(const char* op) const {
        return Peek().kind == Tok::Op && Peek().text == QLatin1String(op);
    }
    std::size_t Position() const { return m_at; }
    void Rewind(std::size_t position) { m_at = position; }

    [[noreturn]] void Fail(int code, const Token& at) const;
    [[noreturn]] void Fail(int code) const { Fail(code, Peek()); }
    void ExpectWord(const char* key, int code);
    void ExpectOp(const char* op, int code);
    // A name that is no reserved word.
    const Token& ExpectName();
    // A statement or word of the language this engine does not run: a clear error rather than
    // a puzzle.
    [[noreturn]] void Unsupported(const Token& at, const QString& what) const;

    // One level of parentheses or blocks: a text nested beyond reason is an error, never a
    // stack overflow.
    class Nest {
    public:
        explicit Nest(TokenCursor& c);
        ~Nest();
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        TokenCursor& m_c;
    };

    // Each link of an operator or postfix chain makes the tree one deeper, and walking and
    // freeing the tree recurses as deep.
    class Chain {
    public:
        explicit Chain(TokenCursor& c) : m_c(c) {}
        ~Chain() { m_c.m_treeDepth -= m_links; }
        void Link();
        Chain(const Chain&) = delete;
        Chain& operator=(const Chain&) = delete;

    private:
        TokenCursor& m_c;
        int m_links = 0;
    };

private:
    std::vector<Token> m_tokens;
    std::size_t m_at = 0;
    int m_depth = 0;
    int m_treeDepth = 0;
};

}  // namespace vbs
