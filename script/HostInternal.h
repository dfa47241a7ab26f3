// Shared between the host, the module and the hooks; not for the rest of the program.
// Python.h comes first: Qt's `slots` macro must not be defined when it is read.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>
#include <optional>
#include <string>

class CScriptBridge;

namespace vexal_script {

CScriptBridge* Bridge();
bool IsUiThread();

// Runs `work` on the user-interface thread and waits for it. On that thread it runs at once;
// on a script thread (holding the interpreter lock) the lock is released while waiting. False,
// without running `work`, when the host is closing: the caller then raises.
bool OnUiThread(const std::function<void()>& work);
// Enters the host for a call that needs no thread change; false when closing.
bool EnterCall();
void LeaveCall();
// Sets the Python error for a call made while the host closes; returns null.
PyObject* RaiseClosing();
// The dictionary of `globals` (borrowed); null when not loaded. Under the interpreter lock.
PyObject* GlobalsDict();
// ScriptDir as the host was last started with (any thread).
std::string ScriptDirSetting();

// Text across the boundary: str is encoded GBK with surrogateescape, bytes are taken as they
// are; results are str decoded the same way, so every byte (NUL included) survives.
bool TextFromPy(PyObject* object, std::string& out);
// The same for an argument, raising TypeError "<function>() argument <n> must be str or bytes".
bool TextArg(PyObject* object, const char* function, int position, std::string& out);
PyObject* TextToPy(const std::string& gbk);

PyObject* CreateVexalModule();

// Prints the pending Python error (to the log when PythonLog is on) and clears it. A script's
// SystemExit is reported like any other error: it never ends the program.
void PrintScriptError();

// After a watched run on the user-interface thread (script/HookWatch.h): the stop's line tracer
// goes, so the next run starts clean.
void EndStop();
// A hook stopped for its time is not called again until `globals` is loaded again; the stop is
// shown in pane 118.
bool HookStopped(const char* name);
void NoteHookStopped(const char* name);

// The module's command filter for SendCommand.
bool IsScriptCommandAllowed(int id);

}  // namespace vexal_script
