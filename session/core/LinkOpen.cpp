#include "session/core/LinkOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"

LinkHooks g_linkHooks;

namespace {

constexpr int kTelnetPort = 23;
constexpr int kDefaultSiteKind = 1;

bool HasPrefixNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && StartsWithNoCase(text, prefix) == 0;
}

bool Start(const std::string& program, const std::vector<std::string>& args) {
    if (g_linkHooks.startProgram) return g_linkHooks.startProgram(program, args);
    return StartDetachedProgram(program, args);
}

bool Desktop(const std::string& target) { return Start("xdg-open", {target}); }

void BackToFront() {
    if (g_linkHooks.bringMainWindowToFront) g_linkHooks.bringMainWindowToFront();
}

bool NewSession(std::string_view text) {
    if (!g_linkHooks.connectAddress) return false;
    g_linkHooks.connectAddress(std::string(text), kTelnetPort, kDefaultSiteKind);
    return true;
}

bool IsWebScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

// Texts that cannot be a link at all: empty, or holding control bytes (a line break would let
// a host smuggle a second address into one argument).
bool PlausibleLinkText(std::string_view text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20;
    });
}

// A program the user configured: an absolute or relative path that is an executable file, or
// a name found on PATH; empty when there is none.
std::string ExecutableOf(std::string_view file) {
    const std::string f(file);
    if (f.find('/') != std::string::npos) {
        struct stat st {};
        return (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(f.c_str(), X_OK) == 0)
                   ? f
                   : std::string();
    }
    return QStandardPaths::findExecutable(QString::fromStdString(f)).toStdString();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(c | 0x20);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// A query field name as a mail program reads it: percent escapes decoded, lower case.
std::string FieldName(std::string_view field) {
    const std::string_view name = field.substr(0, field.find('='));
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
            HexValue(name[i + 2]) >= 0) {
            c = char(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
        }
        out.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
    }
    return out;
}

// Some mail programs attach the local file that a "mailto:" link names in an "attach" or
// "attachment" field: a host's link must never send the user's files away.
std::string WithoutAttachments(std::string_view link) {
    const std::size_t query = link.find('?');
    if (query == std::string_view::npos) return std::string(link);
    const std::size_t hash = link.find('#', query);
    const std::string_view fields =
        link.substr(query + 1, hash == std::string_view::npos ? hash : hash - query - 1);
    std::string kept;
    std::size_t from = 0;
    while (from <= fields.size()) {
        const std::size_t amp = std::min(fields.find('&', from), fields.size());
        const std::string_view field = fields.substr(from, amp - from);
        const std::string name = FieldName(field);
        if (!field.empty() && name != "attach" && name != "attachment") {
            kept += kept.empty() ? "" : "&";
            kept += field;
        }
        from = amp + 1;
    }
    std::string out(link.substr(0, query));
    if (!kept.empty()) out += "?" + kept;
    if (hash != std::string_view::npos) out += link.substr(hash);
    return out;
}

}  // namespace

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args)
        list << GbkToQString(a);  // link texts are GBK like every text of the program
    return QProcess::startDetached(QString::fromStdString(program), list);
}

std::string LinkScheme(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return {};
        scheme.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
    }
    return scheme;
}

// Where the "bbs" protocol is registered the desktop hands these straight back to this
// program, and a "telnet://" one may reach a browser: whatever asked for them to be opened,
// they become sessions here.
bool IsProgramAddress(std::string_view text) {
    const std::string scheme = LinkScheme(text);
    return (scheme == "bbs" || scheme == "telnet") && text.substr(scheme.size(), 3) == "://";
}

bool IsOpenableLink(std::string_view text) {
    if (!PlausibleLinkText(text)) return false;
    if (HasPrefixNoCase(text, "bbs.")) return true;
    const std::string scheme = LinkScheme(text);
    return IsWebScheme(scheme) || scheme == "telnet" || scheme == "bbs";
}

bool OpenLink(std::string_view text) {
    if (!PlausibleLinkText(text)) return false;
    const std::string scheme = LinkScheme(text);
    if (scheme == "mailto") return OpenFileOrUrl(text);
    if (scheme == "telnet" || scheme == "bbs" || HasPrefixNoCase(text, "bbs."))
        return NewSession(text);
    if (scheme == "ftp") return OpenWithFtpProgram(text);
    std::string url(text);
    if (url.find("://") == std::string::npos && g_options.AutoURLHeader) url.insert(0, "http://");
    return OpenFileOrUrl(url);
}

bool OpenFileOrUrl(std::string_view text) {
    if (PlausibleLinkText(text) && IsProgramAddress(text)) return NewSession(text);
    if (!PlausibleLinkText(text) || !IsWebScheme(LinkScheme(text))) return false;
    const std::string target =
        LinkScheme(text) == "mailto" ? WithoutAttachments(text) : std::string(text);
    bool ok = (g_linkHooks.scriptOpenFile && g_linkHooks.scriptOpenFile(target)) || Desktop(target);
    BackToFront();
    return ok;
}

bool OpenLocalFile(const std::string& path) {
    if (path.empty()) return false;
    // A name starting with "-" would read as an option of the opener.
    return Desktop(path.front() == '-' ? "./" + path : path);
}

bool OpenAsTelnetLink(std::string_view text) {
    if (!PlausibleLinkText(text) || HasPrefixNoCase(text, "http://") ||
        HasPrefixNoCase(text, "ftp://") || HasPrefixNoCase(text, "mailto:"))
        return false;
    return NewSession(text);
}

bool OpenWithFtpProgram(std::string_view text) {
    if (!PlausibleLinkText(text) || text.front() == '-') return false;
    const std::string& prog = g_options.FtpProg;
    if (!prog.empty() && prog != "0") {
        std::string exe = ExecutableOf(prog);
        if (!exe.empty() && Start(exe, {std::string(text)})) return true;
    }
    return OpenFileOrUrl(text);
}

bool OpenUrlInIE(std::string_view url) {
    const std::string scheme = LinkScheme(url);
    if (PlausibleLinkText(url) && IsProgramAddress(url)) return NewSession(url);
    if (!PlausibleLinkText(url) || (scheme != "http" && scheme != "https" && scheme != "ftp"))
        return false;
    return Desktop(std::string(url));
}

bool ShellExecuteFile(std::string_view parameters, std::string_view file) {
    if (file.empty()) return false;
    std::string exe = ExecutableOf(file);
    if (!exe.empty()) {
        std::vector<std::string> args;
        if (!parameters.empty()) args.emplace_back(parameters);
        return Start(exe, args);
    }
    return OpenLocalFile(std::string(file));
}
