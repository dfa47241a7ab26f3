// The chat helper's rules without its window: chat action files (".vsf"), the user ids
// collected from a chat room's user list, and the line an action sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kChatMaxActions = 200;
constexpr std::size_t kChatActionBytes = 31;
constexpr std::size_t kChatLabelBytes = 99;
constexpr std::size_t kChatIdBytes = 8;
constexpr std::size_t kChatLineBytes = 255;
// The chat room's list-users command.
constexpr std::string_view kChatRefreshBytes{"\n/l\n", 4};

// Kinds: 0 the action alone, 1 with the user id, 2 with an asked text, 3 with both.
enum ChatActionKind : int {
    ChatActionPlain = 0,
    ChatActionId = 1,
    ChatActionMsg = 2,
    ChatActionIdMsg = 3
};

// "label=action[,id][,msg]": the kind, or -1 for a line without "=" before its end.
int ParseChatActionLine(std::string_view line, std::string& label, std::string& action);

struct ChatAction {
    std::string label;
    char action[kChatActionBytes + 1] = {};  // at most 31 bytes kept
    std::int32_t kind = 0;
};

// The actions of a file's text, in file order: lines of at most 255 bytes, at most 200
// actions; a label that an earlier label begins with (case ignored) is skipped.
std::vector<ChatAction> LoadChatActions(std::string_view fileText);

// Collects user ids from the room's user-list output, chunk by chunk, between a refresh and
// the end of the list.
class ChatUserCollector {
public:
    void Start() { m_collecting = 1; }
    bool Collecting() const { return m_collecting != 0; }
    // Feeds one received chunk; ids found are appended to users (no prefix duplicates).
    void OnReceivedText(std::string_view text, std::vector<std::string>& users);

private:
    void TakeLine(std::string_view line, std::vector<std::string>& users);
    std::int32_t m_collecting = 0;
};

// Whether a listed entry begins with text, ASCII case ignored (the list box's prefix search).
bool ListHasPrefix(const std::vector<std::string>& list, std::string_view text);

// The line a double-clicked action sends ("%s\n", "%s %s\n", "%s %s %s\n"), kept to 255 bytes.
std::string BuildChatActionLine(const ChatAction& action, std::string_view userId,
                                std::string_view text);
