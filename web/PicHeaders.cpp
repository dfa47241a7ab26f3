// Reading a reply's header block: a field's value, matched without regard to case, and the
// body length it announces; with the case-blind text tests the picture downloads share.
#include "web/PictureJobs.h"

#include "web/PicJobsInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

using picjobs::HeaderValue;

namespace {

std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

namespace picjobs {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HeaderValue(const std::string& headers, std::string_view name, std::string& value) {
    // The search starts at the first line feed, so the status line is passed over, and ++line
    // steps from a line feed to the start of the next field.
    std::size_t line = headers.find('\n');
    while (line != std::string::npos && ++line < headers.size()) {
        std::size_t end = headers.find('\n', line);
        if (end == std::string::npos) end = headers.size();
        const std::size_t colon = line + name.size();
        // The colon must stand right after the name: asked for "Content-Length", a field
        // "Content-Length-X" does not match. Testing colon < end first keeps the comparison inside
        // the line.
        if (colon < end && headers[colon] == ':' &&
            ::strncasecmp(headers.data() + line, name.data(), name.size()) == 0) {
            value = TrimBlanks(
                headers.substr(colon + 1, end - colon - 1 - (headers[end - 1] == '\r' ? 1 : 0)));
            return true;
        }
        line = end;
    }
    return false;
}

// Lowers the text but not the part, so callers must pass the part in lower case.
bool ContainsNoCase(const std::string& text, const char* part) {
    return Lower(text).find(part) != std::string::npos;
}

}  // namespace picjobs

PicBodyLength ParseContentLength(const std::string& headers, long long& length) {
    std::string value;
    if (!HeaderValue(headers, "Content-Length", value)) return PicBodyLength::None;
    if (value == "-1") return PicBodyLength::None;
    // Eighteen digits stay below the largest long long, which has nineteen, so atoll below cannot
    // overflow. A sign, an inner blank or a list such as "5, 5" fails the digit test; the length
    // is written only when it is valid.
    if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), ::isdigit))
        return PicBodyLength::Invalid;
    length = std::atoll(value.c_str());
    return PicBodyLength::Length;
}
