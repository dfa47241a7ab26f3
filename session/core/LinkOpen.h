// Handing links to the outside world, and opening "telnet:" / "bbs." links as sessions.
//
// Link texts come from hosts. Only http, https, ftp, mailto, telnet and bbs targets are ever
// opened; a link can never start a local program or open a local file. Outside programs are
// started with an argument vector (never through a shell): the desktop's xdg-open, the
// configured FTP program, or a program the user named.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Pieces that live above the session core plug in here.
struct LinkHooks {
    // Opens a new session for an address (CVexalApp::ConnectAddress).
    std::function<void(const std::string& address, int defaultPort, int siteKind)> connectAddress;
    // With Python scripting on and running: the script function OpenFile with the text as its
    // one string argument; returns true when the script took the link.
    std::function<bool(const std::string& text)> scriptOpenFile;
    // Brings the main window back to the front after a link was handed out.
    std::function<void()> bringMainWindowToFront;
    // Starts a program detached; the default uses QProcess::startDetached. Tests replace it.
    std::function<bool(const std::string& program, const std::vector<std::string>& args)>
        startProgram;
};
extern LinkHooks g_linkHooks;

// The default program starter (QProcess::startDetached with the argument vector).
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args);

// The lower-case scheme of a link ("http", "bbs", ...), or empty when it has none.
std::string LinkScheme(std::string_view text);
// A "bbs://" or "telnet://" address: the program's own, opened as a session wherever it is
// asked to be opened.
bool IsProgramAddress(std::string_view text);
// True for the schemes a link may open (http, https, ftp, mailto, telnet, bbs) and for
// "bbs." host texts.
bool IsOpenableLink(std::string_view text);

// Opens a link by its scheme: "mailto:" through the desktop, "telnet:", "bbs:" and "bbs."
// texts as a new session (port 23, kind 1), "ftp:" with the FTP program, others (after
// "http://" is put in front of a text without "://" when AutoURLHeader is on) through the
// desktop. False for a refused or failed link.
bool OpenLink(std::string_view text);
// An http, https, ftp or mailto address through the script hook or xdg-open, then the main
// window to the front. A "bbs:" or "telnet:" address opens a session instead (as OpenUrlInIE).
bool OpenFileOrUrl(std::string_view text);
// A file the program itself made or the user chose (never a host's text), through xdg-open.
bool OpenLocalFile(const std::string& path);
// A new session unless the text begins with "http://", "ftp://" or "mailto:".
bool OpenAsTelnetLink(std::string_view text);
// The option FtpProg (when set and not "0") with the text as its argument, else OpenFileOrUrl.
bool OpenWithFtpProgram(std::string_view text);
// A new browser window: the web address through xdg-open.
bool OpenUrlInIE(std::string_view url);
// Runs a program the user configured (boss key, URL program) with one optional argument; a
// file that is not executable is opened through xdg-open instead.
bool ShellExecuteFile(std::string_view parameters, std::string_view file);
