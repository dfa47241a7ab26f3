// The VBScript engine as the main frame's script host sees it. The host (shell/) drives an
// engine through these calls only; the engine is our own small interpreter (script/vbs/), and
// it reaches the program only through the site, so it needs no widgets.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the engine tells its site about a script error: the parts of the error report.
struct VbsErrorInfo {
    QString source;       // who raised it, e.g. "Microsoft VBScript compilation error" style text
    QString description;  // what went wrong
    int code = 0;         // error number; the host shows its low 16 bits
    int line = 0;         // zero-based line of the parsed text
    long charPos = 0;     // column in that line counted from 1 (0: unknown), so that the
                          // host's marker of charPos - 1 dashes and a "v" stands under it
    QString sourceLine;   // the text of that line
};

// Services an engine asks of the program. Everything runs on the UI thread.
class IVbsEngineSite {
public:
    virtual ~IVbsEngineSite() = default;
    // A script error; the engine carries on with the next run.
    virtual void OnScriptError(const VbsErrorInfo& error) = 0;
    // MsgBox: the answer is the VBScript button value (vbOK = 1, vbCancel = 2, vbYes = 6, ...).
    virtual int ShowMessage(const QString& prompt, int buttons, const QString& title) = 0;
    // InputBox: no value when the user cancels.
    virtual std::optional<QString> AskInput(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
    // WScript.Shell's Run: start a program from an argument vector (never through a shell).
    // With wait set, the exit code of the program; otherwise 0 when it started. A start
    // failure is -1.
    virtual int RunProgram(const QStringList& argv, int windowStyle, bool wait) = 0;
    // Called between statements so the event loop keeps running (and a stop command can be
    // reached) while a long script runs.
    virtual void Breathe() = 0;
};

class IVbsEngine {
public:
    // The engine states of the host's calls; only Initialized, Connected and Disconnected are
    // used by the host.
    enum class State {
        Uninitialized = 0,
        Started = 1,
        Connected = 2,
        Disconnected = 3,
        Closed = 4,
        Initialized = 5
    };

    virtual ~IVbsEngine() = default;
    // Gives the engine its site; the site outlives the engine.
    virtual bool SetScriptSite(IVbsEngineSite* site) = 0;
    // Makes the engine ready for parsing (state Initialized).
    virtual bool InitNew() = 0;
    // Compiles one program text. A compile error is reported through the site and the call
    // answers false. Definitions (Sub, Function, Class-less globals, Const) made by a text stay
    // defined for later texts; the engine is never reset. The text's global code runs when the
    // state is or becomes Connected. Refused (false) while a script is running.
    virtual bool ParseScriptText(const QString& text) = 0;
    // Connected runs the global code parsed and not yet run; Disconnected stops a running
    // script at its next statement.
    virtual bool SetScriptState(State state) = 0;
    virtual State GetScriptState() const = 0;
    // True while global code or a procedure of a script is executing.
    virtual bool IsRunning() const = 0;
};

// Our own interpreter; never null.
std::unique_ptr<IVbsEngine> CreateVbsEngine();
