// The embedded Python interpreter: start, stop, script files and code strings.
//
// The host runs one CPython 3 interpreter for the whole program, with the script folder on
// its module path, the module "Vexal" built in, and the user's module `globals` imported.
// Every entry below is called on the user-interface thread (the one that called
// InitPythonHost), which hands the Python work to the host's Python thread and waits for it with
// a deadline (script/PythonThread.h); script files and code strings then run on Python threads
// of their own.
#pragma once

#include "platform/Messages.h"

#include <string>

class CScriptBridge;

// The program's side; must be set before InitPythonHost and outlive the host's use of it.
void SetScriptBridge(CScriptBridge* bridge);
CScriptBridge* ScriptBridge();

// Starts the interpreter when EnablePython is on (once), and imports `globals`; when the
// interpreter already runs, only `globals` is imported again. Shows the outcome in pane 118.
void InitPythonHost();
// For the re-initialise command and after the options are applied: stops the script threads,
// drops `globals`, then InitPythonHost with the new options. The stop is waited for from the
// event loop (at most the stop time), so the program goes on meanwhile; scripting is off until
// the host has started again. Never finalises the interpreter, so a script thread that would
// not stop cannot crash on it.
void ReinitPythonHost();
// A re-initialise is still waiting for script threads to stop.
bool PythonHostRestarting();
// At program exit: module calls start raising, script threads are asked to stop and given a
// bounded wait; the interpreter is finalised only when none is left running.
void ShutdownPythonHost();

bool PythonHostInitialised();  // the interpreter runs
bool PythonGlobalsLoaded();    // `globals` was imported

// Runs a script file / a code string (GBK) on a new Python thread; the script finds its
// session serial in sys.argv[0] of its own thread. Nothing happens unless scripting is active.
// A path without "/" names a file in the script folder, a relative path with "/" is relative
// to the program folder; "\" counts as "/".
void RunScriptFile(const std::string& path, int serial);
void RunScriptCode(const std::string& code, int serial);

// Number of script threads still running.
int RunningScriptCount();
// Number of module calls from script threads that wait for the user-interface thread to do
// their work: they are answered only by its event loop, or refused when the host stops.
int ScriptCallsWaitingForUi();

// WM_SCRIPT_INFO carries a heap copy of the text as a NUL-terminated char array (new[]) that
// the receiver frees. The main frame's handler passes its wParam to HandleScriptInfoMessage,
// which takes ownership, shows the text in pane 118 and, with PythonLog, writes it to
// "temp/pyerr.log".
WPARAM MakeScriptInfoParam(const std::string& text);
LRESULT HandleScriptInfoMessage(WPARAM wParam);

// How long shut-down and a re-initialise wait for script threads to end.
void SetScriptStopTimeout(int milliseconds);

// Python code the program waits for (a hook, the import of `globals`) runs within a time limit
// (5 s for a hook, four times that for the import): past it, it is stopped, or given up when it
// is stuck where it cannot be stopped, and a hook stopped so is not called again until
// `globals` is loaded again (the re-initialise command). Tests shorten the limit.
void SetScriptHookTimeLimit(int milliseconds);
// Async-signal-safe, for the termination signal's handler: stops the Python code the program
// waits for at once, or gives it up a moment later, so that the event loop gets to the orderly
// exit.
void InterruptScriptsForExit() noexcept;
