// The Python host module's table of entry points (script/PythonModule.h).
#include "script/PythonHost.h"
#include "script/PythonModule.h"
#include "script/ScriptHooks.h"

namespace {

bool CallHook(const char* name, const int* args, int count, ScriptHookResult* result) {
    return CallScriptHook(name, args, count, result);
}

// Filled by position, so the order must match PythonModuleEntries: neighbours such as
// InitPythonHost and ReinitPythonHost have the same type, and swapping them would still compile
// but call the wrong one.
const PythonModuleEntries kEntries = {
    SetScriptBridge,
    InitPythonHost,
    ReinitPythonHost,
    ShutdownPythonHost,
    PythonHostInitialised,
    PythonGlobalsLoaded,
    RunScriptFile,
    RunScriptCode,
    RunningScriptCount,
    MakeScriptInfoParam,
    HandleScriptInfoMessage,
    SetScriptStopTimeout,
    CallHook,
    ScriptingActive,
    ScriptHasFunction,
    ScriptKeyDown,
    ScriptGetStatus,
    ScriptArticleTitle,
    PythonHostRestarting,
    SetScriptHookTimeLimit,
    InterruptScriptsForExit,
    ScriptCallsWaitingForUi,
};

}  // namespace

// C linkage keeps the name unmangled, as the loader's dlsym looks it up by the string
// VEXAL_PYTHON_MODULE_ENTRY; rename both together.
extern "C" __attribute__((visibility("default"))) const PythonModuleEntries*
VexalPythonModuleEntries() {
    return &kEntries;
}
