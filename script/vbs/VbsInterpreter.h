// The tree-walking interpreter. It keeps what scripts define (globals, constants, Subs and
// Functions) for as long as it lives, runs the global code of parsed programs, and hands the
// site a breath between statements so the event loop (and a stop command) keeps running.
#pragma once

#include "script/vbs/VbsAst.h"
#include "script/vbs/VbsBuiltins.h"
#include "script/vbs/VbsObjects.h"

#include <memory>
#include <optional>
#include <unordered_map>

class IVbsEngineSite;

namespace vbs {

class Interpreter {
public:
    Interpreter();
    void SetSite(IVbsEngineSite* site) { m_builtins.site = site; }

    // Makes the program's Subs and Functions callable (replacing earlier ones of that name).
    void Define(const Program& program);
    // Runs the program's global code. A run-time error that no On Error Resume Next catches
    // ends the run; it is given back for reporting. A stop request ends it silently.
    std::optional<RuntimeError> Run(const Program& program);
    // Asked from inside a breath: the run ends at its next statement.
    void RequestStop() { m_stopRequested = true; }

private:
    struct Variable {
        Value value;
        bool isConst = false;
        bool fixedArray = false;
    };
    using VariablePtr = std::shared_ptr<Variable>;
    using Scope = std::unordered_map<QString, VariablePtr>;

    struct Frame {
        Scope* locals;
        const Procedure* procedure = nullptr;
        const SourceText* source = nullptr;
        bool explicitVariables = false;
        bool resumeNext = false;
    };

    enum class Flow { Normal, ExitFor, ExitDo, ExitProcedure };
    struct StopRequest {};

    // Statements.
    Flow ExecBlock(const Block& block, Frame& frame);
    Flow Exec(const Stmt& s, Frame& frame);
    void ExecDim(const Stmt& s, Frame& frame);
    void ExecReDim(const Stmt& s, Frame& frame);
    void ExecConst(const Stmt& s, Frame& frame);
    void ExecErase(const Stmt& s, Frame& frame);
    void ExecAssign(const Stmt& s, Frame& frame);
    void ExecCall(const Stmt& s, Frame& frame);
    Flow ExecIf(const Stmt& s, Frame& frame);
    Flow ExecSelect(const Stmt& s, Frame& frame);
    Flow ExecFor(const Stmt& s, Frame& frame);
    Flow ExecForEach(const Stmt& s, Frame& frame);
    Flow ExecDo(const Stmt& s, Frame& frame);
    bool CaseMatches(const CaseClause& clause, const Value& subject, Frame& frame);
    // A loop's body; false when the loop ends here (flow holds what goes on outward).
    bool LoopBody(const Block& body, Frame& frame, Flow& flow);

    // Expressions.
    Value Eval(const Expr& e, Frame& frame);
    Value EvalName(const Expr& e, Frame& frame);
    Value EvalCall(const Expr& e, Frame& frame);
    Value EvalMember(const Expr& object, const QString& member, const std::vector<ExprPtr>& args,
                     Frame& frame);
    Value CallByName(const Expr& nameExpr, const std::vector<ExprPtr>& args, Frame& frame,
                     bool isStatement);
    Value CallProcedure(const std::shared_ptr<Procedure>& procedure,
                        const std::vector<ExprPtr>& args, Frame& caller);
    Value CallBuiltin(const Builtin& builtin, const QString& name, const std::vector<ExprPtr>& args,
                      Frame& frame);
    std::vector<Value> EvalArgs(const std::vector<ExprPtr>& args, Frame& frame);
    Value Index(const Value& array, const std::vector<ExprPtr>& args, Frame& frame);
    std::vector<std::int64_t> Indices(const std::vector<ExprPtr>& args, Frame& frame);
    Value Bound(const Value& v, bool isSet);

    // Names.
    VariablePtr Find(const QString& key, const Frame& frame) const;
    std::shared_ptr<Procedure> FindProcedure(const QString& key) const;
    // The variable an assignment writes; made in the frame's scope when implicit names are allowed.
    VariablePtr Target(const Expr& name, Frame& frame);
    VariablePtr ByReference(const QString& key, Frame& caller);
    [[noreturn]] void Undefined(const Expr& name, Frame& frame) const;

    void Tick();
    void Locate(RuntimeError& error, SourcePos pos, const Frame& frame) const;
    void CheckStack() const;

    BuiltinContext m_builtins;
    Scope m_globals;
    std::unordered_map<QString, std::shared_ptr<Procedure>> m_procedures;
    std::shared_ptr<ErrObject> m_err;
    bool m_stopRequested = false;
    unsigned m_ticks = 0;
    int m_callDepth = 0;
    const char* m_stackLimit = nullptr;
};

}  // namespace vbs
