/*
 * Keeps the keyboard bindings of commands, hands them to the frame as one accelerator table and
 * stores the user's own ones in a binary file. Commands must be registered before the file is
 * read, since reading replaces keys only of commands already known. A load goes from bytes to
 * 32-bit words, through a check of their structure, to AddAccel and a rebuilt table; a save goes
 * the other way. Locked bindings are never written out and survive both a load and a return to the
 * defaults. A file that cannot be understood sets a flag, and the next write renames that file
 * before making a new one.
 */
#include "shell/keys/AccelManager.h"

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::function<void(const char* text)> g_accelErrorSink;

namespace {

// Low half of the first word of a binding file; the high half holds the number of commands.
constexpr std::uint32_t kHeaderLow = 0xFFFF;
// The two marks go in the top byte of a binding's word and tell a locked binding from a user's.
constexpr std::uint32_t kMarkLocked = 1;
constexpr std::uint32_t kMarkUser = 2;

}  // namespace

// The rows of KeyNameTable from kKeyRows on hold modifier bits, so their names come first, each
// followed by "+". Key 0 means no binding and gives an empty text.
std::string CAccelsOb::GetString() const {
    if (m_key == 0) return {};
    std::string text;
    for (int i = kKeyRows; i < kKeyNameRows; ++i)
        if (m_fVirt & KeyNameTable[i].value) text += std::string(KeyNameTable[i].name) + "+";
    const char* name = VkToKeyName(m_key);
    // A key without a name is reported if a sink is set, and the text then holds the modifiers
    // alone.
    if (!name) {
        if (g_accelErrorSink)
            g_accelErrorSink("Internal error : (CAccelsOb::GetString) m_wKey invalid");
        return text;
    }
    return text + name;
}

// Each modifier bit is turned into a bool before the comparison; other bits of m_fVirt have no
// say.
bool CAccelsOb::IsEqual(int key, bool ctrl, bool alt, bool shift) const {
    return m_key == key && ((m_fVirt & kAccelControl) != 0) == ctrl &&
           ((m_fVirt & kAccelAlt) != 0) == alt && ((m_fVirt & kAccelShift) != 0) == shift;
}

// Key in bits 0 to 15, m_fVirt in bits 16 to 23, mark above: key 0x41 with m_fVirt 0x08 set by the
// user gives 0x02080041.
std::uint32_t CAccelsOb::ToWord() const {
    return m_key | (static_cast<std::uint32_t>(m_fVirt) << 16) |
           ((m_locked ? kMarkLocked : kMarkUser) << 24);
}

void CAccelsOb::FromWord(std::uint32_t word) {
    m_key = static_cast<std::uint16_t>(word & 0xFFFF);
    m_fVirt = static_cast<std::uint8_t>((word >> 16) & 0xFF);
    // Any mark other than kMarkLocked reads as a user binding.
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

// A last try for changes whose write failed: m_unsaved is cleared only by a write that succeeded.
CAcceleratorManager::~CAcceleratorManager() {
    if (m_autoSave && m_unsaved && !m_path.empty()) WriteUserBindings();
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

// Refuses a name that belongs to another command, a second name for a known command, and a binding
// the command already has. The same key on a different command is not refused here; FindOwner
// finds such a clash.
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

// Registers a command without any key, so that bindings read from the file later find it.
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

bool CAcceleratorManager::AddFromFrameTable(std::uint16_t cmdId, const std::string& name,
                                            bool locked) {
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

// A command with even one locked binding stays whole; nothing is removed before that check is
// through.
bool CAcceleratorManager::RemoveCommand(std::uint16_t cmdId) {
    CCmdAccelOb* command = Find(cmdId);
    if (!command) return false;
    for (const CAccelsOb& accel : command->m_accels)
        if (accel.m_locked) return false;
    auto named = m_names.find(command->m_name);
    if (named != m_names.end() && named->second == cmdId) m_names.erase(named);
    m_commands.erase(cmdId);
    return true;
}

std::vector<AccelEntry> CAcceleratorManager::BuildTable() const {
    std::vector<AccelEntry> table;
    for (const auto& [id, command] : m_commands)
        for (const CAccelsOb& accel : command.m_accels)
            table.push_back({accel.m_fVirt, accel.m_key, id});
    return table;
}

// Only the three modifiers are compared, so bindings that differ in other bits of fVirt count as
// the same key. 0 means that the key is free.
std::uint16_t CAcceleratorManager::FindOwner(std::uint8_t fVirt, std::uint16_t key) const {
    const std::uint8_t modifiers = kAccelControl | kAccelAlt | kAccelShift;
    for (const auto& [id, command] : m_commands)
        for (const CAccelsOb& accel : command.m_accels)
            if (accel.m_key == key && (accel.m_fVirt & modifiers) == (fVirt & modifiers)) return id;
    return 0;
}

bool CAcceleratorManager::RebuildTable() { return m_applyTable && m_applyTable(BuildTable()); }

// Works once: a second call returns false and leaves the first snapshot as it was. Only user
// bindings are remembered, because the locked ones stay in the command anyway.
bool CAcceleratorManager::SaveDefaults() {
    if (m_defaultsSaved) return false;
    for (const auto& [id, command] : m_commands) {
        if (!command.HasUserAccels()) continue;
        CCmdAccelOb copy = command;
        std::erase_if(copy.m_accels, [](const CAccelsOb& accel) { return accel.m_locked; });
        m_defaults[id] = std::move(copy);
    }
    m_defaultsSaved = true;
    return true;
}

bool CAcceleratorManager::RestoreDefaults() {
    if (!m_defaultsSaved) {
        for (auto& [id, command] : m_commands) command.RemoveUserAccels();
        return true;
    }
    for (const auto& [id, remembered] : m_defaults) {
        CCmdAccelOb* command = Find(id);
        // A command removed since the snapshot is not brought back.
        if (!command) continue;
        command->RemoveUserAccels();
        command->m_accels.insert(command->m_accels.end(), remembered.m_accels.begin(),
                                 remembered.m_accels.end());
    }
    return true;
}

// Copies the bindings and their defaults only. The path, the callbacks and the save flags remain
// this manager's own, and the table in force changes only with a RebuildTable.
void CAcceleratorManager::Assign(const CAcceleratorManager& other) {
    m_commands = other.m_commands;
    m_defaults = other.m_defaults;
    m_names = other.m_names;
    m_defaultsSaved = other.m_defaultsSaved;
}

// The remembered defaults stay.
void CAcceleratorManager::Clear() {
    m_commands.clear();
    m_names.clear();
}

// One header word, then for each command with user bindings a word with its id and count, followed
// by its bindings. Command 32891 with two user keys gives four words: 0x0001FFFF, 0x0002807B and
// the two bindings.
std::vector<std::uint32_t> UserBindingWords(const CAcceleratorManager& manager) {
    std::vector<std::uint32_t> words{0};
    std::uint32_t commands = 0;
    for (const auto& [id, command] : manager.m_commands) {
        if (!command.HasUserAccels()) continue;
        // The place is kept by index, as push_back may move the words; the count is filled in once
        // it is known.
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

// A count, then the words, lowest byte first whatever the machine. Four words make 2 + 16 = 18
// bytes.
std::string EncodeBindingFile(const std::vector<std::uint32_t>& words) {
    std::string bytes;
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // 0xFFFF in the short count announces a long one, so a list of exactly 65535 words already
    // needs the long form.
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
    // Does no bounds check of its own: every call comes after a check of the size. The cast to
    // unsigned char keeps bytes above 0x7F from being sign-extended.
    auto get = [&bytes](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]))
                     << (8 * i);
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
    // Reached only when the count fits, so a refused file leaves the caller's words untouched.
    words.clear();
    words.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i, at += 4) words.push_back(get(at, 4));
    return true;
}

// The flag is reset first because ReadUserBindings may set it even when it returns true.
bool CAcceleratorManager::LoadUserBindings() {
    m_setAsideOnWrite = false;
    if (m_path.empty()) return true;
    if (ReadUserBindings()) return true;
    m_setAsideOnWrite = true;
    return false;
}

bool CAcceleratorManager::ReadUserBindings() {
    // A genuine binding file is a few kilobytes; a huge one is not ours. A FIFO or device in its
    // place never holds up the start.
    constexpr std::size_t kMaxFileBytes = 4u << 20;
    std::string bytes;
    // No file yet is a normal start and counts as success; any other failure to read is reported
    // as one.
    if (!ReadRegularFile(m_path, bytes, kMaxFileBytes)) return errno == ENOENT || errno == ENOTDIR;
    std::vector<std::uint32_t> words;
    if (!DecodeBindingFile(bytes, words)) return false;
    // A header of another form is no binding file of ours: it changes nothing, and it is set
    // aside rather than overwritten when the user's bindings are written.
    if (words.empty() || (words[0] & 0xFFFF) != kHeaderLow) {
        m_setAsideOnWrite = true;
        return true;
    }
    if ((words[0] >> 16) < 1) return true;

    // The whole structure is checked before anything changes, so a damaged file leaves the
    // defaults in force.
    const std::uint32_t commands = words[0] >> 16;
    std::size_t at = 1;
    // With four words and one command, a count of 2 moves the position to 4, the very end, and
    // passes; a count of 3 moves it to 5 and is refused.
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
        if (CCmdAccelOb* command = Find(id)) {
            // The file's bindings replace the user's present ones instead of joining them; locked
            // ones stay, and AddAccel drops a repeat of them.
            command->RemoveUserAccels();
            for (std::uint32_t b = 0; b < bindings; ++b) {
                CAccelsOb accel;
                accel.FromWord(words[at + b]);
                AddAccel(accel.m_fVirt, id, accel.m_key, command->m_name, accel.m_locked);
            }
        }
        // Also steps over the bindings of an unknown command, so that the next command's word is
        // found.
        at += bindings;
    }
    RebuildTable();
    return true;
}

// Tries ".damaged", then ".damaged-2", ".damaged-3" and so on. lstat does not follow links, so a
// dangling link counts as taken too.
std::string SetAsideName(const std::string& path) {
    std::string name = path + ".damaged";
    struct stat st {};
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n)  // taken (never opened: it may be a FIFO)
        name = path + ".damaged-" + std::to_string(n);
    return name;
}

bool CAcceleratorManager::SaveChangedBindings() {
    // Set before the write, so that a failure leaves the change marked for the destructor.
    m_unsaved = true;
    return WriteUserBindings();
}

bool CAcceleratorManager::WriteUserBindings() {
    if (m_path.empty()) return false;
    if (m_setAsideOnWrite) {
        // If the old file cannot be moved away, nothing is written over it; if it is already gone,
        // there is nothing to keep.
        if (std::rename(m_path.c_str(), SetAsideName(m_path).c_str()) != 0 && errno != ENOENT)
            return false;
        // Cleared as soon as the rename is done: should the write below fail, the next try does
        // not set a file aside again.
        m_setAsideOnWrite = false;
    }
    const std::string bytes = EncodeBindingFile(UserBindingWords(*this));
    if (!WriteFileWhole(m_path, bytes)) return false;
    m_unsaved = false;
    return true;
}
