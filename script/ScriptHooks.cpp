/*
 * Calls functions of the user's `globals` by name and turns what they return into plain C++
 * values. CallScriptHook copies the name and arguments into a job for the Python thread and waits.
 * There CallOnPythonThread runs the function under a time limit and picks the converter that
 * checks its result. Both sides share one HookOutcome through a shared_ptr, and the result is
 * copied to the caller only after the wait ended as Done. The typed helpers add the fallback
 * values for a hook that was not handled.
 */
#include "script/HostInternal.h"

#include "script/HookWatch.h"
#include "script/PythonThread.h"
#include "script/ScriptHooks.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vexal_script;

namespace {

// Item i of a tuple as an int within [low, high]; false (error cleared) otherwise.
bool IntItem(PyObject* tuple, Py_ssize_t i, long low, long high, int& out) {
    long value = PyLong_AsLong(PyTuple_GET_ITEM(tuple, i));
    // PyLong_AsLong gives -1 both for a real -1 and for a failure, so only the pending exception
    // tells them apart. It is cleared because a wrong item is an ordinary refusal here.
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    if (value < low || value > high) return false;
    out = int(value);
    return true;
}

bool TextItem(PyObject* tuple, Py_ssize_t i, std::string& out) {
    if (TextFromPy(PyTuple_GET_ITEM(tuple, i), out)) return true;
    PyErr_Clear();
    return false;
}

// The lower bound is written as -kAnyInt - 1, which is -2147483648, so the cast to int in IntItem
// cannot lose bits.
constexpr long kAnyInt = 0x7fffffffL;

// (5,) gives state 5 and subState 0; (5, 2) gives 5 and 2; (5, "x") is refused as a whole rather
// than read as (5,).
bool ConvertStatus(PyObject* t, Py_ssize_t n, ScriptHookResult& r) {
    if (n < 1 || !IntItem(t, 0, -kAnyInt - 1, kAnyInt, r.state)) return false;
    r.subState = 0;
    r.hasSubState = n >= 2;
    return !r.hasSubState || IntItem(t, 1, -kAnyInt - 1, kAnyInt, r.subState);
}

bool ConvertMessage(PyObject* t, Py_ssize_t n, ScriptHookResult& r) {
    if (n < 2 || !TextItem(t, 0, r.sender) || !TextItem(t, 1, r.message)) return false;
    // An overlong sender refuses the whole result, while an overlong message is only cut. Both are
    // measured in bytes.
    if (r.sender.size() > 19) return false;
    if (r.message.size() > 963) r.message.resize(963);
    return true;
}

bool ConvertTitle(PyObject* t, Py_ssize_t n, ScriptHookResult& r) {
    return n >= 2 && TextItem(t, 0, r.title1) && TextItem(t, 1, r.title2);
}

// Fills a local record, so r.url stays untouched when a later item is refused. Items past the
// tuple's end keep their defaults: ("abc", -3, 10) gives start -3, length 10, kind 0 and itemCount
// 3.
bool ConvertUrl(PyObject* t, Py_ssize_t n, ScriptHookResult& r) {
    ScriptHookResult::Url u;
    u.itemCount = int(n);
    if (n < 1 || !TextItem(t, 0, u.text) || u.text.size() > 400) return false;
    int flag = 0;
    if (n > 1 && !IntItem(t, 1, -239, 0, u.start)) return false;
    if (n > 2 && !IntItem(t, 2, 1, 240, u.length)) return false;
    if (n > 3 && !IntItem(t, 3, 0, 3, u.kind)) return false;
    if (n > 4) {
        if (!IntItem(t, 4, -kAnyInt - 1, kAnyInt, flag)) return false;
        u.hasTip = flag != 0;
    }
    // Without the flag, item 5 is not looked at, so it may be None or of another type.
    if (n > 5 && u.hasTip && (!TextItem(t, 5, u.tip) || u.tip.size() > 15)) return false;
    if (n > 6) {
        if (!TextItem(t, 6, u.text2)) return false;
        if (u.text2.size() > 15) u.text2.resize(15);
    }
    if (n > 7) {
        if (!IntItem(t, 7, -kAnyInt - 1, kAnyInt, flag)) return false;
        u.isPicture = flag != 0;
    }
    r.url = std::move(u);
    return true;
}

// The conversion of a hook's result for its name; hooks whose result is ignored count as
// handled by any result other than None.
bool ConvertHookResult(const char* name, PyObject* value, ScriptHookResult& r) {
    using Converter = bool (*)(PyObject*, Py_ssize_t, ScriptHookResult&);
    static const struct {
        const char* name;
        Converter convert;
    } kConverters[] = {
        {"OnGetStatus", ConvertStatus},
        {"OnGetMessage", ConvertMessage},
        {"OnKeyDown",
         [](PyObject* t, Py_ssize_t n, ScriptHookResult& res) {
             return n >= 1 && IntItem(t, 0, -kAnyInt - 1, kAnyInt, res.handled);
         }},
        {"GetArticleTitle", ConvertTitle},
        {"OnParseURL", ConvertUrl},
    };
    for (const auto& c : kConverters) {
        if (std::strcmp(c.name, name) != 0) continue;
        // The converters use PyTuple_GET_ITEM, which checks no type, so a list or a bare int must
        // be turned away here.
        if (!PyTuple_Check(value)) return false;
        return c.convert(value, PyTuple_GET_SIZE(value), r);
    }
    return true;
}

// What the hook's call gave, kept apart from the caller: a call given up may end later.
struct HookOutcome {
    bool handled = false;
    StopReason reason = StopReason::None;
    ScriptHookResult result;
    std::string error;  // the last line of what the hook raised, when it raised
};

// Python thread: calls the hook within its time limit.
void CallOnPythonThread(const std::string& name, const std::vector<int>& values, bool convert,
                        std::chrono::milliseconds limit, HookOutcome& out) {
    PyGILState_STATE g = PyGILState_Ensure();
    PyObject* dict = GlobalsDict();
    PyObject* function = dict ? PyDict_GetItemString(dict, name.c_str()) : nullptr;  // borrowed
    if (function && PyCallable_Check(function)) {
        // The dictionary lent this reference, and the hook may rebind its own name while it runs;
        // holding one keeps the function alive.
        Py_INCREF(function);
        PyObject* tuple = PyTuple_New(Py_ssize_t(values.size()));
        for (std::size_t i = 0; tuple && i < values.size(); ++i)
            PyTuple_SET_ITEM(tuple, Py_ssize_t(i), PyLong_FromLong(values[i]));
        PyObject* value = nullptr;
        if (tuple) {
            // The reason is read while the watch still exists, and later separates a stop for time
            // from an exception of the hook's own.
            WatchedRun run(limit);
            value = PyObject_Call(function, tuple, nullptr);
            out.reason = run.Reason();
            EndStop();
        }
        Py_XDECREF(tuple);
        Py_DECREF(function);
        if (!value) {
            // A hook stopped for its time says so in the pane itself.
            if (out.reason == StopReason::None) out.error = PendingErrorLine();
            PrintScriptError();
        } else {
            // The None test comes first, so None is never converted. A failed conversion may leave
            // out.result half filled, but handled is then false and nobody copies it.
            out.handled = value != Py_None &&
                          (!convert || ConvertHookResult(name.c_str(), value, out.result));
            Py_DECREF(value);
        }
    }
    PyGILState_Release(g);
}

}  // namespace

bool CallScriptHook(const char* name, const int* args, int count, ScriptHookResult* result) {
    if (!ScriptingActive() || HookStopped(name)) return false;
    auto out = std::make_shared<HookOutcome>();
    const std::chrono::milliseconds limit = HookTimeLimit();
    // The job owns copies of the name and arguments, since it can outlive this call and the
    // caller's array. A negative count is taken as no arguments.
    const PythonWait waited =
        RunOnPythonThread([out, hook = std::string(name),
                           values = std::vector<int>(args, args + (count > 0 ? count : 0)),
                           convert = result != nullptr,
                           limit] { CallOnPythonThread(hook, values, convert, limit, *out); },
                          limit + kGiveUpGrace);
    // Stopped at its limit, or stuck where no stop reaches it: off until `globals` loads again.
    if (waited == PythonWait::GivenUp || out->reason == StopReason::TimeLimit)
        NoteHookStopped(name);
    // After a give-up the job may still be writing to the outcome. The test above then skips
    // reason, and this return keeps the other fields from being read.
    if (waited != PythonWait::Done) return false;
    if (!out->error.empty()) NoteHookFailed(name, out->error);
    if (out->handled && result) *result = out->result;
    return out->handled;
}

bool ScriptHasFunction(const char* name) {
    if (!ScriptingActive()) return false;
    auto found = std::make_shared<bool>(false);
    const PythonWait waited = RunOnPythonThread(
        [found, function = std::string(name)] {
            PyGILState_STATE g = PyGILState_Ensure();
            PyObject* dict = GlobalsDict();
            PyObject* object =
                dict ? PyDict_GetItemString(dict, function.c_str()) : nullptr;  // borrowed
            *found = object && PyCallable_Check(object);
            PyGILState_Release(g);
        },
        kQuickJobDeadline);
    return waited == PythonWait::Done && *found;
}

bool ScriptKeyDown(int serial, int virtualKey, int repeat, int flags) {
    ScriptHookResult r;
    // Both tests matter: a hook returning (0,) ran properly but did not consume the key.
    return CallScriptHook("OnKeyDown", {serial, virtualKey, repeat, flags}, &r) && r.handled != 0;
}

void ScriptGetStatus(int serial, int& state, int& subState) {
    ScriptHookResult r;
    if (CallScriptHook("OnGetStatus", {serial}, &r)) {
        state = r.state;
        subState = r.subState;
    } else {
        state = 0;
        subState = 0;
    }
}

std::string ScriptArticleTitle() {
    ScriptHookResult r;
    if (!CallScriptHook("GetArticleTitle", {}, &r)) return {};
    // The colon is added even between two empty titles, so ":" means the hook answered and an
    // empty string means it did not.
    return r.title1 + ":" + r.title2;
}
