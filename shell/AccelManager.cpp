/*
 * Keeps the keyboard bindings of each command, locked ones that stay fixed and user ones that can
 * be replaced, and turns them into the table the frame applies. Bindings enter through AddAccel,
 * whether they come from callers, the frame's own table or the binding file. Changes to m_commands
 * reach the frame only when RebuildTable runs; of the methods here, only LoadUserBindings calls it
 * by itself. User bindings travel to disk as 32-bit words: UserBindingWords lays them out,
 * EncodeBindingFile makes bytes of them, and DecodeBindingFile and LoadUserBindings go the
 * opposite way.
 */
#include "shell/AccelManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::function<void(const char* text)> g_accelErrorSink;

// The order matters: the first kKeyRows rows are keys and the rows after them are modifiers. Key
// lookups stop at kKeyRows, so "Ctrl" is not found as a key, and GetString reads the modifier rows
// alone.
constexpr KeyNameRow KeyNameTable[kKeyNameRows] = {
    {0x01, "VK_LBUTTON"}, {0x02, "VK_RBUTTON"}, {0x03, "VK_CANCEL"}, {0x04, "VK_MBUTTON"},
    {0x08, "BACK"}, {0x09, "TAB"}, {0x0C, "VK_CLEAR"}, {0x0D, "RETURN"}, {0x10, "SHIFT"},
    {0x11, "CONTROL"}, {0x12, "MENU"}, {0x13, "PAUSE"}, {0x14, "CAPITAL"}, {0x1B, "ESCAPE"},
    {0x20, "SPACE"}, {0x21, "PRIOR"}, {0x22, "NEXT"}, {0x23, "END"}, {0x24, "HOME"},
    {0x25, "LEFT"}, {0x26, "UP"}, {0x27, "RIGHT"}, {0x28, "DOWN"}, {0x29, "VK_SELECT"},
    {0x2A, "PRINT"}, {0x2B, "EXECUTE"}, {0x2C, "SNAPSHOT"}, {0x2D, "INSERT"}, {0x2E, "DELETE"},
    {0x2F, "VK_HELP"},
    {'0', "0"}, {'1', "1"}, {'2', "2"}, {'3', "3"}, {'4', "4"},
    {'5', "5"}, {'6', "6"}, {'7', "7"}, {'8', "8"}, {'9', "9"},
    {'A', "A"}, {'B', "B"}, {'C', "C"}, {'D', "D"}, {'E', "E"}, {'F', "F"}, {'G', "G"},
    {'H', "H"}, {'I', "I"}, {'J', "J"}, {'K', "K"}, {'L', "L"}, {'M', "M"}, {'N', "N"},
    {'O', "O"}, {'P', "P"}, {'Q', "Q"}, {'R', "R"}, {'S', "S"}, {'T', "T"}, {'U', "U"},
    {'V', "V"}, {'W', "W"}, {'X', "X"}, {'Y', "Y"}, {'Z', "Z"},
    {0x5B, "VK_LWIN"}, {0x5C, "VK_RWIN"}, {0x5D, "VK_APPS"},
    {0x60, "NUMPAD0"}, {0x61, "NUMPAD1"}, {0x62, "NUMPAD2"}, {0x63, "NUMPAD3"}, {0x64, "NUMPAD4"},
    {0x65, "NUMPAD5"}, {0x66, "NUMPAD6"}, {0x67, "NUMPAD7"}, {0x68, "NUMPAD8"}, {0x69, "NUMPAD9"},
    {0x6A, "MULTIPLY"}, {0x6B, "ADD"}, {0x6C, "SEPARATOR"}, {0x6D, "SUBTRACT"}, {0x6E, "DECIMAL"},
    {0x6F, "DIVIDE"},
    {0x70, "F1"}, {0x71, "F2"}, {0x72, "F3"}, {0x73, "F4"}, {0x74, "F5"}, {0x75, "F6"},
    {0x76, "F7"}, {0x77, "F8"}, {0x78, "F9"}, {0x79, "F10"}, {0x7A, "F11"}, {0x7B, "F12"},
    {0x7C, "F13"}, {0x7D, "F14"}, {0x7E, "F15"}, {0x7F, "F16"}, {0x80, "F17"}, {0x81, "F18"},
    {0x82, "F19"}, {0x83, "F20"}, {0x84, "F21"}, {0x85, "F22"}, {0x86, "F23"}, {0x87, "F24"},
    {0x90, "NUMLOCK"}, {0x91, "VK_SCROLL"},
    {0xF6, "VK_ATTN"}, {0xF7, "VK_CRSEL"}, {0xF8, "VK_EXSEL"}, {0xF9, "VK_EREOF"}, {0xFA, "VK_PLAY"},
    {0xFB, "VK_ZOOM"}, {0xFC, "VK_NONAME"}, {0xFD, "VK_PA1"}, {0xFE, "VK_OEM_CLEAR"},
    {kAccelControl, "Ctrl"}, {kAccelAlt, "Alt"}, {kAccelShift, "Shift"},
};
// Together these two checks stop the build when a row is added or removed without adjusting the
// row constants, which would shift the border between keys and modifiers.
static_assert(std::string_view(KeyNameTable[kKeyRows].name) == "Ctrl");
static_assert(std::string_view(KeyNameTable[kKeyNameRows - 1].name) == "Shift");

namespace {

// Folds only the ASCII letters, so the result does not depend on the locale; "escape" matches
// "ESCAPE".
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

constexpr std::uint32_t kHeaderLow = 0xFFFF;
// These marks fill the top byte of a stored binding word.
constexpr std::uint32_t kMarkLocked = 1;
constexpr std::uint32_t kMarkUser = 2;

}  // namespace

const char* VkToKeyName(int vk) {
    for (int i = 0; i < kKeyRows; ++i)
        if (KeyNameTable[i].value == vk) return KeyNameTable[i].name;
    return nullptr;
}

std::string VkToKeyString(int vk) {
    const char* name = VkToKeyName(vk);
    return name ? name : "";
}

// Returns 0 for an unknown name, the same value GetString treats as "no key".
int KeyNameToVk(std::string_view name) {
    for (int i = 0; i < kKeyRows; ++i)
        if (SameNoCase(name, KeyNameTable[i].name)) return KeyNameTable[i].value;
    return 0;
}

// Modifiers come out in table order, whatever order the user pressed them in: F1 with Shift and
// Ctrl gives "Ctrl+Shift+F1". A key without a name is reported to the sink, if one is set, and
// only the modifier part is returned.
std::string CAccelsOb::GetString() const {
    if (m_key == 0) return {};
    std::string text;
    for (int i = kKeyRows; i < kKeyNameRows; ++i)
        if (m_fVirt & KeyNameTable[i].value) text += std::string(KeyNameTable[i].name) + "+";
    const char* name = VkToKeyName(m_key);
    if (!name) {
        if (g_accelErrorSink) g_accelErrorSink("Internal error : (CAccelsOb::GetString) m_wKey invalid");
        return text;
    }
    return text + name;
}

// Looks at the three modifier bits alone; other bits in m_fVirt do not affect the result.
bool CAccelsOb::IsEqual(int key, bool ctrl, bool alt, bool shift) const {
    return m_key == key && ((m_fVirt & kAccelControl) != 0) == ctrl && ((m_fVirt & kAccelAlt) != 0) == alt &&
           ((m_fVirt & kAccelShift) != 0) == shift;
}

// Packs the key into bits 0 to 15, m_fVirt into 16 to 23 and the mark into 24 to 31. A user
// binding with key 0x70 and m_fVirt 0x09 becomes 0x02090070.
std::uint32_t CAccelsOb::ToWord() const {
    return m_key | (static_cast<std::uint32_t>(m_fVirt) << 16) | ((m_locked ? kMarkLocked : kMarkUser) << 24);
}

void CAccelsOb::FromWord(std::uint32_t word) {
    m_key = static_cast<std::uint16_t>(word & 0xFFFF);
    m_fVirt = static_cast<std::uint8_t>((word >> 16) & 0xFF);
    // Only the exact locked mark makes a locked binding; any other top byte is read as a user
    // binding.
    m_locked = (word >> 24) == kMarkLocked;
}

void CCmdAccelOb::RemoveUserAccels() {
    std::erase_if(m_accels, [](const CAccelsOb& accel) { return !accel.m_locked; });
}

bool CCmdAccelOb::HasUserAccels() const {
    for (const CAccelsOb& accel : m_accels)
        if (!accel.m_locked) return true;
    return false;
}

CAcceleratorManager::~CAcceleratorManager() {
    // The outcome is not reported here; a caller that needs to know about a failed write calls
    // WriteUserBindings itself.
    if (m_autoSave && !m_path.empty()) WriteUserBindings();
}

void CAcceleratorManager::SetOwner(TableSink applyTable, TableSource frameTable, bool autoSave) {
    m_applyTable = std::move(applyTable);
    m_frameTable = std::move(frameTable);
    m_autoSave = autoSave;
}

CCmdAccelOb* CAcceleratorManager::Find(std::uint16_t cmdId) {
    auto it = m_commands.find(cmdId);
    return it == m_commands.end() ? nullptr : &it->second;
}

// Keeps names and commands paired: a name held by another command, or a second name for this
// command, is refused. So is a combination the command already has, locked or not. The same keys
// on a different command are accepted, so a caller that wants to avoid such a clash asks FindOwner
// first.
bool CAcceleratorManager::AddAccel(std::uint8_t fVirt, std::uint16_t cmdId, std::uint16_t key,
                                   const std::string& name, bool locked) {
    auto named = m_names.find(name);
    if (named != m_names.end() && named->second != cmdId) return false;
    if (CCmdAccelOb* command = Find(cmdId)) {
        if (command->m_name != name) return false;
        for (const CAccelsOb& accel : command->m_accels)
            if (accel.m_fVirt == fVirt && accel.m_key == key) return false;
        command->m_accels.emplace_back(fVirt, key, locked);
    } else {
        CCmdAccelOb& created = m_commands[cmdId];
        created.m_cmdId = cmdId;
        created.m_name = name;
        created.m_accels.emplace_back(fVirt, key, locked);
    }
    m_names[name] = cmdId;
    return true;
}

// Registers a command that may have no bindings yet, so that LoadUserBindings can find it by its
// id. If the id exists already, its bindings and its own name stay as they are.
bool CAcceleratorManager::AddCommand(std::uint16_t cmdId, const std::string& name) {
    if (m_names.count(name)) return false;
    if (!Find(cmdId)) {
        CCmdAccelOb& created = m_commands[cmdId];
        created.m_cmdId = cmdId;
        created.m_name = name;
    }
    m_names[name] = cmdId;
    return true;
}

// Takes over every entry the frame's table has for this command. The return value is that of the
// last matching entry, and false when there is none.
bool CAcceleratorManager::AddFromFrameTable(std::uint16_t cmdId, const std::string& name, bool locked) {
    if (!m_frameTable) return false;
    bool result = false;
    bool any = false;
    for (const AccelEntry& entry : m_frameTable()) {
        if (entry.cmdId != cmdId) continue;
        any = true;
        result = AddAccel(entry.fVirt, cmdId, entry.key, name, locked);
    }
    return any && result;
}

bool CAcceleratorManager::RemoveCommand(std::uint16_t cmdId) {
    CCmdAccelOb* command = Find(cmdId);
    if (!command) return false;
    // One locked binding is enough to keep the whole command.
    for (const CAccelsOb& accel : command->m_accels)
        if (accel.m_locked) return false;
    // The name entry goes first, because the lookup reads command->m_name and the pointer is dead
    // once the command is erased.
    auto named = m_names.find(command->m_name);
    if (named != m_names.end() && named->second == cmdId) m_names.erase(named);
    m_commands.erase(cmdId);
    return true;
}

std::vector<AccelEntry> CAcceleratorManager::BuildTable() const {
    std::vector<AccelEntry> table;
    for (const auto& [id, command] : m_commands)
        for (const CAccelsOb& accel : command.m_accels) table.push_back({accel.m_fVirt, accel.m_key, id});
    return table;
}

// Compares only the modifier bits, while AddAccel compares the whole fVirt byte. The result 0
// means that the combination is free.
std::uint16_t CAcceleratorManager::FindOwner(std::uint8_t fVirt, std::uint16_t key) const {
    const std::uint8_t modifiers = kAccelControl | kAccelAlt | kAccelShift;
    for (const auto& [id, command] : m_commands)
        for (const CAccelsOb& accel : command.m_accels)
            if (accel.m_key == key && (accel.m_fVirt & modifiers) == (fVirt & modifiers)) return id;
    return 0;
}

// False when no sink has been set or when the sink itself reports failure.
bool CAcceleratorManager::RebuildTable() {
    return m_applyTable && m_applyTable(BuildTable());
}

// Works once; later calls return false and keep the first snapshot. What counts as a default
// therefore depends on the moment of the call: to capture the built-in user bindings it must come
// before LoadUserBindings.
bool CAcceleratorManager::SaveDefaults() {
    if (m_defaultsSaved) return false;
    for (const auto& [id, command] : m_commands) {
        if (!command.HasUserAccels()) continue;
        CCmdAccelOb copy = command;
        // Locked bindings are left out of the snapshot because RestoreDefaults never removes them
        // and would otherwise add them a second time.
        std::erase_if(copy.m_accels, [](const CAccelsOb& accel) { return accel.m_locked; });
        m_defaults[id] = std::move(copy);
    }
    m_defaultsSaved = true;
    return true;
}

bool CAcceleratorManager::RestoreDefaults() {
    // With no snapshot there is nothing to put back, so just the locked bindings remain.
    if (!m_defaultsSaved) {
        for (auto& [id, command] : m_commands) command.RemoveUserAccels();
        return true;
    }
    for (const auto& [id, remembered] : m_defaults) {
        CCmdAccelOb* command = Find(id);
        // A command can have been removed since the snapshot was taken.
        if (!command) continue;
        command->RemoveUserAccels();
        command->m_accels.insert(command->m_accels.end(), remembered.m_accels.begin(), remembered.m_accels.end());
    }
    return true;
}

// Copies the bindings and the snapshot, but not the path, the frame callbacks or the autosave
// flag. A manager used as a working copy thus keeps its own settings for those, and the frame sees
// nothing until RebuildTable is called.
void CAcceleratorManager::Assign(const CAcceleratorManager& other) {
    m_commands = other.m_commands;
    m_defaults = other.m_defaults;
    m_names = other.m_names;
    m_defaultsSaved = other.m_defaultsSaved;
}

// The remembered defaults and their flag survive.
void CAcceleratorManager::Clear() {
    m_commands.clear();
    m_names.clear();
}

// Layout: a header with 0xFFFF in the low half and the number of commands in the high half, then
// for each command a word with its id low and its binding count high, followed by the bindings.
// One command 1000 with two user bindings gives 0x0001FFFF, 0x000203E8 and two binding words.
std::vector<std::uint32_t> UserBindingWords(const CAcceleratorManager& manager) {
    std::vector<std::uint32_t> words{0};
    std::uint32_t commands = 0;
    for (const auto& [id, command] : manager.m_commands) {
        if (!command.HasUserAccels()) continue;
        // The count is not known yet, so its place is kept as an index; a reference could dangle
        // when push_back moves the storage.
        const std::size_t at = words.size();
        words.push_back(0);
        std::uint32_t count = 0;
        for (const CAccelsOb& accel : command.m_accels) {
            if (accel.m_locked) continue;
            words.push_back(accel.ToWord());
            ++count;
        }
        words[at] = id | (count << 16);
        ++commands;
    }
    words[0] = kHeaderLow | (commands << 16);
    return words;
}

// Writes the low byte first on every machine. The word count takes two bytes, or the marker 0xFFFF
// and four bytes from 65535 words on. Four words give 04 00 and 16 more bytes, 18 in all.
std::string EncodeBindingFile(const std::vector<std::uint32_t>& words) {
    std::string bytes;
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    if (words.size() < 0xFFFF) {
        put(static_cast<std::uint32_t>(words.size()), 2);
    } else {
        put(0xFFFF, 2);
        put(static_cast<std::uint32_t>(words.size()), 4);
    }
    for (std::uint32_t word : words) put(word, 4);
    return bytes;
}

bool DecodeBindingFile(std::string_view bytes, std::vector<std::uint32_t>& words) {
    // Does no bounds check of its own; each use below follows a test of the size. The step through
    // unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits.
    auto get = [&bytes](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return value;
    };
    if (bytes.size() < 2) return false;
    std::size_t at = 2;
    std::uint64_t count = get(0, 2);
    if (count == 0xFFFF) {
        if (bytes.size() < 6) return false;
        count = get(2, 4);
        at = 6;
    }
    // The count is only believed as far as the file can hold it.
    if (count > (bytes.size() - at) / 4) return false;
    // Reached only after the checks, so on failure the caller's vector is unchanged. Bytes after
    // the last word are ignored.
    words.clear();
    words.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i, at += 4) words.push_back(get(at, 4));
    return true;
}

bool CAcceleratorManager::LoadUserBindings() {
    if (m_path.empty()) return true;
    std::FILE* file = std::fopen(m_path.c_str(), "rb");
    // A file that does not exist yet is normal and counts as success; any other failure to open it
    // does not.
    if (!file) return errno == ENOENT;
    std::string bytes;
    char buffer[4096];
    std::size_t got;
    // A genuine binding file is a few kilobytes; a huge one is not ours.
    constexpr std::size_t kMaxFileBytes = 4u << 20;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= kMaxFileBytes) bytes.append(buffer, got);
    // Has to be asked before fclose, after which the stream may no longer be used.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    std::vector<std::uint32_t> words;
    if (readError || bytes.size() > kMaxFileBytes || !DecodeBindingFile(bytes, words)) return false;
    // A file without the header, or one that lists no commands, changes nothing and is still a
    // success. UserBindingWords produces the latter, 0x0000FFFF, when there are no user bindings.
    if (words.empty() || (words[0] & 0xFFFF) != kHeaderLow || (words[0] >> 16) < 1) return true;

    // The whole structure is checked before anything changes, so a damaged file leaves the
    // defaults in force.
    const std::uint32_t commands = words[0] >> 16;
    // Each block takes one word plus its bindings. With four words and a first count of 2, the
    // position goes from 1 to 4, which is just the end and allowed; a count of 3 would give 5 and
    // reject the file.
    std::size_t at = 1;
    for (std::uint32_t c = 0; c < commands; ++c) {
        if (at >= words.size()) return false;
        at += 1 + (words[at] >> 16);
        if (at > words.size()) return false;
    }
    at = 1;
    for (std::uint32_t c = 0; c < commands; ++c) {
        const auto id = static_cast<std::uint16_t>(words[at] & 0xFFFF);
        const std::uint32_t bindings = words[at] >> 16;
        ++at;
        // Ids that are not registered are stepped over, so commands have to be added before
        // loading. Registered commands the file does not mention keep their present bindings.
        if (CCmdAccelOb* command = Find(id)) {
            command->RemoveUserAccels();
            for (std::uint32_t b = 0; b < bindings; ++b) {
                CAccelsOb accel;
                accel.FromWord(words[at + b]);
                // Going through AddAccel drops a binding that repeats a locked one or an earlier
                // one from the file.
                AddAccel(accel.m_fVirt, id, accel.m_key, command->m_name, accel.m_locked);
            }
        }
        at += bindings;
    }
    // The result is ignored, so loading also succeeds for a manager that has no frame attached.
    RebuildTable();
    return true;
}

bool CAcceleratorManager::WriteUserBindings() const {
    if (m_path.empty()) return false;
    const std::string bytes = EncodeBindingFile(UserBindingWords(*this));
    // Written beside the file and renamed over it, so that a failed write keeps the old one.
    const std::string temp = m_path + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The order of the tests matters: fclose runs first, so the file is closed in every case, and
    // it can still report a failure when the buffered bytes are flushed. The rename happens only
    // after both the write and the close have succeeded.
    if (std::fclose(file) != 0 || !written || std::rename(temp.c_str(), m_path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
