// Shared between the host, the module and the hooks; not for the rest of the program.
// Python.h comes first: Qt's `slots` macro must not be defined when it is read.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class CScriptBridge;

namespace vexal_script {

// How long the user-interface thread waits for Python code on the Python thread
// (script/PythonThread.h). Code with a time limit stops itself when the limit passes; the wait
// gives it this much more before it gives up on code that cannot be stopped.
inline constexpr std::chrono::milliseconds kGiveUpGrace{1500};
// Short errands: a look into `globals`, the start of a script thread, a look at the threads.
inline constexpr std::chrono::milliseconds kQuickJobDeadline{3000};
inline constexpr std::chrono::milliseconds kFinalizeDeadline{5000};

CScriptBridge* Bridge();
bool IsUiThread();

// Runs `work` on the user-interface thread and waits for it. On that thread it runs at once;
// on the Python thread it is handed to the waiting user-interface thread, and on a script thread
// it waits for the event loop, the interpreter lock released while waiting. False,
// without running `work`, when the host is closing: the caller then raises.
bool OnUiThread(const std::function<void()>& work);
// Enters the host for a call that needs no thread change; false when closing.
bool EnterCall();
void LeaveCall();
// Sets the Python error for a call made while the host closes; returns null.
PyObject* RaiseClosing();
// The dictionary of `globals` (borrowed); null when not loaded. Under the interpreter lock.
PyObject* GlobalsDict();
// SetScriptInfo posted a text for the script of the calling thread: the runner then does not
// cover it with its own " 完成" when the script ends.
void NoteScriptInfoShown();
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

// The last line of the pending Python error's report ("ZeroDivisionError: division by zero"),
// as GBK; the error stays pending.
std::string PendingErrorLine();
// A hook that raised counts as not handled; the script pane says which one and why.
// User-interface thread.
void NoteHookFailed(const char* name, const std::string& errorLine);

// After a watched run on the Python thread (script/HookWatch.h): the stop's line tracer
// goes, so the next run starts clean.
void EndStop();
// A hook stopped for its time is not called again until `globals` is loaded again; the stop is
// shown in pane 118.
bool HookStopped(const char* name);
void NoteHookStopped(const char* name);

// The module's command filter for SendCommand.
bool IsScriptCommandAllowed(int id);

}  // namespace vexal_script
