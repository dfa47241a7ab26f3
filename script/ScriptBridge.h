// What the script host needs of the running program, behind one interface.
//
// The script module "Vexal" and the host reach sessions, options and windows only through a
// CScriptBridge. The main frame installs the real one; tests install their own over a real
// emulator. Keeping the whole program behind this seam is what lets the module's thread rule
// be enforced in one place (script/UiCall.h): every method below marked "UI thread" is only
// ever called on the thread that started the host, the "any thread" ones may be called from a
// script thread and must be safe there.
//
// All texts are GBK bytes; they may hold NUL bytes.
#pragma once

#include <optional>
#include <string>

// The fields of a session's site record that scripts read.
struct ScriptSiteInfo {
    std::string name;  // site name (address-book name)
    std::string host;  // host text
    int port = 23;
    int siteType = 0;  // SiteType
    std::string loginId;
    std::string loginPw;
};

// One open session, as scripts see it. UI thread only.
class CScriptSession {
public:
    virtual ~CScriptSession() = default;

    virtual int Serial() const = 0;
    virtual ScriptSiteInfo Site() const = 0;
    virtual bool IsOnline() const = 0;
    virtual int TermWidth() const = 0;
    virtual int TermHeight() const = 0;
    // The effective page state: 0 while replaying or offline.
    virtual int PageState() const = 0;
    virtual int SubState() const = 0;
    // Rows first..last joined by CR LF, each its full width. absolute: line numbers of the
    // buffer instead of rows from the screen top. The caller has checked the range.
    virtual std::string RowsText(int first, int last, bool absolute) const = 0;
    // The same rows with their colours as SGR escape sequences.
    virtual std::string AttrText(int first, int last) const = 0;
    virtual std::string SelectedText() const = 0;
    virtual int CaretX() const = 0;  // 0-based column
    virtual int CaretY() const = 0;  // row from the screen top
    // Sends the bytes as they are and marks the view as awaiting data.
    virtual void Send(const std::string& bytes) = 0;
    virtual void Disconnect() = 0;
    virtual void Reconnect() = 0;
};

// Options the host reads when it starts (Setup section).
struct ScriptHostOptions {
    bool enablePython = true;          // EnablePython
    bool pythonLog = false;            // PythonLog
    std::string scriptDir = "script";  // ScriptDir as set
};

class CScriptBridge {
public:
    virtual ~CScriptBridge() = default;

    // ---- any thread: fixed settings and posting ----
    // The program folder with its trailing "/".
    virtual std::string WorkDir() const = 0;
    // Integer value of a key of section "Setup" of the main settings file as the program reads
    // it (an option absent from the file gives its default), 1 for an unknown key absent.
    virtual int ConfigInt(const std::string& key) const = 0;
    // Posts WM_SCRIPT_INFO with the text to the main frame (see HandleScriptInfoMessage).
    virtual void PostScriptInfo(const std::string& text) = 0;
    // Posts WM_COMMAND with the id to the main frame; the id is already checked.
    virtual void PostCommand(int id) = 0;
    // Hands a picture job for the URL to the picture window when it exists.
    virtual void StartPictureJob(const std::string& url, const std::string& title) = 0;

    // ---- UI thread ----
    // Current host options.
    virtual ScriptHostOptions HostOptions() const = 0;
    // EnablePython alone: tested at every hook call.
    virtual bool PythonEnabled() const { return HostOptions().enablePython; }
    virtual int SessionCount() const = 0;
    // Serial of the session in tab `tab`; a tab outside the list takes the active one;
    // nothing when no session is open.
    virtual std::optional<int> SessionIdAt(int tab) const = 0;
    // The session with this serial, or null.
    virtual CScriptSession* FindSession(int serial) = 0;
    virtual CScriptSession* ActiveSession() = 0;
    virtual int DefaultTermWidth() const = 0;   // TermWidth option
    virtual int DefaultTermHeight() const = 0;  // TermHeight option
    virtual std::string AntiIdleString() const = 0;
    virtual void SetAntiIdleString(const std::string& text) = 0;
    virtual int IdleTime() const = 0;
    virtual void SetIdleTime(int seconds) = 0;
    virtual void ConnectByName(const std::string& siteName) = 0;
    virtual void ConnectAddress(const std::string& address, int port) = 0;
    // A text turns the temporary automatic reply on; nothing turns it off.
    virtual void SetAutoReply(const std::optional<std::string>& text) = 0;
    // Modal open-file dialog; the chosen path or nothing.
    virtual std::optional<std::string> ChooseFile(const std::string& filter) = 0;
    // The escaped user-text form turned into the bytes to send.
    virtual std::string UnescapeUserString(const std::string& text) const = 0;
    virtual void SetStatusText(int pane, const std::string& text) = 0;
    // A string-table text in the active language; the built-in text by default.
    virtual std::string LangString(int /*id*/, const std::string& builtin) const { return builtin; }
};
