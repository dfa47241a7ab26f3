// Python.h before any Qt header.
#include "script/HostInternal.h"

#include "script/HookWatch.h"
#include "script/PythonHost.h"
#include "script/PythonModule.h"
#include "script/PythonThread.h"
#include "script/ScriptBridge.h"
#include "script/ScriptHooks.h"
#include "script/ScriptRunnerSource.h"  // made by the build from script/ScriptRunner.py
#include "session/core/ProgramPaths.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <csignal>

namespace {

// Status texts (GBK), with their leading blank.
constexpr int kTextReady = 130;    // " python已初始化"
constexpr int kTextRunCode = 132;  // " 正在执行python代码..."
constexpr int kTextRunFile = 135;  // " 正在执行python脚本..."
const char* const kReadyText = " python\xd2\xd1\xb3\xf5\xca\xbc\xbb\xaf";
const char* const kRunCodeText = " \xd5\xfd\xd4\xda\xd6\xb4\xd0\xd0"
                                 "python\xb4\xfa\xc2\xeb...";
const char* const kRunFileText = " \xd5\xfd\xd4\xda\xd6\xb4\xd0\xd0"
                                 "python\xbd\xc5\xb1\xbe...";
// Built-in, never translated.
const char* const kErrorPrefix = " python\xb4\xed\xce\xf3: ";  // " python错误: "
const char* const kDoneText = " \xcd\xea\xb3\xc9";             // " 完成"
// "<hook> 运行超过", "秒未返回，已被停止；重新初始化脚本之前不再调用"
const char* const kHookStoppedRan = " \xd4\xcb\xd0\xd0\xb3\xac\xb9\xfd ";
const char* const kHookStoppedOff =
    " \xc3\xeb\xce\xb4\xb7\xb5\xbb\xd8\xa3\xac\xd2\xd1\xb1\xbb\xcd\xa3\xd6\xb9\xa3\xbb\xd6\xd8\xd0"
    "\xc2\xb3\xf5"
    "\xca\xbc\xbb\xaf\xbd\xc5\xb1\xbe\xd6\xae\xc7\xb0\xb2\xbb\xd4\xd9\xb5\xf7\xd3\xc3";

// The signal that stops Python code on the Python thread (script/HookWatch.h).
int StopSignal() { return SIGRTMIN + 4; }
// The import of `globals` may do more than a hook.
constexpr int kImportLimitFactor = 4;

using vexal_script::kFailedText;
using vexal_script::kScriptPane;
using vexal_script::kTextFailed;

// The gate every module call passes: closed before start-up and from the first moment of
// shut-down, so that no call reaches the program once the host is going away.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool closing = true;
    int inFlight = 0;
    int waitingForUi = 0;  // calls from script threads whose work is queued for the UI thread
};

struct UiJob {
    const std::function<void()>* work = nullptr;
    bool started = false;
    bool done = false;
    bool cancelled = false;
};

struct HostState {
    CScriptBridge* bridge = nullptr;
    std::thread::id uiThread;
    QObject* uiContext = nullptr;  // lives on the UI thread; carries the queued calls
    bool inittabAdded = false;
    // Written on the Python thread, read on the user-interface thread.
    std::atomic<bool> initialised{false};
    std::atomic<bool> globalsLoaded{false};
    PyThreadState* mainThread = nullptr;
    PyObject* globalsModule = nullptr;
    PyObject* globalsDict = nullptr;
    PyObject* boot = nullptr;  // the runner module
    std::atomic<int> running{0};
    int stopTimeoutMs = 2000;
    // A re-initialise waits for the script threads from the event loop.
    bool restarting = false;
    bool exitRaised = false;
    std::chrono::steady_clock::time_point restartFrom;
    std::string scriptDirSetting;        // ScriptDir as of the last start, for GetScriptDir
    std::set<std::string> stoppedHooks;  // stopped for their time; off until `globals` loads again
    bool stopTraceSet = false;
    Gate gate;
};

// Never destroyed: a script thread that would not stop may still knock at the gate while the
// process exits.
HostState& Host() {
    static HostState* host = new HostState;
    return *host;
}

void ShowStatus(int id, const char* builtin) {
    CScriptBridge* bridge = Host().bridge;
    if (bridge) bridge->SetStatusText(kScriptPane, bridge->LangString(id, builtin));
}

std::string ExecutablePath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string("vexal");
}

std::string ScriptFolder(const ScriptHostOptions& options, const std::string& workDir) {
    std::string dir = options.scriptDir.empty() ? std::string("script") : options.scriptDir;
    for (char& c : dir)
        if (c == '\\') c = '/';
    if (dir[0] != '/') dir = workDir + dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string ResolveScriptPath(std::string path) {
    CScriptBridge* bridge = Host().bridge;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.find('/') == std::string::npos)
        return ScriptFolder(bridge->HostOptions(), bridge->WorkDir()) + "/" + path;
    if (path[0] != '/') return bridge->WorkDir() + path;
    return path;
}

// Whether the script of this thread put a text of its own into the script pane. Each script
// runs on a thread of its own, so the flag starts clear for every script.
thread_local bool t_scriptInfoShown = false;

// C functions the runner module calls.
PyObject* BootInfoShown(PyObject*, PyObject*) { return PyBool_FromLong(t_scriptInfoShown); }

PyObject* BootScriptEnded(PyObject*, PyObject*) {
    Host().running.fetch_sub(1);
    Py_RETURN_NONE;
}

PyObject* BootAsyncExit(PyObject*, PyObject* args) {
    unsigned long ident = 0;
    if (!PyArg_ParseTuple(args, "k:_async_exit", &ident)) return nullptr;
    PyThreadState_SetAsyncExc(ident, PyExc_SystemExit);
    Py_RETURN_NONE;
}

// Set on the Python thread once its run must stop: every new line or call raises again,
// so a script that catches the first exception cannot go on.
int RaiseOnEveryLine(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (what != PyTrace_LINE && what != PyTrace_CALL) return 0;
    PyErr_SetString(PyExc_SystemExit, "stopped by Vexal");
    return -1;
}

// The interpreter's handler of the stop signal; it runs on the Python thread, the interpreter's
// main thread.
PyObject* BootStopSignal(PyObject*, PyObject*) {
    if (!vexal_script::StopDueNow()) Py_RETURN_NONE;
    PyEval_SetTrace(RaiseOnEveryLine, nullptr);
    Host().stopTraceSet = true;
    PyErr_SetString(PyExc_SystemExit, "stopped by Vexal");
    return nullptr;
}

PyMethodDef kBootMethods[] = {
    {"_ended", BootScriptEnded, METH_NOARGS, nullptr},
    {"_info_shown", BootInfoShown, METH_NOARGS, nullptr},
    {"_async_exit", BootAsyncExit, METH_VARARGS, nullptr},
    {"_stop_signal", BootStopSignal, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The script threads' runner (script/ScriptRunner.py), kept in a module of its own so that
// `globals` stays the user's.
PyObject* CreateBootModule() {
    PyObject* module = PyImport_AddModule("_vexal_runner");  // borrowed
    if (!module) return nullptr;
    PyObject* dict = PyModule_GetDict(module);
    for (PyMethodDef* def = kBootMethods; def->ml_name; ++def) {
        PyObject* fn = PyCFunction_New(def, nullptr);
        if (!fn || PyDict_SetItemString(dict, def->ml_name, fn) < 0) {
            Py_XDECREF(fn);
            return nullptr;
        }
        Py_DECREF(fn);
    }
    if (PyDict_GetItemString(dict, "__builtins__") == nullptr)
        PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins());
    PyObject* result = PyRun_String(vexal_script::kScriptRunnerSource, Py_file_input, dict, dict);
    if (!result) return nullptr;
    Py_DECREF(result);
    Py_INCREF(module);
    return module;
}

PyObject* InitVexalModule() { return vexal_script::CreateVexalModule(); }

// Under the lock, on the Python thread. Where no timer can be made, hooks run without a
// limit.
void InstallStopSignal() {
    if (!vexal_script::InstallHookWatch(StopSignal())) return;
    PyObject* r = PyObject_CallMethod(Host().boot, "install_stop_signal", "(i)", StopSignal());
    if (!r) vexal_script::PrintScriptError();
    Py_XDECREF(r);
}

bool StartInterpreter() {
    HostState& h = Host();
    if (!h.inittabAdded) {
        if (PyImport_AppendInittab("Vexal", &InitVexalModule) < 0) return false;
        h.inittabAdded = true;
    }
    PyConfig config;
    // Isolated: the user's PYTHON* variables and user site folder cannot change what runs, and
    // the interpreter installs no signal handlers of its own in our process.
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    config.write_bytecode = 0;  // the script folder stays as the user left it
    config.site_import = 1;
    std::string exe = ExecutablePath();
    PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, exe.c_str());
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) return false;

    h.boot = CreateBootModule();
    if (!h.boot) {
        vexal_script::PrintScriptError();
        Py_FinalizeEx();
        return false;
    }
    InstallStopSignal();
    h.initialised = true;
    h.mainThread = PyEval_SaveThread();
    return true;
}

// The interpreter's log, opened here by the rule of every log: whatever stands at the name (a
// link, a FIFO) is replaced, never written through nor waited on. -1, said on standard error,
// when it cannot be made.
int OpenPythonLog(const std::string& workDir) {
    MakePrivateFolder(workDir + "temp");
    const std::string log = workDir + "temp/python.log";
    const int fd = OpenPrivateFile(log, O_TRUNC);
    if (fd < 0) std::fprintf(stderr, "Vexal: %s: %s\n", log.c_str(), std::strerror(errno));
    return fd;
}

// Under the lock: the log, the search path and `globals` from the current options.
void LoadGlobals(const ScriptHostOptions& options, const std::string& workDir) {
    HostState& h = Host();
    const int log = options.pythonLog ? OpenPythonLog(workDir) : -1;
    PyObject* r = log < 0 ? PyObject_CallMethod(h.boot, "set_log", "(O)", Py_None)
                          : PyObject_CallMethod(h.boot, "set_log", "(i)", log);
    if (!r && log >= 0) ::close(log);  // the runner did not take it
    if (!r) vexal_script::PrintScriptError();
    Py_XDECREF(r);

    const std::string folder = ScriptFolder(options, workDir);
    r = PyObject_CallMethod(
        h.boot, "set_script_dir", "(N)",
        PyUnicode_DecodeFSDefaultAndSize(folder.data(), Py_ssize_t(folder.size())));
    if (!r) vexal_script::PrintScriptError();
    Py_XDECREF(r);

    PyObject* module = nullptr;
    {
        vexal_script::WatchedRun run(vexal_script::HookTimeLimit() * kImportLimitFactor);
        module = PyObject_CallMethod(h.boot, "load_globals", nullptr);
        vexal_script::EndStop();
    }
    // An import given up for its time is no longer waited for: what it ends with is not kept.
    if (module && PyModule_Check(module) && !vexal_script::JobGivenUp()) {
        h.globalsModule = module;
        h.globalsDict = PyModule_GetDict(module);  // borrowed from the module we hold
        h.globalsLoaded = true;
    } else {
        if (!module) vexal_script::PrintScriptError();
        Py_XDECREF(module);
    }
}

void DropGlobals() {
    HostState& h = Host();
    h.globalsLoaded = false;
    h.globalsDict = nullptr;
    Py_CLEAR(h.globalsModule);
}

// Closes the gate and waits (bounded) for calls in progress, then stops the script threads.
// Returns the number of script threads still running. UI thread, lock not held.
int QuiesceScripts() {
    HostState& h = Host();
    {
        std::unique_lock<std::mutex> hold(h.gate.lock);
        h.gate.closing = true;
        h.gate.changed.notify_all();
        h.gate.changed.wait_for(hold, std::chrono::milliseconds(h.stopTimeoutMs),
                                [&] { return h.gate.inFlight == 0; });
    }
    if (!h.initialised) return 0;
    auto alive = std::make_shared<int>(0);
    const double seconds = h.stopTimeoutMs / 1000.0;
    const auto waited = vexal_script::RunOnPythonThread(
        [alive, seconds] {
            HostState& host = Host();
            PyGILState_STATE g = PyGILState_Ensure();
            PyObject* r = PyObject_CallMethod(host.boot, "stop_all", "(d)", seconds);
            if (r) {
                *alive = int(PyLong_AsLong(r));
                Py_DECREF(r);
            } else {
                vexal_script::PrintScriptError();
                *alive = host.running.load();
            }
            DropGlobals();
            PyGILState_Release(g);
        },
        std::chrono::milliseconds(h.stopTimeoutMs) + vexal_script::kGiveUpGrace);
    // A thread held by code that never returns: the interpreter can be neither asked nor ended.
    return waited == vexal_script::PythonWait::Done ? *alive : -1;
}

void OpenGate(const ScriptHostOptions& options) {
    HostState& h = Host();
    std::lock_guard<std::mutex> hold(h.gate.lock);
    h.scriptDirSetting = options.scriptDir;
    h.gate.closing = false;
}

bool StartScript(int kind, PyObject* source, int serial) {
    HostState& h = Host();
    h.running.fetch_add(1);
    PyObject* r =
        PyObject_CallMethod(h.boot, "start", "(iNiOy#y)", kind, source, serial, h.globalsDict,
                            kErrorPrefix, Py_ssize_t(strlen(kErrorPrefix)), kDoneText);
    if (!r) {
        h.running.fetch_sub(1);
        vexal_script::PrintScriptError();
        return false;
    }
    Py_DECREF(r);
    return true;
}

}  // namespace

// ---- shared with the module ----

namespace vexal_script {

void PrintScriptError() {
    if (!PyErr_Occurred()) return;
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Print();
        return;
    }
    // The interpreter's own printer ends the process on SystemExit; here it is only a script
    // that stopped with an error, shown as its traceback like any other.
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && traceback) PyException_SetTraceback(value, traceback);
    if (type) PyErr_Display(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
}

std::string PendingErrorLine() {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) return {};
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string line = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    if (PyObject* text = value ? PyObject_Str(value) : nullptr) {
        PyObject* gbk = PyUnicode_AsEncodedString(text, "gbk", "backslashreplace");
        if (gbk && PyBytes_GET_SIZE(gbk) > 0)
            line += ": " + std::string(PyBytes_AS_STRING(gbk), size_t(PyBytes_GET_SIZE(gbk)));
        Py_XDECREF(gbk);
        Py_DECREF(text);
    }
    PyErr_Clear();  // what formatting the text raised; the hook's own error goes back
    PyErr_Restore(type, value, traceback);
    return line;
}

CScriptBridge* Bridge() { return Host().bridge; }

void EndStop() {
    HostState& h = Host();
    if (!h.stopTraceSet) return;
    PyEval_SetTrace(nullptr, nullptr);
    h.stopTraceSet = false;
}

bool HookStopped(const char* name) { return Host().stoppedHooks.count(name) != 0; }

void NoteHookStopped(const char* name) {
    HostState& h = Host();
    h.stoppedHooks.insert(name);
    const long seconds = long((HookTimeLimit().count() + 999) / 1000);
    const std::string text = std::string(kErrorPrefix) + name + kHookStoppedRan +
                             std::to_string(seconds) + kHookStoppedOff;
    if (h.bridge) h.bridge->SetStatusText(kScriptPane, text);
}

void NoteHookFailed(const char* name, const std::string& errorLine) {
    HostState& h = Host();
    if (h.bridge)
        h.bridge->SetStatusText(kScriptPane, std::string(kErrorPrefix) + name + ": " + errorLine);
}

bool IsUiThread() { return std::this_thread::get_id() == Host().uiThread; }

bool EnterCall() {
    Gate& g = Host().gate;
    std::lock_guard<std::mutex> hold(g.lock);
    if (g.closing || !Host().bridge) return false;
    ++g.inFlight;
    return true;
}

void LeaveCall() {
    Gate& g = Host().gate;
    std::lock_guard<std::mutex> hold(g.lock);
    --g.inFlight;
    g.changed.notify_all();
}

bool OnUiThread(const std::function<void()>& work) {
    HostState& h = Host();
    if (!EnterCall()) return false;
    if (IsUiThread()) {
        UnwatchedCall call;  // a file dialog the user takes time over is no script running long
        work();
        LeaveCall();
        return true;
    }
    if (OnPythonThread()) {
        // A hook's call: the user-interface thread waits for the hook and does the work at once.
        UnwatchedCall call;  // a file dialog the user takes time over is no script running long
        bool served = false;
        Py_BEGIN_ALLOW_THREADS served = HandToWaitingUi(work);
        Py_END_ALLOW_THREADS if (served) {
            LeaveCall();
            return true;
        }
        // Given up: the call waits for the event loop like a script thread's.
    }
    auto job = std::make_shared<UiJob>();
    job->work = &work;
    QMetaObject::invokeMethod(
        h.uiContext,
        [job] {
            Gate& g = Host().gate;
            {
                std::lock_guard<std::mutex> hold(g.lock);
                // Once the host is going away no call reaches the program: the script is told.
                if (job->cancelled || g.closing) return;
                job->started = true;
            }
            (*job->work)();
            std::lock_guard<std::mutex> hold(g.lock);
            job->done = true;
            g.changed.notify_all();
        },
        Qt::QueuedConnection);
    bool done = false;
    Py_BEGIN_ALLOW_THREADS {
        std::unique_lock<std::mutex> hold(h.gate.lock);
        ++h.gate.waitingForUi;
        // Once the UI thread has begun the work it must be let finish: it uses our stack.
        h.gate.changed.wait(hold, [&] { return job->done || (h.gate.closing && !job->started); });
        --h.gate.waitingForUi;
        done = job->done;
        if (!done) job->cancelled = true;
        --h.gate.inFlight;
        h.gate.changed.notify_all();
    }
    Py_END_ALLOW_THREADS return done;
}

PyObject* GlobalsDict() { return Host().globalsDict; }

void NoteScriptInfoShown() { t_scriptInfoShown = true; }

std::string ScriptDirSetting() {
    HostState& h = Host();
    std::lock_guard<std::mutex> hold(h.gate.lock);
    return h.scriptDirSetting;
}

PyObject* RaiseClosing() {
    PyErr_SetString(PyExc_RuntimeError, "Vexal: the script host is shutting down");
    return nullptr;
}

}  // namespace vexal_script

// ---- public ----

void SetScriptBridge(CScriptBridge* bridge) {
    HostState& h = Host();
    std::lock_guard<std::mutex> hold(h.gate.lock);
    h.bridge = bridge;
}
CScriptBridge* ScriptBridge() { return Host().bridge; }

bool PythonHostInitialised() { return Host().initialised; }
bool PythonGlobalsLoaded() { return Host().globalsLoaded; }
int RunningScriptCount() { return Host().running.load(); }
int ScriptCallsWaitingForUi() {
    Gate& g = Host().gate;
    std::lock_guard<std::mutex> hold(g.lock);
    return g.waitingForUi;
}
void SetScriptStopTimeout(int milliseconds) { Host().stopTimeoutMs = milliseconds; }
void SetScriptHookTimeLimit(int milliseconds) {
    vexal_script::SetHookTimeLimit(std::chrono::milliseconds(milliseconds));
}
void InterruptScriptsForExit() noexcept {
    vexal_script::InterruptRunForExit();
    vexal_script::WakeWaitForExit();
}

void InitPythonHost() {
    HostState& h = Host();
    if (!h.bridge) return;
    ScriptHostOptions options = h.bridge->HostOptions();
    if (!options.enablePython) return;
    if (!h.initialised) h.uiThread = std::this_thread::get_id();
    if (!h.uiContext) h.uiContext = new QObject;
    h.stoppedHooks.clear();
    auto started = std::make_shared<bool>(true);
    const std::string workDir = h.bridge->WorkDir();
    const auto waited = vexal_script::RunOnPythonThread(
        [started, options, workDir] {
            HostState& host = Host();
            if (!host.initialised && !StartInterpreter()) {
                *started = false;
                return;
            }
            // Open before the import: `globals` may call the module while it loads.
            OpenGate(options);
            PyGILState_STATE g = PyGILState_Ensure();
            DropGlobals();
            LoadGlobals(options, workDir);
            PyGILState_Release(g);
        },
        vexal_script::HookTimeLimit() * kImportLimitFactor + vexal_script::kGiveUpGrace);
    if (waited != vexal_script::PythonWait::Done || !*started) {
        ShowStatus(kTextFailed, kFailedText);
        return;
    }
    if (h.globalsLoaded)
        ShowStatus(kTextReady, kReadyText);
    else
        ShowStatus(kTextFailed, kFailedText);
}

namespace {

// Whether the script threads are gone and no module call is in progress.
bool ScriptThreadsStopped() {
    HostState& h = Host();
    {
        std::lock_guard<std::mutex> hold(h.gate.lock);
        if (h.gate.inFlight > 0) return false;
    }
    if (!h.initialised) return true;
    auto stopped = std::make_shared<bool>(false);
    const auto waited = vexal_script::RunOnPythonThread(
        [stopped] {
            PyGILState_STATE g = PyGILState_Ensure();
            PyObject* r = PyObject_CallMethod(Host().boot, "threads_left", nullptr);
            *stopped = r && PyLong_AsLong(r) == 0;
            if (!r) vexal_script::PrintScriptError();
            Py_XDECREF(r);
            PyGILState_Release(g);
        },
        vexal_script::kQuickJobDeadline);
    return waited == vexal_script::PythonWait::Done && *stopped;
}

// SystemExit in every thread still running Python code.
void RaiseExitInScripts() {
    vexal_script::RunOnPythonThread(
        [] {
            PyGILState_STATE g = PyGILState_Ensure();
            PyObject* r = PyObject_CallMethod(Host().boot, "raise_exit", nullptr);
            if (!r) vexal_script::PrintScriptError();
            Py_XDECREF(r);
            PyGILState_Release(g);
        },
        vexal_script::kQuickJobDeadline);
}

// One look at the stopping scripts, then again a little later until they are gone or the stop
// time is up; then the host starts again (a script that would not stop stays gated).
void RestartStep() {
    HostState& h = Host();
    if (!h.restarting) return;
    const auto spent = std::chrono::steady_clock::now() - h.restartFrom;
    const std::chrono::milliseconds stopTime(h.stopTimeoutMs);
    if (!ScriptThreadsStopped() && spent < stopTime) {
        // First a grace period in which scripts woken by the closed gate end by themselves.
        if (!h.exitRaised && spent >= stopTime / 2) {
            h.exitRaised = true;
            RaiseExitInScripts();
        }
        QTimer::singleShot(20, h.uiContext, RestartStep);
        return;
    }
    h.restarting = false;
    InitPythonHost();
}

}  // namespace

void ReinitPythonHost() {
    HostState& h = Host();
    {
        std::lock_guard<std::mutex> hold(h.gate.lock);
        h.gate.closing = true;
        h.gate.changed.notify_all();
    }
    if (h.restarting) return;  // the stop under way starts the host again
    h.restarting = true;
    h.exitRaised = false;
    h.restartFrom = std::chrono::steady_clock::now();
    RestartStep();
}

bool PythonHostRestarting() { return Host().restarting; }

void ShutdownPythonHost() {
    HostState& h = Host();
    h.restarting = false;
    int alive = QuiesceScripts();
    if (!h.initialised) return;
    // Queued calls that never ran are dropped with their carrier; a job still running (a
    // dialog of GetFilePath) keeps it alive.
    {
        std::lock_guard<std::mutex> hold(h.gate.lock);
        if (h.gate.inFlight == 0) {
            delete h.uiContext;
            h.uiContext = nullptr;
        }
    }
    // A script that would not stop, or a hook that holds the Python thread: the interpreter
    // stays, idle and gated.
    if (alive != 0) return;
    vexal_script::RunOnPythonThread(
        [] {
            HostState& host = Host();
            // Nested in a hook's call into the program (its dialog ended the program): the
            // hook's frames are still on this thread's stack.
            if (vexal_script::JobDepth() != 1) return;
            PyEval_RestoreThread(host.mainThread);
            Py_CLEAR(host.boot);
            Py_FinalizeEx();
            host.initialised = false;
            host.mainThread = nullptr;
        },
        vexal_script::kFinalizeDeadline);
}

bool ScriptingActive() {
    HostState& h = Host();
    if (!h.initialised || !h.globalsLoaded || !h.bridge || h.restarting) return false;
    return h.bridge->PythonEnabled();
}

namespace {

// kind 0: a file, 1: a code string; the text reaches the runner as an object, never as text
// inside code.
void StartScriptOnPythonThread(int kind, std::string text, int serial) {
    vexal_script::RunOnPythonThread(
        [kind, text = std::move(text), serial] {
            PyGILState_STATE g = PyGILState_Ensure();
            StartScript(kind, PyBytes_FromStringAndSize(text.data(), Py_ssize_t(text.size())),
                        serial);
            PyGILState_Release(g);
        },
        vexal_script::kQuickJobDeadline);
}

}  // namespace

void RunScriptFile(const std::string& path, int serial) {
    if (!ScriptingActive()) return;
    ShowStatus(kTextRunFile, kRunFileText);
    StartScriptOnPythonThread(0, ResolveScriptPath(path), serial);
}

void RunScriptCode(const std::string& code, int serial) {
    if (!ScriptingActive()) return;
    ShowStatus(kTextRunCode, kRunCodeText);
    StartScriptOnPythonThread(1, code, serial);
}

WPARAM MakeScriptInfoParam(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return reinterpret_cast<WPARAM>(copy);
}

// The status text replaces the log's contents; the file is private like the folder.
static void WritePrivateLog(const std::string& path, const std::string& text) {
    const int fd = OpenPrivateFile(path, O_TRUNC);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;  // a full disk loses the log line, nothing else
        done += std::size_t(n);
    }
    ::close(fd);
}

LRESULT HandleScriptInfoMessage(WPARAM wParam) {
    std::unique_ptr<char[]> owned(reinterpret_cast<char*>(wParam));
    if (!owned) return 0;
    const std::string text(owned.get());
    CScriptBridge* bridge = Host().bridge;
    if (!bridge) return 0;
    bridge->SetStatusText(kScriptPane, text);
    if (bridge->HostOptions().pythonLog) {
        const std::string dir = bridge->WorkDir() + "temp";
        MakePrivateFolder(dir);
        WritePrivateLog(dir + "/pyerr.log", text);
    }
    return 1;
}
