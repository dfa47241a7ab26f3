// The VBScript this engine understands (scripts of other kinds fail with an error that names
// the line and character, never half-run):
//
//   Statements   Option Explicit, Dim / Public / Private (also arrays: Dim a(3), a(2, 3), a()),
//                ReDim [Preserve], Erase, Const, assignment (Let optional), Set, Call,
//                If / ElseIf / Else / End If and the one-line If ... Then ... [Else ...],
//                Select Case (lists, "low To high", Is comparisons, Case Else),
//                For / Next with Step, For Each over arrays, Do / Loop with While or Until at
//                the head or the tail, While / Wend, Exit For / Do / Sub / Function,
//                Sub and Function with ByVal / ByRef parameters (ByRef by default),
//                On Error Resume Next / On Error GoTo 0, comments (' and Rem), " _" line
//                continuation, ":" between statements. Names ignore case.
//   Values       Empty, Null, Nothing, True, False, numbers (Integer, Long, Double; &H and &O),
//                strings, dates from Now, arrays and the objects below.
//   Operators    ^, unary -, * /, \, Mod, + -, &, = <> < > <= >=, Is, Not, And, Or, Xor, Eqv, Imp.
//   Objects      Err (Number, Description, Source, Clear, Raise) and
//                CreateObject("WScript.Shell") with .Run cmd[, style[, wait]].
//   Built-ins    Len Left Right Mid InStr InStrRev Replace UCase LCase Trim LTrim RTrim Split
//                Join Space String StrReverse StrComp Chr ChrW Asc AscW CStr CInt CLng CDbl
//                CSng CBool IsNumeric IsEmpty IsNull IsArray IsObject TypeName VarType Int Fix
//                Abs Sgn Sqr Round Hex Oct Array UBound LBound Now Date Time Timer Year Month
//                Day Hour Minute Second Rnd Randomize MsgBox InputBox CreateObject, and the
//                constants vbCrLf vbCr vbLf vbNewLine vbTab vbNullString vbNullChar,
//                vbOKOnly .. vbRetryCancel, the icon and default-button values, vbOK .. vbNo,
//                vbBinaryCompare, vbTextCompare and the VarType values.
// Not understood: Class, With, Property, New, GoTo labels, Execute, Eval, regular expressions,
// CreateObject of any other class, named arguments, missing arguments ("f a, , b").
// A statement may also call "f(a, b)" with parentheses round several arguments, which the
// language itself only takes after Call.
//
// Guards: calls nest at most kMaxCallDepth deep and never into the last part of the thread's
// stack (error 28); strings stay below 64 MB, arrays below 4M elements and a run may not grow
// the process by more than 1 GB (error 7).
#include "script/vbs/VbsInterpreter.h"

#include "script/VbsEngine.h"
#include "script/vbs/VbsOperators.h"

#include <pthread.h>

#include <cmath>

namespace vbs {

namespace {

constexpr int kMaxCallDepth = 1000;
constexpr unsigned kBreatheEvery = 64;              // statements between two breaths
constexpr unsigned kMemoryLookEvery = 1024;         // and between two looks at the memory budget
constexpr std::size_t kStackReserve = 1024 * 1024;  // left for the event loop and dialogs

// The lowest address a nested call may reach on this thread.
const char* StackLimit() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    const char* base = static_cast<const char*>(low);
    if (!base || size == 0) return here - 512 * 1024;  // unknown: a modest budget
    return base + std::min(std::max(kStackReserve, size / 4), size / 2);
}

}  // namespace

Interpreter::Interpreter() : m_err(std::make_shared<ErrObject>()) {}

void Interpreter::Define(const Program& program) {
    for (const auto& procedure : program.procedures) m_procedures[procedure->key] = procedure;
}

std::optional<RuntimeError> Interpreter::Run(const Program& program) {
    m_stopRequested = false;
    m_callDepth = 0;
    m_stackLimit = StackLimit();
    StartMemoryBudget();
    m_err->Clear();
    Frame frame{&m_globals, nullptr, program.source.get(), program.explicitVariables, false};
    try {
        ExecBlock(program.globalCode, frame);
    } catch (const StopRequest&) {
    } catch (RuntimeError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return MakeError(kOutOfMemory);
    }
    return std::nullopt;
}

// --- statements ---

void Interpreter::Tick() {
    if (++m_ticks % kBreatheEvery == 0 && m_builtins.site) m_builtins.site->Breathe();
    if (m_ticks % kMemoryLookEvery == 0) CheckMemoryBudget();
    if (m_stopRequested) throw StopRequest{};
}

void Interpreter::Locate(RuntimeError& error, SourcePos pos, const Frame& frame) const {
    if (error.located) return;
    if (!error.pos.Known()) error.pos = pos;
    if (frame.source && error.pos.line < frame.source->lines.size())
        error.sourceLine = frame.source->lines[error.pos.line];
    error.located = true;
}

Interpreter::Flow Interpreter::ExecBlock(const Block& block, Frame& frame) {
    for (const auto& s : block) {
        Flow flow = Flow::Normal;
        try {
            Tick();
            flow = Exec(*s, frame);
        } catch (RuntimeError& error) {
            Locate(error, s->pos, frame);
            if (!frame.resumeNext) throw;
            m_err->Record(error);
        } catch (const std::bad_alloc&) {
            RuntimeError error = MakeError(kOutOfMemory);
            Locate(error, s->pos, frame);
            if (!frame.resumeNext) throw error;
            m_err->Record(error);
        }
        if (flow != Flow::Normal) return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::Exec(const Stmt& s, Frame& frame) {
    switch (s.kind) {
    case Stmt::Dim: ExecDim(s, frame); break;
    case Stmt::ReDim: ExecReDim(s, frame); break;
    case Stmt::Const: ExecConst(s, frame); break;
    case Stmt::Erase: ExecErase(s, frame); break;
    case Stmt::Assign: ExecAssign(s, frame); break;
    case Stmt::Call: ExecCall(s, frame); break;
    case Stmt::If: return ExecIf(s, frame);
    case Stmt::Select: return ExecSelect(s, frame);
    case Stmt::For: return ExecFor(s, frame);
    case Stmt::ForEach: return ExecForEach(s, frame);
    case Stmt::Do:
    case Stmt::While: return ExecDo(s, frame);
    case Stmt::Exit:
        return s.exitKind == ExitKind::For  ? Flow::ExitFor
               : s.exitKind == ExitKind::Do ? Flow::ExitDo
                                            : Flow::ExitProcedure;
    case Stmt::OnErrorResumeNext:
        frame.resumeNext = true;
        m_err->Clear();
        break;
    case Stmt::OnErrorGoto0:
        frame.resumeNext = false;
        m_err->Clear();
        break;
    }
    return Flow::Normal;
}

std::vector<std::int64_t> Interpreter::Indices(const std::vector<ExprPtr>& args, Frame& frame) {
    std::vector<std::int64_t> out;
    for (const auto& a : args) out.push_back(ToLong(Eval(*a, frame)));
    return out;
}

namespace {

std::vector<int> UpperBounds(const std::vector<std::int64_t>& indices) {
    std::vector<int> out;
    for (std::int64_t n : indices) {
        if (n < -1 || n >= std::int64_t(kMaxArrayElements))
            Throw(n < -1 ? kSubscriptOutOfRange : kOutOfMemory);
        out.push_back(int(n));
    }
    return out;
}

}  // namespace

// Dim of a name that exists already (a text run again) keeps a plain variable's value and
// makes an array declaration afresh.
void Interpreter::ExecDim(const Stmt& s, Frame& frame) {
    for (const Declaration& d : s.declarations) {
        VariablePtr& slot = (*frame.locals)[d.key];
        if (!slot)
            slot = std::make_shared<Variable>();
        else if (!d.isArray)
            continue;
        slot->isConst = false;
        slot->fixedArray = !d.bounds.empty();
        if (d.isArray)
            slot->value =
                Value::Arr(std::make_shared<Array>(UpperBounds(Indices(d.bounds, frame))));
    }
}

void Interpreter::ExecReDim(const Stmt& s, Frame& frame) {
    for (const Declaration& d : s.declarations) {
        VariablePtr v = Find(d.key, frame);
        if (!v) v = (*frame.locals)[d.key] = std::make_shared<Variable>();
        if (v->fixedArray) Throw(kArrayFixed, d.name);
        if (v->isConst) Throw(kIllegalAssignment, d.name);
        const std::vector<int> bounds = UpperBounds(Indices(d.bounds, frame));
        Value& value = v->value;
        if (s.preserve && value.IsArray() && value.array()->Dimensions() == int(bounds.size())) {
            std::shared_ptr<Array>& array = value.array();
            if (array.use_count() > 1) array = std::make_shared<Array>(*array);  // copy on write
            array->Resize(bounds);
        } else {
            value = Value::Arr(std::make_shared<Array>(bounds));
        }
    }
}

void Interpreter::ExecConst(const Stmt& s, Frame& frame) {
    for (const Declaration& d : s.declarations) {
        auto v = std::make_shared<Variable>();
        v->value = Bound(Eval(*d.value, frame), false);
        v->isConst = true;
        (*frame.locals)[d.key] = v;
    }
}

void Interpreter::ExecErase(const Stmt& s, Frame& frame) {
    VariablePtr v = Find(s.key, frame);
    if (!v || !v->value.IsArray()) Throw(kTypeMismatch, s.name);
    const Array& old = *v->value.array();
    std::vector<int> bounds;
    if (v->fixedArray)
        for (int d = 0; d < old.Dimensions(); ++d) bounds.push_back(old.UpperBound(d));
    v->value = Value::Arr(std::make_shared<Array>(bounds));
}

// What an assignment stores: Set wants an object; a plain assignment takes an object's
// default value (Nothing has none).
Value Interpreter::Bound(const Value& v, bool isSet) {
    if (isSet) {
        if (!v.IsObject()) Throw(kObjectRequired);
        return v;
    }
    return Dereference(v);
}

void Interpreter::ExecAssign(const Stmt& s, Frame& frame) {
    const Expr& target = *s.target;
    if (target.kind == Expr::Member) {
        const Value object = Eval(*target.left, frame);
        if (!object.IsObject()) Throw(kObjectRequired, target.left->name);
        if (!object.object()) Throw(kObjectNotSet);
        object.object()->Put(target.key, Bound(Eval(*s.value, frame), s.isSet));
        return;
    }
    if (target.kind == Expr::Call) {
        if (target.left->kind != Expr::Name) Throw(kIllegalAssignment);
        VariablePtr v = Find(target.left->key, frame);
        if (!v) Undefined(*target.left, frame);
        if (!v->value.IsArray()) Throw(kTypeMismatch, target.left->name);
        const std::vector<std::int64_t> at = Indices(target.args, frame);
        Value value = Bound(Eval(*s.value, frame), s.isSet);
        if (!v->value.IsArray()) Throw(kTypeMismatch, target.left->name);
        std::shared_ptr<Array>& array = v->value.array();
        if (array.use_count() > 1) array = std::make_shared<Array>(*array);  // copy on write
        array->At(at) = std::move(value);
        return;
    }
    Value value = Bound(Eval(*s.value, frame), s.isSet);
    VariablePtr v = Target(target, frame);
    v->value = std::move(value);
}

Interpreter::VariablePtr Interpreter::Target(const Expr& name, Frame& frame) {
    VariablePtr v = Find(name.key, frame);
    if (v) {
        if (v->isConst) Throw(kIllegalAssignment, name.name);
        if (v->fixedArray) Throw(kArrayFixed, name.name);
        return v;
    }
    if (FindProcedure(name.key) || FindConstant(name.key) || name.key == QLatin1String("err"))
        Throw(kIllegalAssignment, name.name);
    if (frame.explicitVariables) Undefined(name, frame);
    return (*frame.locals)[name.key] = std::make_shared<Variable>();
}

void Interpreter::ExecCall(const Stmt& s, Frame& frame) {
    if (s.target->kind == Expr::Member) {
        EvalMember(*s.target->left, s.target->key, s.args, frame);
        return;
    }
    CallByName(*s.target, s.args, frame, true);
}

Interpreter::Flow Interpreter::ExecIf(const Stmt& s, Frame& frame) {
    for (std::size_t i = 0; i < s.conditions.size(); ++i)
        if (ToBool(Eval(*s.conditions[i], frame))) return ExecBlock(s.blocks[i], frame);
    return s.hasElse ? ExecBlock(s.elseBlock, frame) : Flow::Normal;
}

bool Interpreter::CaseMatches(const CaseClause& clause, const Value& subject, Frame& frame) {
    for (const CaseTest& test : clause.tests) {
        const Value value = Eval(*test.value, frame);
        if (subject.IsNull() || value.IsNull()) continue;
        if (test.isComparison) {
            if (ToBool(ApplyBinary(test.op, subject, value))) return true;
        } else if (test.high) {
            const Value high = Eval(*test.high, frame);
            if (!high.IsNull() && Compare(subject, value) >= 0 && Compare(subject, high) <= 0)
                return true;
        } else if (Compare(subject, value) == 0) {
            return true;
        }
    }
    return false;
}

Interpreter::Flow Interpreter::ExecSelect(const Stmt& s, Frame& frame) {
    const Value subject = Dereference(Eval(*s.value, frame));
    for (const CaseClause& clause : s.cases)
        if (CaseMatches(clause, subject, frame)) return ExecBlock(clause.body, frame);
    return s.hasElse ? ExecBlock(s.elseBlock, frame) : Flow::Normal;
}

bool Interpreter::LoopBody(const Block& body, Frame& frame, Flow& flow) {
    Tick();  // an empty body breathes too
    flow = ExecBlock(body, frame);
    return flow == Flow::Normal;
}

Interpreter::Flow Interpreter::ExecFor(const Stmt& s, Frame& frame) {
    Expr counterName;
    counterName.kind = Expr::Name;
    counterName.name = s.name;
    counterName.key = s.key;
    counterName.pos = s.pos;
    const Value start = Dereference(Eval(*s.value, frame));
    const Value end = Dereference(Eval(*s.high, frame));
    const Value step = s.step ? Dereference(Eval(*s.step, frame)) : Value::Int(1);
    const bool down = ToDouble(step) < 0;
    if (std::isnan(ToDouble(start)) || std::isnan(ToDouble(end)))
        Throw(kOverflow);  // numbers, or error 13
    VariablePtr counter = Target(counterName, frame);
    counter->value = start.IsString() ? Value::Dbl(ToDouble(start)) : start;
    Flow flow = Flow::Normal;
    for (;;) {
        const int c = Compare(counter->value, end);
        if (down ? c < 0 : c > 0) break;
        if (!LoopBody(s.body, frame, flow)) break;
        counter->value = ApplyBinary(Op::Add, counter->value, step);
    }
    return flow == Flow::ExitFor ? Flow::Normal : flow;
}

Interpreter::Flow Interpreter::ExecForEach(const Stmt& s, Frame& frame) {
    const Value collection = Eval(*s.value, frame);
    if (!collection.IsArray()) Throw(kNotACollection);
    Expr counterName;
    counterName.kind = Expr::Name;
    counterName.name = s.name;
    counterName.key = s.key;
    VariablePtr counter = Target(counterName, frame);
    const std::shared_ptr<Array> items = collection.array();  // the loop walks this snapshot
    Flow flow = Flow::Normal;
    for (const Value& item : items->Items()) {
        counter->value = item;
        if (!LoopBody(s.body, frame, flow)) break;
    }
    return flow == Flow::ExitFor ? Flow::Normal : flow;
}

Interpreter::Flow Interpreter::ExecDo(const Stmt& s, Frame& frame) {
    auto holds = [&] { return !s.condition || ToBool(Eval(*s.condition, frame)) != s.until; };
    Flow flow = Flow::Normal;
    for (;;) {
        if (s.atHead && !holds()) break;
        if (!LoopBody(s.body, frame, flow)) break;
        if (!s.atHead && !holds()) break;
    }
    return flow == Flow::ExitDo && s.kind == Stmt::Do ? Flow::Normal : flow;
}

// --- expressions ---

Value Interpreter::Eval(const Expr& e, Frame& frame) {
    switch (e.kind) {
    case Expr::Literal: return e.value;
    case Expr::Name: return EvalName(e, frame);
    case Expr::Call: return EvalCall(e, frame);
    case Expr::Member: return EvalMember(*e.left, e.key, {}, frame);
    case Expr::Paren: return Eval(*e.left, frame);
    case Expr::Unary: return ApplyUnary(e.op, Eval(*e.left, frame));
    case Expr::Binary: {
        const Value left = Eval(*e.left, frame);
        return ApplyBinary(e.op, left, Eval(*e.right, frame));
    }
    }
    return Value();
}

Value Interpreter::EvalName(const Expr& e, Frame& frame) {
    if (VariablePtr v = Find(e.key, frame)) return v->value;
    return CallByName(e, {}, frame, false);
}

Value Interpreter::EvalCall(const Expr& e, Frame& frame) {
    if (e.left->kind == Expr::Name) return CallByName(*e.left, e.args, frame, false);
    if (e.left->kind == Expr::Member) return EvalMember(*e.left->left, e.left->key, e.args, frame);
    return Index(Eval(*e.left, frame), e.args, frame);
}

Value Interpreter::EvalMember(const Expr& objectExpr, const QString& member,
                              const std::vector<ExprPtr>& args, Frame& frame) {
    const Value object = Eval(objectExpr, frame);
    if (!object.IsObject()) Throw(kObjectRequired, objectExpr.name);
    if (!object.object()) Throw(kObjectNotSet);
    std::vector<Value> values = EvalArgs(args, frame);
    return object.object()->Invoke(member, values);
}

std::vector<Value> Interpreter::EvalArgs(const std::vector<ExprPtr>& args, Frame& frame) {
    std::vector<Value> values;
    values.reserve(args.size());
    for (const auto& a : args) values.push_back(Eval(*a, frame));
    return values;
}

Value Interpreter::Index(const Value& array, const std::vector<ExprPtr>& args, Frame& frame) {
    if (!array.IsArray()) Throw(kTypeMismatch);
    if (args.empty()) return array;
    const std::shared_ptr<Array> keep = array.array();
    return keep->At(Indices(args, frame));
}

// A name with or without arguments: an array element, the Function's own result variable,
// a Sub or Function, Err, a constant or a built-in, in that order.
Value Interpreter::CallByName(const Expr& nameExpr, const std::vector<ExprPtr>& args, Frame& frame,
                              bool isStatement) {
    const QString& key = nameExpr.key;
    const bool ownFunction = frame.procedure && frame.procedure->key == key && !args.empty();
    if (VariablePtr v = ownFunction ? nullptr : Find(key, frame)) {
        if (v->value.IsArray()) return Index(v->value, args, frame);
        if (args.empty()) return v->value;
        Throw(kTypeMismatch, nameExpr.name);
    }
    if (std::shared_ptr<Procedure> procedure = FindProcedure(key)) {
        const Value result = CallProcedure(procedure, args, frame);
        return result;
    }
    if (key == QLatin1String("err")) {
        if (!args.empty()) Throw(kTypeMismatch, nameExpr.name);
        return Value::Obj(m_err);
    }
    if (const Value* constant = FindConstant(key)) {
        if (!args.empty()) Throw(kTypeMismatch, nameExpr.name);
        return *constant;
    }
    if (const Builtin* builtin = FindBuiltin(key))
        return CallBuiltin(*builtin, nameExpr.name, args, frame);
    if (frame.explicitVariables) Undefined(nameExpr, frame);
    if (isStatement || !args.empty()) Throw(kTypeMismatch, nameExpr.name);
    return Value();
}

Value Interpreter::CallBuiltin(const Builtin& builtin, const QString& name,
                               const std::vector<ExprPtr>& args, Frame& frame) {
    if (args.size() < builtin.minArgs || args.size() > builtin.maxArgs)
        Throw(kWrongArgumentCount, name);
    std::vector<Value> values = EvalArgs(args, frame);
    return builtin.function(m_builtins, values);
}

void Interpreter::CheckStack() const {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (m_callDepth >= kMaxCallDepth || (m_stackLimit && here < m_stackLimit)) Throw(kOutOfStack);
}

Value Interpreter::CallProcedure(const std::shared_ptr<Procedure>& procedure,
                                 const std::vector<ExprPtr>& args, Frame& caller) {
    if (args.size() != procedure->params.size()) Throw(kWrongArgumentCount, procedure->name);
    CheckStack();
    Scope locals;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Parameter& param = procedure->params[i];
        const Expr& arg = *args[i];
        VariablePtr bound;
        if (param.byRef && arg.kind == Expr::Name) bound = ByReference(arg.key, caller);
        if (!bound) {
            bound = std::make_shared<Variable>();
            bound->value = Eval(arg, caller);
        }
        locals[param.key] = bound;
    }
    VariablePtr result;
    if (procedure->isFunction) result = locals[procedure->key] = std::make_shared<Variable>();
    Frame frame{&locals, procedure.get(), procedure->source.get(), procedure->explicitVariables,
                false};
    ++m_callDepth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{m_callDepth};
    ExecBlock(procedure->body, frame);
    return result ? result->value : Value();
}

// --- names ---

// The caller's variable a ByRef parameter shares; constants and procedures go by value. An
// unknown name comes to life in the caller, as an assignment would make it.
Interpreter::VariablePtr Interpreter::ByReference(const QString& key, Frame& caller) {
    if (VariablePtr v = Find(key, caller)) return v->isConst ? nullptr : v;
    if (caller.explicitVariables || FindProcedure(key) || FindConstant(key) || FindBuiltin(key) ||
        key == QLatin1String("err"))
        return nullptr;
    return (*caller.locals)[key] = std::make_shared<Variable>();
}

Interpreter::VariablePtr Interpreter::Find(const QString& key, const Frame& frame) const {
    auto local = frame.locals->find(key);
    if (local != frame.locals->end()) return local->second;
    if (frame.locals != &m_globals) {
        auto global = m_globals.find(key);
        if (global != m_globals.end()) return global->second;
    }
    return nullptr;
}

std::shared_ptr<Procedure> Interpreter::FindProcedure(const QString& key) const {
    auto it = m_procedures.find(key);
    return it == m_procedures.end() ? nullptr : it->second;
}

void Interpreter::Undefined(const Expr& name, Frame&) const {
    RuntimeError error = MakeError(kVariableUndefined, name.name);
    error.pos = name.pos;
    throw error;
}

}  // namespace vbs
