/*
 * Decides what to do with the text of the open-URL dialog and passes accepted text to the link
 * opener. The browser actions first refuse telnet, FTP and mail addresses; the others leave the
 * decision to the opener. UrlDlgOpenHttp relies on UrlDlgHttpTarget, where an empty string means
 * refusal.
 */
#include "web/UrlActions.h"

#include "session/core/LinkOpen.h"
#include "session/core/Options.h"

namespace {

// Only the text is folded to lower case, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Addresses a browser must not be handed from this dialog.
bool IsNonBrowserAddress(std::string_view text) {
    return StartsWithNoCase(text, "telnet://") || StartsWithNoCase(text, "ftp://") ||
           StartsWithNoCase(text, "mailto:");
}

}  // namespace

bool UrlDlgOpenInIE(std::string_view text) {
    if (IsNonBrowserAddress(text)) return false;
    return OpenUrlInIE(text);
}

std::string UrlDlgHttpTarget(std::string_view text) {
    if (text.empty() || IsNonBrowserAddress(text)) return {};
    std::string url(text);
    if (g_options.AutoURLHeader && url.find("://") == std::string::npos &&
        url.find('.') != std::string::npos && url.find(' ') == std::string::npos)
        url.insert(0, "http://");
    // A text left without a web scheme could name a local file or program: never opened.
    const std::string scheme = LinkScheme(url);
    if (scheme != "http" && scheme != "https") return {};
    return url;
}

bool UrlDlgOpenHttp(std::string_view text) {
    const std::string url = UrlDlgHttpTarget(text);
    if (url.empty()) return false;
    const std::string& program = g_options.UrlProg;
    // A UrlProg of "0" counts as not set, just like an empty one.
    if (!program.empty() && program != "0") return ShellExecuteFile(url, program);
    return OpenFileOrUrl(url);
}

bool UrlDlgOpenFtp(std::string_view text) { return OpenWithFtpProgram(text); }

bool UrlDlgOpenTelnet(std::string_view text) { return OpenAsTelnetLink(text); }

bool UrlDlgOpenLink(std::string_view text) { return OpenLink(text); }
