#include "script/vbs/VbsParser.h"

#include "script/vbs/VbsLexer.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace vbs {

namespace {

// Words that are never names of variables or procedures.
bool IsReserved(const QString& key)
{
    static const QSet<QString> words = {
        "and", "byref", "byval", "call", "case", "class", "const", "dim", "do", "each", "else",
        "elseif", "empty", "end", "eqv", "erase", "exit", "false", "for", "function", "goto",
        "if", "imp", "in", "is", "let", "loop", "mod", "new", "next", "not", "nothing", "null",
        "on", "option", "or", "preserve", "private", "public", "redim", "select", "set", "sub",
        "then", "true", "until", "wend", "while", "with", "xor",
    };
    return words.contains(key);
}

bool IsLiteralWord(const QString& key)
{
    return key == QLatin1String("empty") || key == QLatin1String("null") || key == QLatin1String("nothing");
}

// Statements of the language this engine does not run: a clear error rather than a puzzle.
bool IsUnsupportedStatement(const QString& key)
{
    static const QSet<QString> words = {"class", "with", "property", "goto", "new", "execute",
                                        "executeglobal"};
    return words.contains(key);
}

// Deeper texts are refused, not crashed on: parentheses and blocks nest at most kMaxNesting
// deep, and no expression tree (operator chains such as a & b & c count too) grows deeper
// than kMaxTreeDepth, as walking and freeing it recurses.
constexpr int kMaxNesting = 200;
constexpr int kMaxTreeDepth = 1000;

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    Program Run()
    {
        Program program;
        for (;;) {
            SkipSeparators();
            if (At(Tok::TextEnd)) break;
            if (StartsProcedure()) {
                program.procedures.push_back(ParseProcedure());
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
    // --- tokens ---
    const Token& Peek(std::size_t ahead = 0) const
    {
        return m_tokens[std::min(m_at + ahead, m_tokens.size() - 1)];
    }
    const Token& Next() { return m_tokens[std::min(m_at++, m_tokens.size() - 1)]; }
    bool At(Tok kind) const { return Peek().kind == kind; }
    bool IsWord(const char* key, std::size_t ahead = 0) const
    {
        return Peek(ahead).kind == Tok::Name && Peek(ahead).key == QLatin1String(key);
    }
    bool IsOp(const char* op) const { return Peek().kind == Tok::Op && Peek().text == QLatin1String(op); }
    bool AtStatementEnd() const
    {
        return At(Tok::LineEnd) || At(Tok::Colon) || At(Tok::TextEnd) || (m_inlineIf > 0 && IsWord("else"));
    }

    [[noreturn]] void Fail(int code, const Token& at) const
    {
        throw CompileError{code, ErrorDescription(code), at.pos};
    }
    [[noreturn]] void Fail(int code) const { Fail(code, Peek()); }

    void ExpectWord(const char* key, int code)
    {
        if (!IsWord(key)) Fail(code);
        Next();
    }
    void ExpectOp(const char* op, int code)
    {
        if (!IsOp(op)) Fail(code);
        Next();
    }
    void ExpectStatementEnd() const
    {
        if (!AtStatementEnd()) Fail(kExpectedEndOfStatement);
    }
    void SkipSeparators()
    {
        while (At(Tok::LineEnd) || At(Tok::Colon)) Next();
    }

    const Token& ExpectName()
    {
        if (!At(Tok::Name) || IsReserved(Peek().key)) Fail(kExpectedIdentifier);
        return Next();
    }

    // Guards recursion depth: a text nested beyond reason is an error, never a stack overflow.
    class Nest {
    public:
        explicit Nest(Parser& p) : m_p(p)
        {
            if (++m_p.m_depth > kMaxNesting || ++m_p.m_treeDepth > kMaxTreeDepth) m_p.Fail(kOutOfStack);
        }
        ~Nest()
        {
            --m_p.m_depth;
            --m_p.m_treeDepth;
        }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Parser& m_p;
    };

    // Each link of an operator or postfix chain makes the tree one deeper.
    class Chain {
    public:
        explicit Chain(Parser& p) : m_p(p) {}
        ~Chain() { m_p.m_treeDepth -= m_links; }
        void Link()
        {
            ++m_links;
            if (++m_p.m_treeDepth > kMaxTreeDepth) m_p.Fail(kOutOfStack);
        }
        Chain(const Chain&) = delete;
        Chain& operator=(const Chain&) = delete;

    private:
        Parser& m_p;
        int m_links = 0;
    };

    // --- definitions ---
    void DefineName(QSet<QString>& names, const QString& key, SourcePos at)
    {
        if (names.contains(key)) throw CompileError{kNameRedefined, ErrorDescription(kNameRedefined), at};
        names.insert(key);
    }
    void DefineGlobal(const Procedure& procedure) { DefineName(m_globalNames, procedure.key, procedure.pos); }
    QSet<QString>& CurrentNames() { return m_procedure ? m_localNames : m_globalNames; }

    bool StartsProcedure() const
    {
        std::size_t i = 0;
        if (IsWord("public") || IsWord("private")) ++i;
        if (IsWord("default", i)) ++i;
        return IsWord("sub", i) || IsWord("function", i);
    }

    std::shared_ptr<Procedure> ParseProcedure()
    {
        if (IsWord("public") || IsWord("private")) Next();
        if (IsWord("default")) Next();
        auto procedure = std::make_shared<Procedure>();
        procedure->isFunction = IsWord("function");
        Next();
        const Token& name = ExpectName();
        procedure->name = name.text;
        procedure->key = name.key;
        procedure->pos = name.pos;
        m_localNames.clear();
        if (IsOp("(")) {
            Next();
            while (!IsOp(")")) {
                Parameter param;
                if (IsWord("byval") || IsWord("byref")) param.byRef = Next().key == QLatin1String("byref");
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
        m_procedure = procedure.get();
        procedure->body = ParseBlock();
        m_procedure = nullptr;
        ExpectWord("end", kExpectedEnd);
        ExpectWord(procedure->isFunction ? "function" : "sub", procedure->isFunction ? kExpectedFunction : kExpectedSub);
        return procedure;
    }

    // --- blocks ---
    // Statements up to a word that closes or divides the enclosing block (End, Else, Next, ...).
    Block ParseBlock()
    {
        Nest nest(*this);
        Block block;
        for (;;) {
            SkipSeparators();
            if (At(Tok::TextEnd) || ClosesBlock()) return block;
            if (StartsProcedure()) Fail(kSyntaxError);
            block.push_back(ParseStatement());
            ExpectStatementEnd();
        }
    }
    bool ClosesBlock() const
    {
        return IsWord("end") || IsWord("else") || IsWord("elseif") || IsWord("next") || IsWord("loop") ||
               IsWord("wend") || IsWord("case");
    }

    std::unique_ptr<Stmt> NewStmt(Stmt::Kind kind, const Token& at)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->pos = at.pos;
        return s;
    }

    std::unique_ptr<Stmt> ParseStatement()
    {
        const Token& first = Peek();
        if (first.kind != Tok::Name) {
            if (first.kind == Tok::Op && first.text == QLatin1String(".")) Unsupported(first, "With");
            if (first.kind == Tok::Op && first.text == QLatin1String("(")) return ParseSimple();
            Fail(kExpectedStatement);
        }
        const QString& k = first.key;
        if (k == QLatin1String("dim")) return ParseDim();
        if ((k == QLatin1String("public") || k == QLatin1String("private")) && !StartsProcedure()) return ParseDim();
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
        if (k == QLatin1String("option")) Fail(kSyntaxError);
        if (IsUnsupportedStatement(k)) Unsupported(first, first.text);
        if (IsReserved(k)) Fail(kExpectedStatement);
        return ParseSimple();
    }

    [[noreturn]] void Unsupported(const Token& at, const QString& what) const
    {
        throw CompileError{kSyntaxError,
                           QStringLiteral("Syntax error: '%1' is not supported by this script engine").arg(what),
                           at.pos};
    }

    Declaration ParseDeclarator(bool boundsRequired)
    {
        Declaration d;
        const Token& name = ExpectName();
        d.name = name.text;
        d.key = name.key;
        d.pos = name.pos;
        if (IsOp("(")) {
            Next();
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

    std::unique_ptr<Stmt> ParseDim()
    {
        auto s = NewStmt(Stmt::Dim, Next());
        do {
            Declaration d = ParseDeclarator(false);
            DefineName(CurrentNames(), d.key, d.pos);
            s->declarations.push_back(std::move(d));
        } while (IsOp(",") && (Next(), true));
        return s;
    }

    std::unique_ptr<Stmt> ParseReDim()
    {
        auto s = NewStmt(Stmt::ReDim, Next());
        if (IsWord("preserve")) {
            Next();
            s->preserve = true;
        }
        do s->declarations.push_back(ParseDeclarator(true));
        while (IsOp(",") && (Next(), true));
        return s;
    }

    std::unique_ptr<Stmt> ParseConst()
    {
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

    std::unique_ptr<Stmt> ParseErase()
    {
        auto s = NewStmt(Stmt::Erase, Next());
        const Token& name = ExpectName();
        s->name = name.text;
        s->key = name.key;
        return s;
    }

    std::unique_ptr<Stmt> ParseAssignment(bool isSet)
    {
        auto s = NewStmt(Stmt::Assign, Next());
        s->isSet = isSet;
        s->target = ParsePostfix();
        CheckAssignable(*s->target);
        ExpectOp("=", kExpectedEquals);
        s->value = ParseExpression();
        return s;
    }

    void CheckAssignable(const Expr& target) const
    {
        if (target.kind != Expr::Name && target.kind != Expr::Call && target.kind != Expr::Member)
            throw CompileError{kSyntaxError, ErrorDescription(kSyntaxError), target.pos};
    }

    std::unique_ptr<Stmt> ParseCallKeyword()
    {
        const Token& call = Next();
        ExprPtr target = ParsePostfix();
        ExpectStatementEnd();
        return CallFromExpression(std::move(target), call, false);
    }

    // "f", "f(a, b)", "obj.m" or "obj.m(a)" written as a statement.
    std::unique_ptr<Stmt> CallFromExpression(ExprPtr target, const Token& at, bool singleArgumentByValue)
    {
        auto s = NewStmt(Stmt::Call, at);
        if (target->kind == Expr::Call && (target->left->kind == Expr::Name || target->left->kind == Expr::Member)) {
            s->args = std::move(target->args);
            // "f(x)" as a statement passes x by value: the parentheses belong to the argument.
            if (singleArgumentByValue && s->args.size() == 1) s->args[0] = Wrap(Expr::Paren, std::move(s->args[0]));
            s->target = std::move(target->left);
        } else if (target->kind == Expr::Name || target->kind == Expr::Member) {
            s->target = std::move(target);
        } else {
            throw CompileError{kExpectedStatement, ErrorDescription(kExpectedStatement), at.pos};
        }
        return s;
    }

    // An assignment "x = 1" or a call: "f", "f(1)", "f 1, 2", "f (1), 2", "obj.m a".
    std::unique_ptr<Stmt> ParseSimple()
    {
        const Token& first = Peek();
        ExprPtr target = ParsePostfix();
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
            m_at = m_lastCallOpen;
            target = std::move(target->left);
        }
        if (target->kind != Expr::Name && target->kind != Expr::Member) Fail(kExpectedEndOfStatement);
        auto s = NewStmt(Stmt::Call, first);
        s->target = std::move(target);
        do s->args.push_back(ParseExpression());
        while (IsOp(",") && (Next(), true));
        return s;
    }

    // --- compound statements ---
    std::unique_ptr<Stmt> ParseIf()
    {
        auto s = NewStmt(Stmt::If, Next());
        s->conditions.push_back(ParseExpression());
        ExpectWord("then", kExpectedThen);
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
    std::unique_ptr<Stmt> ParseInlineIf(std::unique_ptr<Stmt> s)
    {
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

    Block ParseInlineStatements()
    {
        Nest nest(*this);
        Block block;
        for (;;) {
            while (At(Tok::Colon)) Next();
            if (At(Tok::LineEnd) || At(Tok::TextEnd) || IsWord("else")) return block;
            block.push_back(ParseStatement());
            ExpectStatementEnd();
        }
    }

    std::unique_ptr<Stmt> ParseSelect()
    {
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

    CaseTest ParseCaseTest()
    {
        CaseTest test;
        if (IsWord("is")) {
            Next();
            const std::optional<Op> op = ComparisonAt();
            if (!op || *op == Op::Is) Fail(kSyntaxError);
            Next();
            test.isComparison = true;
            test.op = *op;
            test.value = ParseConcat();
            return test;
        }
        test.value = ParseExpression();
        if (IsWord("to")) {
            Next();
            test.high = ParseExpression();
        }
        return test;
    }

    std::unique_ptr<Stmt> ParseFor()
    {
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
        if (IsWord("step")) {
            Next();
            s->step = ParseExpression();
        }
        return ParseLoopBody(std::move(s));
    }

    std::unique_ptr<Stmt> ParseLoopBody(std::unique_ptr<Stmt> s)
    {
        ++m_forDepth;
        s->body = ParseBlock();
        --m_forDepth;
        ExpectWord("next", kExpectedNext);
        if (At(Tok::Name) && !IsReserved(Peek().key)) {
            if (Peek().key != s->key) Fail(kInvalidForVariable);
            Next();
        }
        return s;
    }

    std::unique_ptr<Stmt> ParseDo()
    {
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
            if (s->condition) Fail(kExpectedEndOfStatement);
            s->until = Next().key == QLatin1String("until");
            s->atHead = false;
            s->condition = ParseExpression();
        }
        return s;
    }

    std::unique_ptr<Stmt> ParseWhile()
    {
        auto s = NewStmt(Stmt::While, Next());
        s->condition = ParseExpression();
        s->body = ParseBlock();
        ExpectWord("wend", kExpectedWend);
        return s;
    }

    std::unique_ptr<Stmt> ParseExit()
    {
        auto s = NewStmt(Stmt::Exit, Next());
        const Token& what = Peek();
        bool allowed = false;
        if (IsWord("for")) {
            s->exitKind = ExitKind::For;
            allowed = m_forDepth > 0;
        } else if (IsWord("do")) {
            s->exitKind = ExitKind::Do;
            allowed = m_doDepth > 0;
        } else if (IsWord("sub") || IsWord("function")) {
            s->exitKind = ExitKind::Procedure;
            allowed = m_procedure && m_procedure->isFunction == IsWord("function");
        }
        if (!allowed) Fail(kInvalidExit, what);
        Next();
        return s;
    }

    std::unique_ptr<Stmt> ParseOnError()
    {
        const Token& on = Next();
        ExpectWord("error", kSyntaxError);
        if (IsWord("resume")) {
            Next();
            ExpectWord("next", kSyntaxError);
            return NewStmt(Stmt::OnErrorResumeNext, on);
        }
        ExpectWord("goto", kSyntaxError);
        if (!At(Tok::Number) || Peek().text != QLatin1String("0")) Unsupported(Peek(), QStringLiteral("On Error GoTo label"));
        Next();
        return NewStmt(Stmt::OnErrorGoto0, on);
    }

    // --- expressions, lowest precedence first ---
    ExprPtr ParseExpression()
    {
        Nest nest(*this);
        return ParseImp();
    }

    ExprPtr Binary(Op op, ExprPtr left, ExprPtr right, SourcePos pos)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Binary;
        e->op = op;
        e->pos = pos;
        e->left = std::move(left);
        e->right = std::move(right);
        return e;
    }
    ExprPtr Wrap(Expr::Kind kind, ExprPtr inner, Op op = Op::Neg)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->op = op;
        e->pos = inner->pos;
        e->left = std::move(inner);
        return e;
    }

    // One left-associative level: operand {word-or-symbol operand}.
    ExprPtr LeftAssociative(const std::function<ExprPtr()>& operand,
                            const std::function<std::optional<Op>()>& opAt)
    {
        ExprPtr left = operand();
        Chain chain(*this);
        while (const std::optional<Op> op = opAt()) {
            chain.Link();
            const SourcePos pos = Next().pos;
            left = Binary(*op, std::move(left), operand(), pos);
        }
        return left;
    }
    std::optional<Op> WordOp(const char* word, Op op) const
    {
        return IsWord(word) ? std::optional<Op>(op) : std::nullopt;
    }
    std::optional<Op> SymbolOp(const char* symbol, Op op) const
    {
        return IsOp(symbol) ? std::optional<Op>(op) : std::nullopt;
    }

    ExprPtr ParseImp() { return LeftAssociative([this] { return ParseEqv(); }, [this] { return WordOp("imp", Op::Imp); }); }
    ExprPtr ParseEqv() { return LeftAssociative([this] { return ParseXor(); }, [this] { return WordOp("eqv", Op::Eqv); }); }
    ExprPtr ParseXor() { return LeftAssociative([this] { return ParseOr(); }, [this] { return WordOp("xor", Op::Xor); }); }
    ExprPtr ParseOr() { return LeftAssociative([this] { return ParseAnd(); }, [this] { return WordOp("or", Op::Or); }); }
    ExprPtr ParseAnd() { return LeftAssociative([this] { return ParseNot(); }, [this] { return WordOp("and", Op::And); }); }

    ExprPtr ParseNot()
    {
        if (!IsWord("not")) return ParseComparison();
        Nest nest(*this);
        Next();
        return Wrap(Expr::Unary, ParseNot(), Op::Not);
    }

    std::optional<Op> ComparisonAt() const
    {
        if (IsWord("is")) return Op::Is;
        if (Peek().kind != Tok::Op) return std::nullopt;
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                         {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
        for (const auto& [text, op] : ops)
            if (Peek().text == QLatin1String(text)) return op;
        return std::nullopt;
    }

    ExprPtr ParseComparison() { return LeftAssociative([this] { return ParseConcat(); }, [this] { return ComparisonAt(); }); }
    ExprPtr ParseConcat() { return LeftAssociative([this] { return ParseAdditive(); }, [this] { return SymbolOp("&", Op::Concat); }); }
    ExprPtr ParseAdditive()
    {
        return LeftAssociative([this] { return ParseMod(); },
                               [this] { return IsOp("+") ? std::optional<Op>(Op::Add) : SymbolOp("-", Op::Sub); });
    }
    ExprPtr ParseMod() { return LeftAssociative([this] { return ParseIntDiv(); }, [this] { return WordOp("mod", Op::Mod); }); }
    ExprPtr ParseIntDiv() { return LeftAssociative([this] { return ParseMultiplicative(); }, [this] { return SymbolOp("\\", Op::IntDiv); }); }
    ExprPtr ParseMultiplicative()
    {
        return LeftAssociative([this] { return ParseUnary(); },
                               [this] { return IsOp("*") ? std::optional<Op>(Op::Mul) : SymbolOp("/", Op::Div); });
    }

    // A sign before an operand. Unary minus binds looser than ^ (-2^2 is -4), yet an exponent
    // may carry its own sign (2^-1).
    ExprPtr ParseSigned(ExprPtr (Parser::*operand)())
    {
        if (!IsOp("-") && !IsOp("+")) return (this->*operand)();
        Nest nest(*this);
        const bool negate = Next().text == QLatin1String("-");
        ExprPtr inner = ParseSigned(operand);
        if (!negate) return inner;
        return Wrap(Expr::Unary, std::move(inner), Op::Neg);
    }
    ExprPtr ParseUnary() { return ParseSigned(&Parser::ParsePower); }

    ExprPtr ParsePower()
    {
        ExprPtr left = ParsePostfix();
        Chain chain(*this);
        while (IsOp("^")) {
            chain.Link();
            const SourcePos pos = Next().pos;
            left = Binary(Op::Pow, std::move(left), ParseSigned(&Parser::ParsePostfix), pos);
        }
        return left;
    }

    ExprPtr NameExpr(const Token& name)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Name;
        e->pos = name.pos;
        e->name = name.text;
        e->key = name.key;
        return e;
    }
    ExprPtr MemberExpr(ExprPtr object, const Token& member)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Member;
        e->pos = member.pos;
        e->name = member.text;
        e->key = member.key;
        e->left = std::move(object);
        return e;
    }
    // After "." any word names a member, reserved or not.
    const Token& ExpectMemberName()
    {
        if (!At(Tok::Name)) Fail(kExpectedIdentifier);
        return Next();
    }

    ExprPtr ParsePostfix()
    {
        ExprPtr e = ParsePrimary();
        Chain chain(*this);
        for (;;) {
            if (IsOp("(") || IsOp(".")) chain.Link();
            if (IsOp("(")) {
                Nest nest(*this);
                auto call = std::make_unique<Expr>();
                call->kind = Expr::Call;
                call->pos = e->pos;
                const std::size_t open = m_at;
                Next();
                while (!IsOp(")")) {
                    call->args.push_back(ParseExpression());
                    if (!IsOp(",")) break;
                    Next();
                }
                ExpectOp(")", kExpectedRParen);
                m_lastCallOpen = open;
                call->left = std::move(e);
                e = std::move(call);
            } else if (IsOp(".")) {
                Next();
                e = MemberExpr(std::move(e), ExpectMemberName());
            } else {
                return e;
            }
        }
    }

    ExprPtr Literal(Value v, const Token& at)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Literal;
        e->pos = at.pos;
        e->value = std::move(v);
        return e;
    }

    ExprPtr ParsePrimary()
    {
        const Token& t = Peek();
        switch (t.kind) {
        case Tok::Number: Next(); return Literal(t.number, t);
        case Tok::String: Next(); return Literal(Value::Str(t.text), t);
        case Tok::Op:
            if (t.text == QLatin1String("(")) {
                Nest nest(*this);
                Next();
                ExprPtr inner = ParseExpression();
                ExpectOp(")", kExpectedRParen);
                return Wrap(Expr::Paren, std::move(inner));
            }
            Fail(kExpectedExpression);
        case Tok::Name: break;
        default: Fail(kExpectedExpression);
        }
        if (t.key == QLatin1String("true") || t.key == QLatin1String("false")) {
            Next();
            return Literal(Value::Bool(t.key == QLatin1String("true")), t);
        }
        if (t.key == QLatin1String("new")) Unsupported(t, QStringLiteral("New"));
        if (IsReserved(t.key) && !IsLiteralWord(t.key)) Fail(kExpectedExpression);
        Next();
        if (t.key == QLatin1String("empty")) return Literal(Value(), t);
        if (t.key == QLatin1String("null")) return Literal(Value::Null(), t);
        if (t.key == QLatin1String("nothing")) return Literal(Value::Nothing(), t);
        return NameExpr(t);
    }

    std::vector<Token> m_tokens;
    std::size_t m_at = 0;
    std::size_t m_lastCallOpen = 0;  // the "(" of the last argument list read
    int m_depth = 0;
    int m_treeDepth = 0;
    int m_inlineIf = 0;
    int m_forDepth = 0;
    int m_doDepth = 0;
    bool m_explicit = false;
    const Procedure* m_procedure = nullptr;
    QSet<QString> m_globalNames, m_localNames;
};

}  // namespace

Program ParseProgram(const QString& text)
{
    auto source = std::make_shared<SourceText>();
    source->lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    Program program = Parser(Tokenize(text)).Run();
    program.source = source;
    for (auto& procedure : program.procedures) procedure->source = source;
    return program;
}

}  // namespace vbs
