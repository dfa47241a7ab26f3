/*
 * Sorts one typed text through a fixed chain of tests in which the first match wins: scheme,
 * "bbs.", dotted word, address-book name, letter or digit prefix, and a web search as the last
 * resort. The order carries the meaning, since one text can pass several tests. Nothing is kept
 * between calls; results leave only through the callbacks, and an unset callback is passed over
 * without an error.
 */
#include "shell/keys/AddressInput.h"

#include "session/core/TextHelpers.h"
#include "web/UrlEncode.h"

#include <cctype>

namespace {

const char kEngineGPrefix[] = "https://www.google.com/custom?q=";
const char kEngineGSuffix[] = "&forid=1&ie=GB2312&oe=GB2312&hl=zh-CN";
const char kEngineBPrefix[] = "https://www.baidu.com/baidu?tn=vexal&word=";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The copies are joined before unescaping, so the whole is resolved once and leaves in a single
// send: "3 ab" comes here as rest "ab" and times 3, and makes "ababab".
void Repeat(const std::string& rest, int times, const AddressInputActions& actions) {
    std::string text;
    for (int i = 0; i < times; ++i) text += rest;
    const std::string bytes = UnescapeUserString(text);
    if (!bytes.empty() && actions.sendToSession) actions.sendToSession(bytes);
}

void Open(const std::string& address, const AddressInputSettings& settings,
          const AddressInputActions& actions) {
    if (actions.open) actions.open(address, settings.shiftHeld);
}

}  // namespace

std::string SearchAddress(std::string_view text, bool google) {
    if (google) return kEngineGPrefix + CURLEncode().Encode(text) + kEngineGSuffix;
    return kEngineBPrefix + CURLEncode().Encode(text);
}

void RunAddressInput(std::string text, const AddressInputSettings& settings,
                     const AddressInputActions& actions) {
    if (text.empty()) text = settings.homePage;
    // ParseHostPort works on this copy, because text itself must reach the actions as it was
    // typed.
    std::string host = text;
    std::string scheme;
    ParseHostPort(host, scheme);
    if (!scheme.empty()) {
        if (EqualsNoCase(scheme, "telnet")) {
            if (actions.connectAddress) actions.connectAddress(text);
            return;
        }
        Open(text, settings, actions);
        return;
    }
    // Comes before the dot rule below, which would otherwise open such a host as a web address.
    if (text.find("bbs.") != std::string::npos) {
        if (actions.connectAddress) actions.connectAddress(text);
        return;
    }
    const bool hasDot = text.find('.') != std::string::npos;
    const bool hasSpace = text.find(' ') != std::string::npos;
    if (hasDot && !hasSpace) {
        Open(settings.autoUrlHeader ? "http://" + text : text, settings, actions);
        return;
    }
    // The book is asked before the prefixes are read, so a site whose name starts like "g " or "3
    // " can still be reached.
    if (actions.connectByName && actions.connectByName(text)) return;
    auto search = [&](std::string_view what, bool google) {
        Open(SearchAddress(what, google), settings, actions);
    };
    if (text.size() > 2 && text[1] == ' ') {
        const std::string rest = text.substr(2);
        const char first = text[0];
        if (IsDigit(first))
            Repeat(rest, first - '0', actions);
        else if (first == 'b')
            search(rest, false);
        else if (first == 'g')
            search(rest, true);
        else if (first == 'j') {
            if (actions.pythonReady && actions.pythonReady() && actions.gotoBoard)
                actions.gotoBoard(rest);
        } else
            search(text, settings.useGoogle);
        return;
    }
    // Two-digit counts run from 10 to 99: "12 ab" gives 1 * 10 + 2 = 12 copies. A leading 0 fails
    // the test, and the text is searched for instead.
    if (text.size() > 3 && text[2] == ' ' && text[0] >= '1' && text[0] <= '9' && IsDigit(text[1])) {
        Repeat(text.substr(3), (text[0] - '0') * 10 + (text[1] - '0'), actions);
        return;
    }
    search(text, settings.useGoogle);
}
