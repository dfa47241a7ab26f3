/*
 * Turns the token list into a Program by recursive descent. Run reads one top-level item at a
 * time: procedures go to one list and other statements to the global code, with ParseStatement
 * choosing a parser by the first word. Block parsers stop in front of a closing word and leave it
 * for their caller to check, which is how nesting errors are found. Statement and expression
 * parsing share one token cursor, so each carries on where the other stopped. Loop depth, the
 * current procedure and the declared names are kept in members, and a CompileError abandons the
 * whole parse.
 */
#include "script/vbs/VbsParser.h"

#include "script/vbs/VbsExpressionParser.h"
#include "script/vbs/VbsLexer.h"

#include <QRegularExpression>
#include <QSet>

namespace vbs {

namespace {

// Statements of the language this engine does not run: a clear error rather than a puzzle.
bool IsUnsupportedStatement(const QString& key) {
    static const QSet<QString> words = {"class", "with",    "property",     "goto",
                                        "new",   "execute", "executeglobal"};
    return words.contains(key);
}

// Statements, blocks and procedures; expressions are the ExpressionParser's.
class Parser : private TokenCursor {
public:
    explicit Parser(std::vector<Token> tokens) : TokenCursor(std::move(tokens)) {}

    // Option Explicit can stand anywhere at the top level and still covers the whole text, since
    // the flag is copied to the procedures only after the loop.
    Program Run() {
        Program program;
        for (;;) {
            SkipSeparators();
            if (At(Tok::TextEnd)) break;
            if (StartsProcedure()) {
                program.procedures.push_back(ParseProcedure());
                // Procedures share m_globalNames with global Dim and Const, so a Sub named like an
                // already declared variable is refused.
                DefineGlobal(*program.procedures.back());
            } else if (IsWord("option")) {
                Next();
                ExpectWord("explicit", kSyntaxError);
                m_explicit = true;
            } else {
                program.globalCode.push_back(ParseStatement());
            }
            ExpectStatementEnd();
        }
        program.explicitVariables = m_explicit;
        for (auto& procedure : program.procedures) procedure->explicitVariables = m_explicit;
        return program;
    }

private:
    // --- statement ends ---
    bool AtStatementEnd() const {
        // Inside a one-line If, Else ends the statement before it; in "If a Then f Else g" the
        // call of f would otherwise run on into the Else.
        return At(Tok::LineEnd) || At(Tok::Colon) || At(Tok::TextEnd) ||
               (m_inlineIf > 0 && IsWord("else"));
    }
    void ExpectStatementEnd() const {
        if (!AtStatementEnd()) Fail(kExpectedEndOfStatement);
    }
    void SkipSeparators() {
        while (At(Tok::LineEnd) || At(Tok::Colon)) Next();
    }

    // --- expressions ---
    ExprPtr ParseExpression() { return m_expressions.Parse(); }
    ExprPtr ParsePostfix() { return m_expressions.ParsePostfix(); }

    // --- definitions ---
    void DefineName(QSet<QString>& names, const QString& key, SourcePos at) {
        // Thrown directly because the error belongs at the name, which the cursor has already
        // passed.
        if (names.contains(key))
            throw CompileError{kNameRedefined, ErrorDescription(kNameRedefined), at};
        names.insert(key);
    }
    void DefineGlobal(const Procedure& procedure) {
        DefineName(m_globalNames, procedure.key, procedure.pos);
    }
    QSet<QString>& CurrentNames() { return m_procedure ? m_localNames : m_globalNames; }

    bool StartsProcedure() const {
        // Only looks ahead and takes nothing, so "Public x" can still go to ParseDim.
        std::size_t i = 0;
        if (IsWord("public") || IsWord("private")) ++i;
        if (IsWord("default", i)) ++i;
        return IsWord("sub", i) || IsWord("function", i);
    }

    std::shared_ptr<Procedure> ParseProcedure() {
        if (IsWord("public") || IsWord("private")) Next();
        if (IsWord("default")) Next();
        auto procedure = std::make_shared<Procedure>();
        procedure->isFunction = IsWord("function");
        Next();
        const Token& name = ExpectName();
        procedure->name = name.text;
        procedure->key = name.key;
        procedure->pos = name.pos;
        // One set is enough, because ParseBlock refuses a procedure inside a block. Parameters go
        // in as well, so "Dim a" in the body of "Sub s(a)" is a redefinition.
        m_localNames.clear();
        if (IsOp("(")) {
            Next();
            while (!IsOp(")")) {
                Parameter param;
                if (IsWord("byval") || IsWord("byref"))
                    param.byRef = Next().key == QLatin1String("byref");
                const Token& p = ExpectName();
                param.name = p.text;
                param.key = p.key;
                DefineName(m_localNames, p.key, p.pos);
                if (IsOp("(")) {
                    Next();
                    ExpectOp(")", kExpectedRParen);
                }
                procedure->params.push_back(param);
                if (!IsOp(",")) break;
                Next();
            }
            ExpectOp(")", kExpectedRParen);
        }
        ExpectStatementEnd();
        // Set for the body only: it sends declarations to the local names and tells ParseExit what
        // may be left. Nothing resets it after a throw, since the parser is dropped then.
        m_procedure = procedure.get();
        procedure->body = ParseBlock();
        m_procedure = nullptr;
        ExpectWord("end", kExpectedEnd);
        // The closing word has to match the opening one, so a Sub closed by End Function is an
        // error.
        ExpectWord(procedure->isFunction ? "function" : "sub",
                   procedure->isFunction ? kExpectedFunction : kExpectedSub);
        return procedure;
    }

    // --- blocks ---
    // Statements up to a word that closes or divides the enclosing block (End, Else, Next, ...).
    Block ParseBlock() {
        Nest nest(*this);
        Block block;
        for (;;) {
            SkipSeparators();
            // The closing word isn't taken. A wrong one, such as a Next where a procedure should
            // reach End Sub, is reported by the caller, which asks for its own word; so is a text
            // that just stops.
            if (At(Tok::TextEnd) || ClosesBlock()) return block;
            if (StartsProcedure()) Fail(kSyntaxError);
            block.push_back(ParseStatement());
            ExpectStatementEnd();
        }
    }
    bool ClosesBlock() const {
        return IsWord("end") || IsWord("else") || IsWord("elseif") || IsWord("next") ||
               IsWord("loop") || IsWord("wend") || IsWord("case");
    }

    std::unique_ptr<Stmt> NewStmt(Stmt::Kind kind, const Token& at) {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->pos = at.pos;
        return s;
    }

    std::unique_ptr<Stmt> ParseStatement() {
        const Token& first = Peek();
        if (first.kind != Tok::Name) {
            if (first.kind == Tok::Op && first.text == QLatin1String("."))
                Unsupported(first, "With");
            if (first.kind == Tok::Op && first.text == QLatin1String("(")) return ParseSimple();
            Fail(kExpectedStatement);
        }
        const QString& k = first.key;
        if (k == QLatin1String("dim")) return ParseDim();
        if ((k == QLatin1String("public") || k == QLatin1String("private")) && !StartsProcedure())
            return ParseDim();
        if (k == QLatin1String("redim")) return ParseReDim();
        if (k == QLatin1String("const")) return ParseConst();
        if (k == QLatin1String("erase")) return ParseErase();
        if (k == QLatin1String("set")) return ParseAssignment(true);
        if (k == QLatin1String("let")) return ParseAssignment(false);
        if (k == QLatin1String("call")) return ParseCallKeyword();
        if (k == QLatin1String("if")) return ParseIf();
        if (k == QLatin1String("select")) return ParseSelect();
        if (k == QLatin1String("for")) return ParseFor();
        if (k == QLatin1String("do")) return ParseDo();
        if (k == QLatin1String("while")) return ParseWhile();
        if (k == QLatin1String("exit")) return ParseExit();
        if (k == QLatin1String("on")) return ParseOnError();
        // Run takes Option at the top level, so here it stands inside a block or a one-line If.
        if (k == QLatin1String("option")) Fail(kSyntaxError);
        // Comes before the reserved-word test so that the message can name the feature.
        if (IsUnsupportedStatement(k)) Unsupported(first, first.text);
        if (IsReserved(k)) Fail(kExpectedStatement);
        return ParseSimple();
    }

    Declaration ParseDeclarator(bool boundsRequired) {
        Declaration d;
        const Token& name = ExpectName();
        d.name = name.text;
        d.key = name.key;
        d.pos = name.pos;
        if (IsOp("(")) {
            Next();
            // "Dim a()" sets isArray and leaves bounds empty. ReDim asks for bounds, so "ReDim a"
            // and "ReDim a()" both fail below.
            d.isArray = true;
            while (!IsOp(")")) {
                d.bounds.push_back(ParseExpression());
                if (!IsOp(",")) break;
                Next();
            }
            ExpectOp(")", kExpectedRParen);
        }
        if (boundsRequired && d.bounds.empty()) Fail(kExpectedLParen);
        return d;
    }

    std::unique_ptr<Stmt> ParseDim() {
        auto s = NewStmt(Stmt::Dim, Next());
        // The loop condition takes the comma as it tests for it, so another round starts on the
        // next name.
        do {
            Declaration d = ParseDeclarator(false);
            // Names are kept per procedure or for the global code, not per block, so the same Dim
            // in both branches of an If is refused.
            DefineName(CurrentNames(), d.key, d.pos);
            s->declarations.push_back(std::move(d));
        } while (IsOp(",") && (Next(), true));
        return s;
    }

    std::unique_ptr<Stmt> ParseReDim() {
        // Adds no name to the declared ones, as the array may be declared already or resized more
        // than once.
        auto s = NewStmt(Stmt::ReDim, Next());
        if (IsWord("preserve")) {
            Next();
            s->preserve = true;
        }
        do s->declarations.push_back(ParseDeclarator(true));
        while (IsOp(",") && (Next(), true));
        return s;
    }

    std::unique_ptr<Stmt> ParseConst() {
        auto s = NewStmt(Stmt::Const, Next());
        do {
            Declaration d;
            const Token& name = ExpectName();
            d.name = name.text;
            d.key = name.key;
            d.pos = name.pos;
            DefineName(CurrentNames(), d.key, name.pos);
            ExpectOp("=", kExpectedEquals);
            d.value = ParseExpression();
            s->declarations.push_back(std::move(d));
        } while (IsOp(",") && (Next(), true));
        return s;
    }

    std::unique_ptr<Stmt> ParseErase() {
        auto s = NewStmt(Stmt::Erase, Next());
        const Token& name = ExpectName();
        s->name = name.text;
        s->key = name.key;
        return s;
    }

    std::unique_ptr<Stmt> ParseAssignment(bool isSet) {
        auto s = NewStmt(Stmt::Assign, Next());
        s->isSet = isSet;
        // A full expression would read the "=" as a comparison, so only a name with its calls and
        // members is parsed.
        s->target = ParsePostfix();
        CheckAssignable(*s->target);
        ExpectOp("=", kExpectedEquals);
        s->value = ParseExpression();
        return s;
    }

    void CheckAssignable(const Expr& target) const {
        // A call counts as assignable because an array element, as in "a(1) = 2", looks just like
        // one to the parser.
        if (target.kind != Expr::Name && target.kind != Expr::Call && target.kind != Expr::Member)
            throw CompileError{kSyntaxError, ErrorDescription(kSyntaxError), target.pos};
    }

    std::unique_ptr<Stmt> ParseCallKeyword() {
        const Token& call = Next();
        ExprPtr target = ParsePostfix();
        ExpectStatementEnd();
        // After Call the parentheses only hold the argument list, so a single argument isn't
        // wrapped as a by-value one.
        return CallFromExpression(std::move(target), call, false);
    }

    // "f", "f(a, b)", "obj.m" or "obj.m(a)" written as a statement.
    std::unique_ptr<Stmt> CallFromExpression(ExprPtr target, const Token& at,
                                             bool singleArgumentByValue) {
        auto s = NewStmt(Stmt::Call, at);
        // The call is taken apart so that the statement holds the bare callee with its arguments
        // beside it. "f(1)(2)" has another call as its callee and ends in the error below.
        if (target->kind == Expr::Call &&
            (target->left->kind == Expr::Name || target->left->kind == Expr::Member)) {
            s->args = std::move(target->args);
            // "f(x)" as a statement passes x by value: the parentheses belong to the argument.
            if (singleArgumentByValue && s->args.size() == 1)
                s->args[0] = WrapExpr(Expr::Paren, std::move(s->args[0]));
            s->target = std::move(target->left);
        } else if (target->kind == Expr::Name || target->kind == Expr::Member) {
            s->target = std::move(target);
        } else {
            throw CompileError{kExpectedStatement, ErrorDescription(kExpectedStatement), at.pos};
        }
        return s;
    }

    // An assignment "x = 1" or a call: "f", "f(1)", "f 1, 2", "f (1), 2", "obj.m a".
    std::unique_ptr<Stmt> ParseSimple() {
        const Token& first = Peek();
        ExprPtr target = ParsePostfix();
        // Only the first "=" assigns: in "x = y = 1" the rest is an expression, so x gets the
        // result of comparing y with 1.
        if (IsOp("=")) {
            CheckAssignable(*target);
            Next();
            auto s = NewStmt(Stmt::Assign, first);
            s->target = std::move(target);
            s->value = ParseExpression();
            return s;
        }
        if (AtStatementEnd()) return CallFromExpression(std::move(target), first, true);
        // Arguments without parentheses. When the callee seemed to end in "(...)", those
        // parentheses begin the first argument ("f (1) + 2, 3"): read on from there.
        if (target->kind == Expr::Call) {
            Rewind(m_expressions.LastCallOpen());
            target = std::move(target->left);
        }
        // One call has been stripped by now, so "f(1)(2) 3" still has a call here and is refused.
        if (target->kind != Expr::Name && target->kind != Expr::Member)
            Fail(kExpectedEndOfStatement);
        auto s = NewStmt(Stmt::Call, first);
        s->target = std::move(target);
        do s->args.push_back(ParseExpression());
        while (IsOp(",") && (Next(), true));
        return s;
    }

    // --- compound statements ---
    std::unique_ptr<Stmt> ParseIf() {
        auto s = NewStmt(Stmt::If, Next());
        // Conditions and blocks grow in step: entry i of one belongs to entry i of the other.
        s->conditions.push_back(ParseExpression());
        ExpectWord("then", kExpectedThen);
        // The line end after Then selects the block form. A comment there makes no difference,
        // since the lexer has dropped it, but "Then:" starts the one-line form.
        if (!At(Tok::LineEnd) && !At(Tok::TextEnd)) return ParseInlineIf(std::move(s));
        s->blocks.push_back(ParseBlock());
        for (;;) {
            if (IsWord("elseif")) {
                Next();
                s->conditions.push_back(ParseExpression());
                ExpectWord("then", kExpectedThen);
                s->blocks.push_back(ParseBlock());
            } else if (IsWord("else") && !s->hasElse) {
                Next();
                s->hasElse = true;
                s->elseBlock = ParseBlock();
            } else {
                break;
            }
        }
        ExpectWord("end", kExpectedEnd);
        ExpectWord("if", kExpectedIf);
        return s;
    }

    // "If c Then a: b Else c: d" on one line.
    std::unique_ptr<Stmt> ParseInlineIf(std::unique_ptr<Stmt> s) {
        // A count, because one-line Ifs nest. In "If a Then If b Then c Else d" the inner one
        // takes the Else; after it the count is back to 1, so a further Else goes to the outer
        // one.
        ++m_inlineIf;
        s->blocks.push_back(ParseInlineStatements());
        if (IsWord("else")) {
            Next();
            s->hasElse = true;
            s->elseBlock = ParseInlineStatements();
        }
        --m_inlineIf;
        return s;
    }

    Block ParseInlineStatements() {
        Nest nest(*this);
        Block block;
        for (;;) {
            while (At(Tok::Colon)) Next();
            // The line end is left in place: it ends the whole If, which has no End If, and the
            // caller checks for it.
            if (At(Tok::LineEnd) || At(Tok::TextEnd) || IsWord("else")) return block;
            block.push_back(ParseStatement());
            ExpectStatementEnd();
        }
    }

    std::unique_ptr<Stmt> ParseSelect() {
        auto s = NewStmt(Stmt::Select, Next());
        ExpectWord("case", kExpectedCase);
        s->value = ParseExpression();
        ExpectStatementEnd();
        SkipSeparators();
        while (IsWord("case")) {
            Next();
            if (IsWord("else")) {
                Next();
                s->hasElse = true;
                s->elseBlock = ParseBlock();
                // Case Else has to be last; another Case after it meets the test for "end" and
                // fails.
                break;
            }
            CaseClause clause;
            do clause.tests.push_back(ParseCaseTest());
            while (IsOp(",") && (Next(), true));
            clause.body = ParseBlock();
            s->cases.push_back(std::move(clause));
        }
        ExpectWord("end", kExpectedEnd);
        ExpectWord("select", kExpectedSelect);
        return s;
    }

    CaseTest ParseCaseTest() {
        CaseTest test;
        if (IsWord("is")) {
            Next();
            const std::optional<Op> op = m_expressions.ComparisonAt();
            // "Is" is itself found as a comparison, so "Case Is Is x" has to be refused by hand.
            if (!op || *op == Op::Is) Fail(kSyntaxError);
            Next();
            test.isComparison = true;
            test.op = *op;
            test.value = m_expressions.ParseConcat();
            return test;
        }
        test.value = ParseExpression();
        if (IsWord("to")) {
            Next();
            test.high = ParseExpression();
        }
        return test;
    }

    std::unique_ptr<Stmt> ParseFor() {
        const Token& forToken = Next();
        if (IsWord("each")) {
            Next();
            auto s = NewStmt(Stmt::ForEach, forToken);
            const Token& name = ExpectName();
            s->name = name.text;
            s->key = name.key;
            ExpectWord("in", kExpectedIn);
            s->value = ParseExpression();
            return ParseLoopBody(std::move(s));
        }
        auto s = NewStmt(Stmt::For, forToken);
        if (!At(Tok::Name) || IsReserved(Peek().key)) Fail(kInvalidForVariable);
        const Token& name = Next();
        s->name = name.text;
        s->key = name.key;
        ExpectOp("=", kExpectedEquals);
        s->value = ParseExpression();
        ExpectWord("to", kExpectedTo);
        s->high = ParseExpression();
        // Without Step the field stays null, and whoever runs the loop has to supply the step.
        if (IsWord("step")) {
            Next();
            s->step = ParseExpression();
        }
        return ParseLoopBody(std::move(s));
    }

    std::unique_ptr<Stmt> ParseLoopBody(std::unique_ptr<Stmt> s) {
        // Counted around the body only, for ParseExit. A procedure starts at 0, because none can
        // begin inside a loop.
        ++m_forDepth;
        s->body = ParseBlock();
        --m_forDepth;
        ExpectWord("next", kExpectedNext);
        // The name after Next is optional but must be the loop's own. The test leaves a reserved
        // word such as Else alone, as in "If a Then For i = 1 To 3: f: Next Else g".
        if (At(Tok::Name) && !IsReserved(Peek().key)) {
            if (Peek().key != s->key) Fail(kInvalidForVariable);
            Next();
        }
        return s;
    }

    std::unique_ptr<Stmt> ParseDo() {
        auto s = NewStmt(Stmt::Do, Next());
        if (IsWord("while") || IsWord("until")) {
            s->until = Next().key == QLatin1String("until");
            s->condition = ParseExpression();
        }
        ++m_doDepth;
        s->body = ParseBlock();
        --m_doDepth;
        ExpectWord("loop", kExpectedLoop);
        if (IsWord("while") || IsWord("until")) {
            // One condition per loop, at either end: "Do While a" closed by "Loop Until b" is
            // refused.
            if (s->condition) Fail(kExpectedEndOfStatement);
            s->until = Next().key == QLatin1String("until");
            s->atHead = false;
            s->condition = ParseExpression();
        }
        return s;
    }

    std::unique_ptr<Stmt> ParseWhile() {
        // Neither depth counter is raised, so an Exit For or Exit Do in this body needs such a
        // loop around it.
        auto s = NewStmt(Stmt::While, Next());
        s->condition = ParseExpression();
        s->body = ParseBlock();
        ExpectWord("wend", kExpectedWend);
        return s;
    }

    std::unique_ptr<Stmt> ParseExit() {
        auto s = NewStmt(Stmt::Exit, Next());
        const Token& what = Peek();
        bool allowed = false;
        if (IsWord("for")) {
            s->exitKind = ExitKind::For;
            // Any enclosing loop of the kind counts, not only the innermost: "Exit Do" is accepted
            // in a For that stands in a Do.
            allowed = m_forDepth > 0;
        } else if (IsWord("do")) {
            s->exitKind = ExitKind::Do;
            allowed = m_doDepth > 0;
        } else if (IsWord("sub") || IsWord("function")) {
            s->exitKind = ExitKind::Procedure;
            // False in global code, and for Exit Sub in a Function or the reverse.
            allowed = m_procedure && m_procedure->isFunction == IsWord("function");
        }
        if (!allowed) Fail(kInvalidExit, what);
        Next();
        return s;
    }

    std::unique_ptr<Stmt> ParseOnError() {
        const Token& on = Next();
        ExpectWord("error", kSyntaxError);
        if (IsWord("resume")) {
            Next();
            ExpectWord("next", kSyntaxError);
            return NewStmt(Stmt::OnErrorResumeNext, on);
        }
        ExpectWord("goto", kSyntaxError);
        if (!At(Tok::Number) || Peek().text != QLatin1String("0"))
            Unsupported(Peek(), QStringLiteral("On Error GoTo label"));
        Next();
        return NewStmt(Stmt::OnErrorGoto0, on);
    }

    ExpressionParser m_expressions{*this};
    int m_inlineIf = 0;
    int m_forDepth = 0;
    int m_doDepth = 0;
    bool m_explicit = false;
    const Procedure* m_procedure = nullptr;
    QSet<QString> m_globalNames, m_localNames;
};

}  // namespace

Program ParseProgram(const QString& text) {
    auto source = std::make_shared<SourceText>();
    // CR LF comes first in the pattern so that it counts as one break, just as in the lexer's
    // NewLine; a token's line number then indexes this list.
    source->lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    Program program = Parser(Tokenize(text)).Run();
    program.source = source;
    // Each procedure shares the source text, so it doesn't depend on the Program to keep it.
    for (auto& procedure : program.procedures) procedure->source = source;
    return program;
}

}  // namespace vbs
