// The program's side of the Python host module (script/PythonModule.h): the host's entry points,
// each handed on to the module once it is open. The module opens on the first start of the host
// with EnablePython on; before that nothing runs and every question is answered "not running".
#include "script/PythonHost.h"
#include "script/PythonModule.h"
#include "script/ScriptBridge.h"
#include "script/ScriptHooks.h"
#include "session/core/InstalledFiles.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

struct LoaderState {
    CScriptBridge* bridge = nullptr;
    int stopTimeoutMs = -1;  // -1: the host's own
    int hookLimitMs = -1;    // -1: the host's own
    const PythonModuleEntries* module = nullptr;
    bool tried = false;
    std::mutex lock;
};

// The open module once more, for the termination signal's handler, which may take no lock;
// constant-initialised, so it is there before any signal.
constinit std::atomic<const PythonModuleEntries*> g_openedModule{nullptr};

LoaderState& State() {
    static LoaderState state;
    return state;
}

// Beside the program or in an installed program's library folder, else where the build made it.
std::string ModulePath() {
    const std::string installed = InstalledLibraryPath("libvexal_python.so");
    return installed.empty() ? std::string(VEXAL_PYTHON_MODULE) : installed;
}

// Global: the interpreter's own extension modules find its symbols in the global scope.
const PythonModuleEntries* OpenModule() {
    const std::string path = ModulePath();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        std::fprintf(stderr, "Vexal: the Python host cannot be opened: %s\n", ::dlerror());
        return nullptr;
    }
    auto entry =
        reinterpret_cast<PythonModuleEntryFunction>(::dlsym(library, VEXAL_PYTHON_MODULE_ENTRY));
    return entry ? entry() : nullptr;
}

// The open module, or null when it is not open (yet).
const PythonModuleEntries* Open() {
    LoaderState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.module;
}

// Opens the module on first need; null when it cannot be opened.
const PythonModuleEntries* Module() {
    LoaderState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.tried) {
        s.tried = true;
        s.module = OpenModule();
        if (s.module) {
            s.module->setScriptBridge(s.bridge);
            if (s.stopTimeoutMs >= 0) s.module->setScriptStopTimeout(s.stopTimeoutMs);
            if (s.hookLimitMs >= 0) s.module->setScriptHookTimeLimit(s.hookLimitMs);
            g_openedModule.store(s.module);
        }
    }
    return s.module;
}

}  // namespace

void SetScriptBridge(CScriptBridge* bridge) {
    State().bridge = bridge;
    if (const PythonModuleEntries* m = Open()) m->setScriptBridge(bridge);
}

CScriptBridge* ScriptBridge() { return State().bridge; }

void InitPythonHost() {
    CScriptBridge* bridge = State().bridge;
    if (!bridge || !bridge->HostOptions().enablePython) return;
    if (const PythonModuleEntries* m = Module()) return m->initPythonHost();
    bridge->SetStatusText(vexal_script::kScriptPane,
                          bridge->LangString(vexal_script::kTextFailed, vexal_script::kFailedText));
}

void ReinitPythonHost() {
    if (const PythonModuleEntries* m = Open()) return m->reinitPythonHost();
    InitPythonHost();
}

void ShutdownPythonHost() {
    if (const PythonModuleEntries* m = Open()) m->shutdownPythonHost();
}

bool PythonHostInitialised() {
    const PythonModuleEntries* m = Open();
    return m && m->pythonHostInitialised();
}

bool PythonHostRestarting() {
    const PythonModuleEntries* m = Open();
    return m && m->pythonHostRestarting();
}

bool PythonGlobalsLoaded() {
    const PythonModuleEntries* m = Open();
    return m && m->pythonGlobalsLoaded();
}

void RunScriptFile(const std::string& path, int serial) {
    if (const PythonModuleEntries* m = Open()) m->runScriptFile(path, serial);
}

void RunScriptCode(const std::string& code, int serial) {
    if (const PythonModuleEntries* m = Open()) m->runScriptCode(code, serial);
}

int RunningScriptCount() {
    const PythonModuleEntries* m = Open();
    return m ? m->runningScriptCount() : 0;
}

int ScriptCallsWaitingForUi() {
    const PythonModuleEntries* m = Open();
    return m ? m->scriptCallsWaitingForUi() : 0;
}

// Only the running host makes script texts, so with no module there is none to carry or free.
WPARAM MakeScriptInfoParam(const std::string& text) {
    const PythonModuleEntries* m = Open();
    return m ? m->makeScriptInfoParam(text) : 0;
}

LRESULT HandleScriptInfoMessage(WPARAM wParam) {
    const PythonModuleEntries* m = Open();
    return m ? m->handleScriptInfoMessage(wParam) : 0;
}

void SetScriptStopTimeout(int milliseconds) {
    State().stopTimeoutMs = milliseconds;
    if (const PythonModuleEntries* m = Open()) m->setScriptStopTimeout(milliseconds);
}

void SetScriptHookTimeLimit(int milliseconds) {
    State().hookLimitMs = milliseconds;
    if (const PythonModuleEntries* m = Open()) m->setScriptHookTimeLimit(milliseconds);
}

void InterruptScriptsForExit() noexcept {
    static_assert(std::atomic<const PythonModuleEntries*>::is_always_lock_free);
    if (const PythonModuleEntries* m = g_openedModule.load()) m->interruptScriptsForExit();
}

bool CallScriptHook(const char* name, const int* args, int count, ScriptHookResult* result) {
    const PythonModuleEntries* m = Open();
    return m && m->callScriptHook(name, args, count, result);
}

bool ScriptingActive() {
    const PythonModuleEntries* m = Open();
    return m && m->scriptingActive();
}

bool ScriptHasFunction(const char* name) {
    const PythonModuleEntries* m = Open();
    return m && m->scriptHasFunction(name);
}

bool ScriptKeyDown(int serial, int virtualKey, int repeat, int flags) {
    const PythonModuleEntries* m = Open();
    return m && m->scriptKeyDown(serial, virtualKey, repeat, flags);
}

void ScriptGetStatus(int serial, int& state, int& subState) {
    if (const PythonModuleEntries* m = Open()) return m->scriptGetStatus(serial, state, subState);
    state = 0;
    subState = 0;
}

std::string ScriptArticleTitle() {
    const PythonModuleEntries* m = Open();
    return m ? m->scriptArticleTitle() : std::string();
}
