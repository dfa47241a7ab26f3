// The user's own commands from the custom commands file: one definition a line, fields split
// by ";" (a backslash keeps a ";" in its field): number; key; name; button; action[; description].
// An action sends a quoted text to the host, runs Python code ("py:") or a Python file ("pyf:").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kCustomCommandMax = 200;
constexpr int kCustomCommandFirstId = 42892;  // number n has id 42891 + n
constexpr int kCustomCommandLastId = kCustomCommandFirstId + kCustomCommandMax - 1;
constexpr int kCustomButtonMax = 30;

enum CustomCommandKind : int {
    kCustomNone = -1,
    kCustomSendText = 0,
    kCustomPython = 1,
    kCustomPythonFile = 2
};

struct CustomCommand {
    std::uint16_t m_id = 0;
    int m_kind = kCustomNone;
    std::string m_action;       // kind 0: the quoted text as written, still escaped
    std::string m_description;  // unescaped
};

struct CustomCommandDef {
    std::uint8_t fVirt = 0;  // modifier flags (each with the virtual-key and no-highlight flags)
    std::uint16_t key = 0;   // virtual key, 0 none
    std::string name;
    bool button = false;
    std::uint16_t id = 0;
    int kind = kCustomNone;
    std::string action;
    std::string description;
};

// Parses one definition; false rejects the line.
bool ParseCustomCommandLine(std::string_view line, CustomCommandDef& out);

// The lines of the file that are neither empty nor comments (leading white space removed), as
// GBK (a file saved as UTF-8 is read as UTF-8);
// false, with errno telling why (RegularFileError), when it is missing, no regular file (a FIFO
// would hold the start for good), unreadable or larger than kMaxCustomCommandFileBytes.
constexpr std::size_t kMaxCustomCommandFileBytes = 1u << 20;
bool ReadCustomCommandLines(const std::string& path, std::vector<std::string>& lines);

// The 200 entries; entry i holds id 42892 + i.
struct CustomCommandTable {
    std::array<CustomCommand, kCustomCommandMax> entries;
    int count = 0;  // definitions accepted by the last reading

    void Clear();
    // Null outside 42892..43091 or for an empty entry.
    const CustomCommand* Find(int id) const;
    void Store(const CustomCommandDef& def);
};

// The bytes a send-text command sends (escapes and caret codes resolved, quotes dropped).
std::string CustomCommandBytes(const CustomCommand& command);
