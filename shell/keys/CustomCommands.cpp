/*
 * Turns text lines into command definitions and keeps them in a table indexed by command id.
 * ReadCustomCommandLines delivers the candidate lines, ParseCustomCommandLine checks one and fills
 * a definition, and Store puts that into its slot, where Find looks it up. Store does not check
 * the id itself: it relies on the range the parser enforces.
 */
#include "shell/keys/CustomCommands.h"

#include "platform/RegularFile.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"

#include <cstdlib>
#include <sstream>

namespace {

// The masks share their two low bits and are ORed together, so Ctrl+Alt becomes 0x0B | 0x13 =
// 0x1B.
constexpr std::uint8_t kFlagAlt = 0x13;  // Alt with the virtual-key and no-highlight flags
constexpr std::uint8_t kFlagCtrl = 0x0B;
constexpr std::uint8_t kFlagShift = 0x07;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// word has to be in lower-case letters: only text is folded, by setting bit 0x20, which turns 'T'
// (0x54) into 't' (0x74).
bool EqualsNoCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] | 0x20) != word[i]) return false;
    return true;
}

// Once the backslash is erased, at is the semicolon's own position, so the search resumes behind
// it at at + 1.
void ReplaceEscapedSemicolons(std::string& text) {
    for (std::size_t at = text.find("\\;"); at != std::string::npos; at = text.find("\\;", at + 1))
        text.erase(at, 1);
}

}  // namespace

bool ParseCustomCommandLine(std::string_view line, CustomCommandDef& out) {
    std::size_t pos = 0;
    // A field exists while the line has not ended before it.
    auto next = [&](std::string& field) {
        // A pos equal to line.size() still yields a field, an empty one; only a pos beyond the end
        // means that none is left.
        if (pos > line.size()) return false;
        pos = NextDelimitedField(line, field, ';', pos);
        return true;
    };
    std::string number, keyText, name, button, action;
    if (!next(number) || number.empty()) return false;
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    // strtol gives 0 for text without a number and a clamped extreme on overflow, so this test
    // rejects both. Numbers 1 to 200 become ids 42892 to 43091.
    if (n < 1 || n > kCustomCommandMax) return false;
    if (!next(keyText) || !next(name) || !next(button) || !next(action)) return false;

    CustomCommandDef def;
    def.id = static_cast<std::uint16_t>(kCustomCommandFirstId - 1 + n);
    def.name = name;
    def.button = EqualsNoCase(button, "true");
    int key = 0;
    bool ctrl = false, alt = false, shift = false;
    // A key that does not parse leaves def.key at 0 without rejecting the line yet; a command with
    // a button is still accepted.
    if (!keyText.empty() && ParseKeySpec(keyText, key, ctrl, alt, shift, '+') && key > 0) {
        def.key = static_cast<std::uint16_t>(key);
        def.fVirt = static_cast<std::uint8_t>((alt ? kFlagAlt : 0) | (ctrl ? kFlagCtrl : 0) |
                                              (shift ? kFlagShift : 0));
    }
    ReplaceEscapedSemicolons(action);
    if (action.empty()) return false;
    if (action[0] == '"') {
        def.kind = kCustomSendText;
        def.action = action;
    } else if (action.rfind("py:", 0) == 0) {
        def.kind = kCustomPython;
        def.action = action.substr(3);
    } else if (action.rfind("pyf:", 0) == 0) {
        def.kind = kCustomPythonFile;
        def.action = action.substr(4);
    } else {
        return false;
    }
    if (def.key == 0 && !def.button) return false;  // neither key nor button: unreachable
    if (pos <= line.size()) {
        std::string description;
        next(description);
        def.description = UnescapeUserString(description);
    }
    // out is written only here, so a rejected line leaves the caller's definition as it was.
    out = std::move(def);
    return true;
}

bool ReadCustomCommandLines(const std::string& path, std::vector<std::string>& lines) {
    std::string bytes;
    if (!ReadRegularFile(path, bytes, kMaxCustomCommandFileBytes)) return false;
    lines.clear();
    std::istringstream in(UserTextFileToGbk(bytes));
    std::string line;
    while (std::getline(in, line)) {
        std::size_t start = 0;
        while (start < line.size() && IsBlank(line[start])) ++start;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // start was counted before the line end was cut and can lie beyond it: two spaces and "\r"
        // give start 3 but size 2, hence >= rather than ==.
        if (start >= line.size() || line[start] == '#') continue;
        lines.push_back(line.substr(start));
    }
    return true;
}

void CustomCommandTable::Clear() {
    entries.fill(CustomCommand{});
    count = 0;
}

const CustomCommand* CustomCommandTable::Find(int id) const {
    if (id < kCustomCommandFirstId || id > kCustomCommandLastId) return nullptr;
    const CustomCommand& entry = entries[static_cast<std::size_t>(id - kCustomCommandFirstId)];
    return entry.m_id ? &entry : nullptr;
}

// A number defined twice keeps the later definition, since the slot is overwritten. count is left
// alone here, so the caller has to keep it.
void CustomCommandTable::Store(const CustomCommandDef& def) {
    CustomCommand& entry = entries[static_cast<std::size_t>(def.id - kCustomCommandFirstId)];
    entry.m_id = def.id;
    entry.m_kind = def.kind;
    entry.m_action = def.action;
    entry.m_description = def.description;
}

std::string CustomCommandBytes(const CustomCommand& command) {
    return UnescapeUserString(command.m_action);
}
