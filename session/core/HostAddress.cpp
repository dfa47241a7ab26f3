#include "session/core/HostAddress.h"

#include <algorithm>

#include "session/core/AsciiText.h"

using namespace text_detail;

std::size_t NextDelimitedField(std::string_view text, std::string& out, char delimiter,
                               std::size_t start) {
    if (start >= text.size()) {
        out.clear();
        return text.size() + 1;
    }
    std::size_t j = start;
    while (j < text.size() && !(text[j] == delimiter && (j == 0 || text[j - 1] != '\\'))) ++j;
    out = std::string(TrimWhite(text.substr(start, j - start)));
    return j + 1;
}

namespace {

// Leading decimal digits; 0 when there are none or the number is no TCP port.
int ParsePort(std::string_view s) {
    long v = 0;
    std::size_t i = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 65535) return 0;
    }
    return static_cast<int>(v);
}

}  // namespace

bool IsIpv6Literal(std::string_view text) {
    if (std::count(text.begin(), text.end(), ':') < 2) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsHexDigit(c) || c == ':' || c == '.'; });
}

int ParseHostPort(std::string& text, std::string& scheme) {
    if (IsIpv6Literal(text)) return 0;
    std::size_t sep = text.find("://");
    if (sep != std::string::npos) {
        scheme = text.substr(0, sep);
        text.erase(0, sep + 3);
    }
    // "telnet://::1" is the same host as "telnet://[::1]": its colons are no port's.
    if (IsIpv6Literal(text)) return 0;
    std::size_t colon = text.find(':');
    // A bracketed IPv6 host ("[::1]:2323", the form a site's name takes) keeps its colons
    // apart from the port's.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string::npos &&
            IsIpv6Literal(std::string_view(text).substr(1, close - 1))) {
            colon = text.compare(close + 1, 1, ":") == 0 ? close + 1 : std::string::npos;
            const int port = colon == std::string::npos
                                 ? 0
                                 : ParsePort(std::string_view(text).substr(colon + 1));
            text = text.substr(1, close - 1);
            return port;
        }
    }
    if (colon == std::string::npos) return 0;
    int port = ParsePort(std::string_view(text).substr(colon + 1));
    text.resize(colon);
    return port;
}

std::string AddressText(std::string_view scheme, std::string_view host, int port) {
    std::string text;
    if (!scheme.empty()) text.append(scheme).append("://");
    if (port <= 0) return text.append(host);
    if (IsIpv6Literal(host))
        text.append("[").append(host).append("]");
    else
        text.append(host);
    return text.append(":").append(std::to_string(port));
}

int CountIpv4Parts(std::string_view text, std::string* hostOut) {
    text = UpToNul(text);
    std::size_t start = 0;
    std::size_t at = text.find('@');
    std::size_t sep = text.find("://");
    if (at != std::string_view::npos && at + 1 < text.size() && IsDigit(text[at + 1]))
        start = at + 1;
    else if (sep != std::string_view::npos)
        start = sep + 3;
    std::string_view host = text.substr(start);
    std::size_t end = host.find_first_of("/:@");
    host = host.substr(0, std::min({end, host.size(), std::size_t(17)}));
    if (hostOut) *hostOut = std::string(host);
    if (host.empty()) return 0;
    int parts = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t dot = host.find('.', pos);
        std::string_view part =
            host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (part == "*" && parts == 3 && dot == std::string_view::npos) return -2;
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit))
            return -1;
        if (ParsePort(part) > 255) return -1;
        ++parts;
        if (dot == std::string_view::npos) return parts;
        pos = dot + 1;
    }
}

bool IsDottedIpv4(std::string_view text) {
    if (text.empty() || !IsDigit(text[0])) return false;
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        std::size_t begin = i;
        int value = 0;
        while (i < text.size() && IsDigit(text[i]) && i - begin < 3)
            value = value * 10 + (text[i++] - '0');
        if (i == begin || value > 255) return false;
    }
    if (i > 15) return false;
    return i >= text.size() || !(IsDigit(text[i]) || text[i] == '.');
}
