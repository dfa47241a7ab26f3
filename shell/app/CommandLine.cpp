/*
 * Sorts a command-line argument into an address, a site name or an invalid URL, and splits address
 * URLs into host and port. ClassifyCommandLineArgument picks the kind by scheme and runs
 * ParseAddressUrl merely as a check, so an Address result carries the whole URL, scheme included,
 * and not the parsed parts. The helpers keep no state.
 */
#include "shell/app/CommandLine.h"

#include "session/core/TextHelpers.h"

#include <cctype>

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        const unsigned char a = static_cast<unsigned char>(text[i]);
        if (std::tolower(a) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

std::size_t SchemeLength(const std::string& url) {
    if (StartsWithNoCase(url, "bbs://")) return 6;
    if (StartsWithNoCase(url, "telnet://")) return 9;
    return 0;
}

bool IsBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

bool ParsePort(const std::string& digits, int* port) {
    // Five digits at most keep the value at 99999 or less, so the sum cannot overflow before the
    // range check. "00023" passes as 23, "000023" is refused.
    if (digits.empty() || digits.size() > 5) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    *port = value;
    return true;
}

bool HasHighByte(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

bool ParseAddressUrl(const std::string& url, UrlHostPort* out) {
    const std::size_t skip = SchemeLength(url);
    if (skip == 0) return false;
    std::string rest = url.substr(skip);
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    for (char c : rest)
        if (IsBlankOrControl(static_cast<unsigned char>(c))) return false;

    UrlHostPort parsed;
    std::string portText;
    bool hasPort = false;
    if (IsIpv6Literal(rest)) {
        parsed.host = rest;  // "telnet://::1" as "telnet://[::1]": the colons are the address's
    } else if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        parsed.host = rest.substr(1, close - 1);
        const std::string tail = rest.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':') return false;
            portText = tail.substr(1);
            hasPort = true;
        }
    } else {
        // Splits at the first colon, so "host:23:5" leaves "23:5", which ParsePort refuses.
        // "host:" fails too, as an empty port was still announced.
        const std::size_t colon = rest.find(':');
        parsed.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            portText = rest.substr(colon + 1);
            hasPort = true;
        }
    }
    if (parsed.host.empty() || parsed.host.front() == '-') return false;
    if (parsed.host.find('/') != std::string::npos) return false;
    if (hasPort && !ParsePort(portText, &parsed.port)) return false;
    // Written after all checks, so a refused URL leaves the caller's value untouched.
    if (out) *out = parsed;
    return true;
}

CommandLineAction ClassifyCommandLineArgument(const std::string& arg) {
    CommandLineAction action;
    if (arg.empty()) return action;
    if (StartsWithNoCase(arg, "bbs://")) {
        std::string rest = arg.substr(6);
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        if (rest.find('.') != std::string::npos && !HasHighByte(rest)) {
            action.kind =
                ParseAddressUrl(arg) ? CommandLineAction::Address : CommandLineAction::Invalid;
            action.text = arg;
        } else {
            action.kind = CommandLineAction::SiteName;
            action.text = rest;
        }
        return action;
    }
    if (StartsWithNoCase(arg, "telnet://")) {
        action.kind =
            ParseAddressUrl(arg) ? CommandLineAction::Address : CommandLineAction::Invalid;
        action.text = arg;
        return action;
    }
    action.kind = CommandLineAction::SiteName;
    action.text = arg;
    return action;
}
