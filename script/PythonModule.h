// The Python host as a module of its own (libvexal_python.so), opened when the host first
// starts: the interpreter is the largest library the program would otherwise map and relocate
// at every start, whether scripts run or not. The module hands over its entry points (those of
// script/PythonHost.h and script/ScriptHooks.h) in one table; script/PythonHostLoader.cpp
// stands for them in the program.
#pragma once

#include "platform/Messages.h"

#include <string>

class CScriptBridge;
struct ScriptHookResult;

struct PythonModuleEntries {
    void (*setScriptBridge)(CScriptBridge* bridge);
    void (*initPythonHost)();
    void (*reinitPythonHost)();
    void (*shutdownPythonHost)();
    bool (*pythonHostInitialised)();
    bool (*pythonGlobalsLoaded)();
    void (*runScriptFile)(const std::string& path, int serial);
    void (*runScriptCode)(const std::string& code, int serial);
    int (*runningScriptCount)();
    WPARAM (*makeScriptInfoParam)(const std::string& text);
    LRESULT (*handleScriptInfoMessage)(WPARAM wParam);
    void (*setScriptStopTimeout)(int milliseconds);
    bool (*callScriptHook)(const char* name, const int* args, int count, ScriptHookResult* result);
    bool (*scriptingActive)();
    bool (*scriptHasFunction)(const char* name);
    bool (*scriptKeyDown)(int serial, int virtualKey, int repeat, int flags);
    void (*scriptGetStatus)(int serial, int& state, int& subState);
    std::string (*scriptArticleTitle)();
    bool (*pythonHostRestarting)();
    void (*setScriptHookTimeLimit)(int milliseconds);
    void (*interruptScriptsForExit)() noexcept;
    int (*scriptCallsWaitingForUi)();
};

// The module's one exported name.
#define VEXAL_PYTHON_MODULE_ENTRY "VexalPythonModuleEntries"
using PythonModuleEntryFunction = const PythonModuleEntries* (*)();

namespace vexal_script {

// Pane 118 and the start-up failure text (GBK, with its leading blank), which the program
// shows also when the module itself cannot be opened.
constexpr int kScriptPane = 118;
constexpr int kTextFailed = 131;  // " 初始化python失败"
inline const char* const kFailedText = " \xb3\xf5\xca\xbc\xbb\xaf"
                                       "python\xca\xa7\xb0\xdc";

}  // namespace vexal_script
