// Expressions, lowest precedence first: Imp, Eqv, Xor, Or, And, Not, the comparisons and Is,
// &, + -, Mod, \, * /, unary - (looser than ^), ^, then calls, members and the primaries.
#pragma once

#include "script/vbs/VbsAst.h"
#include "script/vbs/VbsTokenCursor.h"

#include <optional>

namespace vbs {

// kind(inner) with inner's position: a sign, Not, or parentheses.
ExprPtr WrapExpr(Expr::Kind kind, ExprPtr inner, Op op = Op::Neg);

class ExpressionParser {
public:
    explicit ExpressionParser(TokenCursor& cursor) : m_c(cursor) {}

    ExprPtr Parse();
    // A name with its calls and members: what an assignment writes or a statement calls.
    ExprPtr ParsePostfix();
    // An operand of a comparison (Case Is > operand).
    ExprPtr ParseConcat();
    // The comparison operator at the cursor, if one is there.
    std::optional<Op> ComparisonAt() const;
    // Where the "(" of the last argument list read stands.
    std::size_t LastCallOpen() const { return m_lastCallOpen; }

private:
    TokenCursor& m_c;
    std::size_t m_lastCallOpen = 0;
};

}  // namespace vbs
