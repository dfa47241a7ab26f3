// The tree the parser builds and the interpreter walks: expressions, statements, procedures and
// one parsed program text.
#pragma once

#include "script/vbs/VbsError.h"
#include "script/vbs/VbsValue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vbs {

enum class Op {
    Add,
    Sub,
    Mul,
    Div,
    IntDiv,
    Mod,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
    Neg,
    Not,
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum Kind {
        Literal,  // value
        Name,     // name / key: a variable, a constant, or a procedure called without arguments
        Call,     // left(args): a procedure call, an array element or an object's default
        Member,   // left.name
        Paren,    // (left): passed by value even to a ByRef parameter
        Unary,    // op left
        Binary,   // left op right
    } kind;
    SourcePos pos;
    Value value;
    QString name, key;
    Op op = Op::Add;
    ExprPtr left, right;
    std::vector<ExprPtr> args;
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

// One name of a Dim, ReDim or Const: "a", "a()", "a(3, 4)" or "A = 5".
struct Declaration {
    QString name, key;
    bool isArray = false;
    std::vector<ExprPtr> bounds;
    ExprPtr value;
    SourcePos pos;
};

// One test of a Case clause: a value, "low To high", or "Is op value".
struct CaseTest {
    ExprPtr value, high;
    bool isComparison = false;
    Op op = Op::Eq;
};

struct CaseClause {
    std::vector<CaseTest> tests;
    Block body;
};

enum class ExitKind { For, Do, Procedure };

struct Stmt {
    enum Kind {
        Dim,
        ReDim,
        Const,
        Erase,
        Assign,   // target = value (isSet for Set)
        Call,     // target args
        If,       // conditions[i] -> blocks[i], else elseBlock
        Select,   // Select Case value / cases / elseBlock
        For,      // For name = value To high Step step: body
        ForEach,  // For Each name In value: body
        Do,       // Do [While|Until condition] body Loop [While|Until condition]
        While,    // While condition body Wend
        Exit,
        OnErrorResumeNext,
        OnErrorGoto0,
    } kind;
    SourcePos pos;
    std::vector<Declaration> declarations;
    bool preserve = false;
    bool isSet = false;
    ExprPtr target, value, high, step, condition;
    QString name, key;
    std::vector<ExprPtr> args;
    std::vector<ExprPtr> conditions;
    std::vector<Block> blocks;
    std::vector<CaseClause> cases;
    Block body, elseBlock;
    bool hasElse = false;
    bool until = false, atHead = true;
    ExitKind exitKind = ExitKind::For;
};

// The text of a program, kept for error reports as long as its code may run.
struct SourceText {
    QStringList lines;
};

struct Parameter {
    QString name, key;
    bool byRef = true;
};

struct Procedure {
    QString name, key;
    bool isFunction = false;
    bool explicitVariables = false;
    std::vector<Parameter> params;
    Block body;
    SourcePos pos;
    std::shared_ptr<const SourceText> source;
};

struct Program {
    std::shared_ptr<const SourceText> source;
    bool explicitVariables = false;
    Block globalCode;
    std::vector<std::shared_ptr<Procedure>> procedures;
};

}  // namespace vbs
