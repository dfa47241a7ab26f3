/*
 * Turns tokens into an Expr tree by recursive descent: each precedence level is a method that
 * takes its operands from the next tighter level, down to ParsePrimary. Parentheses and argument
 * lists start again at the loosest level through ParseExpression. The public entry points each
 * build a short-lived Reader over the same cursor and enter at the level their caller needs, so
 * tokens one call consumes are gone for the next. Names are not resolved here; the interpreter
 * decides at run time what they stand for.
 */
#include "script/vbs/VbsExpressionParser.h"

#include <functional>

namespace vbs {

ExprPtr WrapExpr(Expr::Kind kind, ExprPtr inner, Op op) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->op = op;
    // Read before inner is moved from; inner must not be null.
    e->pos = inner->pos;
    e->left = std::move(inner);
    return e;
}

namespace {

// Words ParsePrimary lets past its reserved-word check. True and False are missing because it
// handles them earlier.
bool IsLiteralWord(const QString& key) {
    return key == QLatin1String("empty") || key == QLatin1String("null") ||
           key == QLatin1String("nothing");
}

// One reading of an expression from the cursor; it keeps no state of its own but where the
// last argument list began.
class Reader {
public:
    Reader(TokenCursor& cursor, std::size_t& lastCallOpen)
        : m_c(cursor), m_lastCallOpen(lastCallOpen) {}

    ExprPtr ParseExpression() {
        TokenCursor::Nest nest(m_c);
        return ParseImp();
    }

    ExprPtr Binary(Op op, ExprPtr left, ExprPtr right, SourcePos pos) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Binary;
        e->op = op;
        e->pos = pos;
        e->left = std::move(left);
        e->right = std::move(right);
        return e;
    }
    // One left-associative level: operand {word-or-symbol operand}.
    ExprPtr LeftAssociative(const std::function<ExprPtr()>& operand,
                            const std::function<std::optional<Op>()>& opAt) {
        // For 8 - 3 - 2 left is 8, then Sub(8, 3), then Sub(Sub(8, 3), 2), which gives 3. Each
        // turn puts the tree one level deeper without recursion, hence a Link per turn besides the
        // Nest used where methods recurse.
        ExprPtr left = operand();
        TokenCursor::Chain chain(m_c);
        while (const std::optional<Op> op = opAt()) {
            chain.Link();
            // opAt merely looks, so the operator is consumed here. The node takes the operator's
            // position, not that of its left operand.
            const SourcePos pos = m_c.Next().pos;
            left = Binary(*op, std::move(left), operand(), pos);
        }
        return left;
    }
    std::optional<Op> WordOp(const char* word, Op op) const {
        return m_c.IsWord(word) ? std::optional<Op>(op) : std::nullopt;
    }
    std::optional<Op> SymbolOp(const char* symbol, Op op) const {
        return m_c.IsOp(symbol) ? std::optional<Op>(op) : std::nullopt;
    }

    ExprPtr ParseImp() {
        return LeftAssociative([this] { return ParseEqv(); },
                               [this] { return WordOp("imp", Op::Imp); });
    }
    ExprPtr ParseEqv() {
        return LeftAssociative([this] { return ParseXor(); },
                               [this] { return WordOp("eqv", Op::Eqv); });
    }
    ExprPtr ParseXor() {
        return LeftAssociative([this] { return ParseOr(); },
                               [this] { return WordOp("xor", Op::Xor); });
    }
    ExprPtr ParseOr() {
        // And sits one level tighter, so a Or b And c becomes Or(a, And(b, c)).
        return LeftAssociative([this] { return ParseAnd(); },
                               [this] { return WordOp("or", Op::Or); });
    }
    ExprPtr ParseAnd() {
        return LeftAssociative([this] { return ParseNot(); },
                               [this] { return WordOp("and", Op::And); });
    }

    ExprPtr ParseNot() {
        if (!m_c.IsWord("not")) return ParseComparison();
        TokenCursor::Nest nest(m_c);
        m_c.Next();
        // The operand is another Not or a whole comparison, so Not a = b means Not (a = b).
        return WrapExpr(Expr::Unary, ParseNot(), Op::Not);
    }

    std::optional<Op> ComparisonAt() const {
        if (m_c.IsWord("is")) return Op::Is;
        if (m_c.Peek().kind != Tok::Op) return std::nullopt;
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq},  {"<>", Op::Ne},
                                                         {"<", Op::Lt},  {">", Op::Gt},
                                                         {"<=", Op::Le}, {">=", Op::Ge}};
        // Whole token texts are compared, so "<" standing before "<=" in the table cannot match
        // too early.
        for (const auto& [text, op] : ops)
            if (m_c.Peek().text == QLatin1String(text)) return op;
        return std::nullopt;
    }

    ExprPtr ParseComparison() {
        // Comparisons chain like any other level: 1 < 2 < 3 compares the result of 1 < 2 with 3.
        return LeftAssociative([this] { return ParseConcat(); }, [this] { return ComparisonAt(); });
    }
    ExprPtr ParseConcat() {
        return LeftAssociative([this] { return ParseAdditive(); },
                               [this] { return SymbolOp("&", Op::Concat); });
    }
    ExprPtr ParseAdditive() {
        // Plus and minus share a level, so 10 - 4 + 3 is 9, while Mod binds tighter: 10 + 7 Mod 4
        // is 13.
        return LeftAssociative(
            [this] { return ParseMod(); },
            [this] { return m_c.IsOp("+") ? std::optional<Op>(Op::Add) : SymbolOp("-", Op::Sub); });
    }
    ExprPtr ParseMod() {
        return LeftAssociative([this] { return ParseIntDiv(); },
                               [this] { return WordOp("mod", Op::Mod); });
    }
    ExprPtr ParseIntDiv() {
        return LeftAssociative([this] { return ParseMultiplicative(); },
                               [this] { return SymbolOp("\\", Op::IntDiv); });
    }
    ExprPtr ParseMultiplicative() {
        return LeftAssociative(
            [this] { return ParseUnary(); },
            [this] { return m_c.IsOp("*") ? std::optional<Op>(Op::Mul) : SymbolOp("/", Op::Div); });
    }

    // A sign before an operand. Unary minus binds looser than ^ (-2^2 is -4), yet an exponent
    // may carry its own sign (2^-1).
    ExprPtr ParseSigned(ExprPtr (Reader::*operand)()) {
        // operand is the level to read once no sign is left: ParsePower for an ordinary operand,
        // ParsePostfix for an exponent. Each recursion takes one sign, so - -5 becomes
        // Neg(Neg(5)); a plus leaves no node behind.
        if (!m_c.IsOp("-") && !m_c.IsOp("+")) return (this->*operand)();
        TokenCursor::Nest nest(m_c);
        const bool negate = m_c.Next().text == QLatin1String("-");
        ExprPtr inner = ParseSigned(operand);
        if (!negate) return inner;
        return WrapExpr(Expr::Unary, std::move(inner), Op::Neg);
    }
    ExprPtr ParseUnary() { return ParseSigned(&Reader::ParsePower); }

    ExprPtr ParsePower() {
        ExprPtr left = ParsePostfix();
        TokenCursor::Chain chain(m_c);
        while (m_c.IsOp("^")) {
            chain.Link();
            const SourcePos pos = m_c.Next().pos;
            // The exponent stops before a further ^, which the loop then picks up: 2^3^2 is
            // (2^3)^2, or 64.
            left = Binary(Op::Pow, std::move(left), ParseSigned(&Reader::ParsePostfix), pos);
        }
        return left;
    }

    ExprPtr NameExpr(const Token& name) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Name;
        e->pos = name.pos;
        // The interpreter shows name in its errors and looks variables up by key.
        e->name = name.text;
        e->key = name.key;
        return e;
    }
    ExprPtr MemberExpr(ExprPtr object, const Token& member) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Member;
        e->pos = member.pos;
        e->name = member.text;
        e->key = member.key;
        e->left = std::move(object);
        return e;
    }
    // After "." any word names a member, reserved or not.
    const Token& ExpectMemberName() {
        if (!m_c.At(Tok::Name)) m_c.Fail(kExpectedIdentifier);
        return m_c.Next();
    }

    // Wraps what has been read so far at each turn: a(1).b(2) becomes Call(Member(Call(a, 1), b),
    // 2). An array element and a procedure call give the same Call node.
    ExprPtr ParsePostfix() {
        ExprPtr e = ParsePrimary();
        TokenCursor::Chain chain(m_c);
        for (;;) {
            if (m_c.IsOp("(") || m_c.IsOp(".")) chain.Link();
            if (m_c.IsOp("(")) {
                TokenCursor::Nest nest(m_c);
                auto call = std::make_unique<Expr>();
                call->kind = Expr::Call;
                call->pos = e->pos;
                const std::size_t open = m_c.Position();
                m_c.Next();
                // An empty list, as in f(), skips the loop and leaves args empty.
                while (!m_c.IsOp(")")) {
                    call->args.push_back(ParseExpression());
                    if (!m_c.IsOp(",")) break;
                    m_c.Next();
                }
                m_c.ExpectOp(")", kExpectedRParen);
                // Stored after the arguments, which may hold calls of their own: for f(g(1)) the
                // inner list writes first and f's "(" replaces it. An expression without an
                // argument list leaves the earlier value.
                m_lastCallOpen = open;
                call->left = std::move(e);
                e = std::move(call);
            } else if (m_c.IsOp(".")) {
                m_c.Next();
                e = MemberExpr(std::move(e), ExpectMemberName());
            } else {
                return e;
            }
        }
    }

    ExprPtr Literal(Value v, const Token& at) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Literal;
        e->pos = at.pos;
        e->value = std::move(v);
        return e;
    }

    ExprPtr ParsePrimary() {
        // t is still used after Next(), so the cursor must keep its tokens in place as it
        // advances.
        const Token& t = m_c.Peek();
        switch (t.kind) {
        case Tok::Number: m_c.Next(); return Literal(t.number, t);
        case Tok::String: m_c.Next(); return Literal(Value::Str(t.text), t);
        case Tok::Op:
            if (t.text == QLatin1String("(")) {
                TokenCursor::Nest nest(m_c);
                m_c.Next();
                ExprPtr inner = ParseExpression();
                m_c.ExpectOp(")", kExpectedRParen);
                // The parentheses stay in the tree because they matter to ByRef: the interpreter
                // shares a variable when the argument is a bare Name, so f((x)) passes a value
                // instead.
                return WrapExpr(Expr::Paren, std::move(inner));
            }
            // Relies on Fail not returning; otherwise control would run on into the name case.
            m_c.Fail(kExpectedExpression);
        case Tok::Name: break;
        default: m_c.Fail(kExpectedExpression);
        }
        if (t.key == QLatin1String("true") || t.key == QLatin1String("false")) {
            m_c.Next();
            return Literal(Value::Bool(t.key == QLatin1String("true")), t);
        }
        // Tested ahead of the general check so that New gets a message of its own.
        if (t.key == QLatin1String("new")) m_c.Unsupported(t, QStringLiteral("New"));
        // Checked before Next(), so the cursor still stands on the offending word when Fail is
        // called.
        if (IsReserved(t.key) && !IsLiteralWord(t.key)) m_c.Fail(kExpectedExpression);
        m_c.Next();
        if (t.key == QLatin1String("empty")) return Literal(Value(), t);
        if (t.key == QLatin1String("null")) return Literal(Value::Null(), t);
        if (t.key == QLatin1String("nothing")) return Literal(Value::Nothing(), t);
        return NameExpr(t);
    }

private:
    TokenCursor& m_c;
    std::size_t& m_lastCallOpen;
};

}  // namespace

// The Reader holds references, so the cursor's progress and the last "(" outlive it.
ExprPtr ExpressionParser::Parse() { return Reader(m_c, m_lastCallOpen).ParseExpression(); }

// Stops before signs, ^ and comparisons: in x = 1 the "=" stays unread, where Parse would take it
// as a comparison.
ExprPtr ExpressionParser::ParsePostfix() { return Reader(m_c, m_lastCallOpen).ParsePostfix(); }

ExprPtr ExpressionParser::ParseConcat() { return Reader(m_c, m_lastCallOpen).ParseConcat(); }

std::optional<Op> ExpressionParser::ComparisonAt() const {
    // This method is const and cannot lend out m_lastCallOpen for writing; ComparisonAt just
    // peeks, so a throwaway does.
    std::size_t unused = 0;
    return Reader(m_c, unused).ComparisonAt();
}

}  // namespace vbs
