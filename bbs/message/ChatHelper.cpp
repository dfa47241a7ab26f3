/*
 * Turns the text of an action file into chat actions, picks user ids out of a room's list output
 * and builds the line an action sends. LoadChatActions cuts the text into lines, has
 * ParseChatActionLine split them and keeps those with a new label. A ChatUserCollector ignores
 * text until Start; then OnReceivedText hands lines to TakeLine, which appends to the caller's
 * list or ends the collecting. Both lists are checked with ListHasPrefix before an entry is added.
 */
#include "bbs/message/ChatHelper.h"

#include "session/core/TextHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether text holds word at offset (ASCII case ignored).
bool WordAt(std::string_view text, std::size_t offset, std::string_view word) {
    if (offset + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[offset + i]) != word[i]) return false;
    return true;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Drops everything from an escape byte through the first letter after it: ESC "[1;32mab" leaves
// "ab". The inner loop stops on that letter and the outer ++i steps over it.
std::string StripEscapes(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\x1b') {
            out.push_back(line[i]);
            continue;
        }
        while (i < line.size() && !IsLetter(line[i])) ++i;
    }
    return out;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

int ParseChatActionLine(std::string_view line, std::string& label, std::string& action) {
    const std::size_t stop = line.find_first_of("=\r\n");
    if (stop == std::string_view::npos || line[stop] != '=') return -1;
    label.assign(line.substr(0, std::min(stop, kChatLabelBytes)));
    const std::string_view rest = line.substr(stop + 1);
    const std::size_t end = rest.find_first_of(",\r\n");
    action.assign(rest.substr(0, end));
    if (end == std::string_view::npos || rest[end] != ',') return ChatActionPlain;
    // The offsets count from the comma at end: in ",id,msg" the "id" starts at end + 1 and "msg"
    // at end + 4, while in ",msg,id" the second word starts at end + 5. Either order gives kind 3.
    if (WordAt(rest, end + 1, "id"))
        return WordAt(rest, end + 4, "msg") ? ChatActionIdMsg : ChatActionId;
    if (WordAt(rest, end + 1, "ms"))
        return WordAt(rest, end + 5, "id") ? ChatActionIdMsg : ChatActionMsg;
    return ChatActionPlain;
}

bool ListHasPrefix(const std::vector<std::string>& list, std::string_view text) {
    for (const std::string& entry : list)
        if (StartsWithNoCase(entry, text) == 0) return true;
    return false;
}

std::vector<ChatAction> LoadChatActions(std::string_view fileText) {
    std::vector<ChatAction> actions;
    std::vector<std::string> labels;
    std::size_t at = 0;
    while (at < fileText.size()) {
        // Lines are read in pieces of at most 255 bytes, the line feed included.
        std::size_t end = fileText.find('\n', at);
        end = end == std::string_view::npos ? fileText.size() : end + 1;
        // A longer line goes on as a line of its own: 300 bytes are parsed as 255 and then 45, and
        // the second piece counts only if it has its own "=".
        if (end - at > kChatLineBytes) end = at + kChatLineBytes;
        const std::string_view line = fileText.substr(at, end - at);
        at = end;
        ChatAction entry;
        std::string action;
        const int kind = ParseChatActionLine(line, entry.label, action);
        if (kind < 0 || ListHasPrefix(labels, entry.label) ||
            int(actions.size()) >= kChatMaxActions)
            continue;
        // The array starts zeroed and holds one byte more than is copied, so the text stays
        // terminated for BuildChatActionLine.
        std::memcpy(entry.action, action.data(), std::min(action.size(), kChatActionBytes));
        entry.kind = kind;
        labels.push_back(entry.label);
        actions.push_back(entry);
    }
    return actions;
}

void ChatUserCollector::OnReceivedText(std::string_view text, std::vector<std::string>& users) {
    std::size_t at = 0;
    // TakeLine can clear m_collecting, so the flag is tested before each line; whatever follows
    // the end of the list in this chunk is left alone.
    while (m_collecting && at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && !IsLineBreak(text[end])) ++end;
        TakeLine(text.substr(at, std::min<std::size_t>(end - at, 256)), users);
        while (end < text.size() && IsLineBreak(text[end])) ++end;
        at = end;
    }
}

void ChatUserCollector::TakeLine(std::string_view line, std::vector<std::string>& users) {
    // Short or barely coloured lines are skipped without ending the list; only a line that passes
    // this test can add an id or stop the collecting.
    if (line.size() < 100 || std::count(line.begin(), line.end(), '\x1b') < 8) return;
    const std::string plain = StripEscapes(line);
    const std::size_t first = plain.find_first_not_of(' ');
    if (first == std::string::npos) {
        m_collecting = 0;
        return;
    }
    const std::vector<std::string_view> words = Words(std::string_view(plain).substr(first));
    // A user row has at least four words; a row with fewer, like a blank one above, marks the end
    // of the list.
    if (words.size() <= 3) {
        m_collecting = 0;
        return;
    }
    const std::string id(words[0].substr(0, kChatIdBytes));
    if (id.empty() || ListHasPrefix(users, id) ||
        StartsWithNoCase(id.substr(0, 4), "\xB7\xBF\xBC\xE4") == 0)
        return;
    users.push_back(id);
}

std::string BuildChatActionLine(const ChatAction& action, std::string_view userId,
                                std::string_view text) {
    std::string line(action.action);
    switch (action.kind) {
    case ChatActionId: line.append(" ").append(userId); break;
    case ChatActionMsg: line.append(" ").append(text); break;
    case ChatActionIdMsg: line.append(" ").append(userId).append(" ").append(text); break;
    default: break;
    }
    line += '\n';
    if (line.size() > kChatLineBytes) line.resize(kChatLineBytes);
    return line;
}
