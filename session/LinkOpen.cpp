/*
 * Sorts a link text by its scheme and hands it to a new session, an FTP program, a script hook or
 * the desktop's opener. OpenLink is the general way in: LinkScheme names the scheme, telnet and
 * bbs texts go to NewSession, ftp goes to OpenWithFtpProgram, and the rest ends in OpenFileOrUrl,
 * which tests the scheme again. Programs are launched through Start, and g_linkHooks, shared by
 * these functions, can replace the launch or take the link first.
 */
#include "session/LinkOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include "session/Charset.h"
#include "session/Options.h"
#include "session/TextHelpers.h"

LinkHooks g_linkHooks;

namespace {

constexpr int kTelnetPort = 23;
constexpr int kDefaultSiteKind = 1;

bool HasPrefixNoCase(std::string_view text, std::string_view prefix)
{
    // StartsWithNoCase reports a match as 0, like strcmp, and is asked only when the text is long
    // enough to hold the prefix.
    return text.size() >= prefix.size() && StartsWithNoCase(text, prefix) == 0;
}

bool Start(const std::string& program, const std::vector<std::string>& args)
{
    if (g_linkHooks.startProgram)
        return g_linkHooks.startProgram(program, args);
    return StartDetachedProgram(program, args);
}

bool Desktop(const std::string& target)
{
    return Start("xdg-open", {target});
}

void BackToFront()
{
    if (g_linkHooks.bringMainWindowToFront)
        g_linkHooks.bringMainWindowToFront();
}

bool NewSession(std::string_view text)
{
    if (!g_linkHooks.connectAddress)
        return false;
    g_linkHooks.connectAddress(std::string(text), kTelnetPort, kDefaultSiteKind);
    return true;
}

bool IsWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

// Texts that cannot be a link at all: empty, or holding control bytes (a line break would let
// a host smuggle a second address into one argument).
bool PlausibleLinkText(std::string_view text)
{
    return !text.empty() &&
           std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A program the user configured: an absolute or relative path that is an executable file, or
// a name found on PATH; empty when there is none.
std::string ExecutableOf(std::string_view file)
{
    const std::string f(file);
    if (f.find('/') != std::string::npos) {
        struct stat st {};
        // S_ISREG is needed beside X_OK because a directory can carry the execute permission too.
        return (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(f.c_str(), X_OK) == 0) ? f
                                                                                                      : std::string();
    }
    return QStandardPaths::findExecutable(QString::fromStdString(f)).toStdString();
}

} // namespace

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args)
{
    QStringList list;
    for (const std::string& a : args)
        list << GbkToQString(a);   // link texts are GBK like every text of the program
    // The arguments travel as a list without a shell, so spaces or quotes in a link need no
    // escaping.
    return QProcess::startDetached(QString::fromStdString(program), list);
}

std::string LinkScheme(std::string_view text)
{
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return {};
        scheme.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
    }
    return scheme;
}

bool IsOpenableLink(std::string_view text)
{
    if (!PlausibleLinkText(text))
        return false;
    if (HasPrefixNoCase(text, "bbs."))
        return true;
    const std::string scheme = LinkScheme(text);
    return IsWebScheme(scheme) || scheme == "telnet" || scheme == "bbs";
}

bool OpenLink(std::string_view text)
{
    if (!PlausibleLinkText(text))
        return false;
    const std::string scheme = LinkScheme(text);
    if (scheme == "mailto")
        return OpenFileOrUrl(text);
    if (scheme == "telnet" || scheme == "bbs" || HasPrefixNoCase(text, "bbs."))
        return NewSession(text);
    if (scheme == "ftp")
        return OpenWithFtpProgram(text);
    std::string url(text);
    if (url.find("://") == std::string::npos && g_options.AutoURLHeader)
        url.insert(0, "http://");
    return OpenFileOrUrl(url);
}

bool OpenFileOrUrl(std::string_view text)
{
    if (!PlausibleLinkText(text) || !IsWebScheme(LinkScheme(text)))
        return false;
    const std::string target(text);
    // The desktop is tried only when the script hook is unset or returns false; the main window is
    // raised after either outcome.
    bool ok = (g_linkHooks.scriptOpenFile && g_linkHooks.scriptOpenFile(target)) || Desktop(target);
    BackToFront();
    return ok;
}

bool OpenLocalFile(const std::string& path)
{
    if (path.empty())
        return false;
    // A name starting with "-" would read as an option of the opener.
    return Desktop(path.front() == '-' ? "./" + path : path);
}

// Asks for no telnet scheme, so a bare host name, for which LinkScheme gives an empty string,
// still reaches NewSession.
bool OpenAsTelnetLink(std::string_view text)
{
    if (!PlausibleLinkText(text) || HasPrefixNoCase(text, "http://") || HasPrefixNoCase(text, "ftp://") ||
        HasPrefixNoCase(text, "mailto:"))
        return false;
    return NewSession(text);
}

bool OpenWithFtpProgram(std::string_view text)
{
    if (!PlausibleLinkText(text) || text.front() == '-')
        return false;
    const std::string& prog = g_options.FtpProg;
    // An FtpProg that is empty or "0" means no program; one that is not found or does not start
    // also leaves the link to OpenFileOrUrl.
    if (!prog.empty() && prog != "0") {
        std::string exe = ExecutableOf(prog);
        if (!exe.empty() && Start(exe, {std::string(text)}))
            return true;
    }
    return OpenFileOrUrl(text);
}

bool OpenUrlInIE(std::string_view url)
{
    const std::string scheme = LinkScheme(url);
    if (!PlausibleLinkText(url) || (scheme != "http" && scheme != "https" && scheme != "ftp"))
        return false;
    // Goes straight to the desktop, past the script hook and without raising the main window.
    return Desktop(std::string(url));
}

bool ShellExecuteFile(std::string_view parameters, std::string_view file)
{
    if (file.empty())
        return false;
    std::string exe = ExecutableOf(file);
    if (!exe.empty()) {
        std::vector<std::string> args;
        // The parameters stay one argument, however many spaces they hold; empty ones add no
        // argument at all.
        if (!parameters.empty())
            args.emplace_back(parameters);
        return Start(exe, args);
    }
    return OpenLocalFile(std::string(file));
}
