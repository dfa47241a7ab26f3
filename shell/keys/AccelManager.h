// Key bindings of the commands: per command a name (its menu path) and a list of bindings, some
// built in and locked; the key-name table shared with the hot keys and the custom commands; the
// user's key-binding file. Window-free: the frame plugs in where the bindings take effect.
#pragma once

#include "session/core/KeyNames.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Shows an internal error to the user; the shell installs its message box.
extern std::function<void(const char* text)> g_accelErrorSink;

// One key binding.
class CAccelsOb {
public:
    CAccelsOb() = default;
    CAccelsOb(std::uint8_t fVirt, std::uint16_t key, bool locked)
        : m_fVirt(fVirt), m_key(key), m_locked(locked) {}
    virtual ~CAccelsOb() = default;

    // "Ctrl+Alt+Shift+F5"; empty for key 0.
    std::string GetString() const;
    bool IsEqual(int key, bool ctrl, bool alt, bool shift) const;
    // The file's binding word: key in bits 0-15, flags 16-23, mark 24-31 (1 locked, 2 not).
    std::uint32_t ToWord() const;
    void FromWord(std::uint32_t word);

    std::uint8_t m_fVirt = 0;
    std::uint16_t m_key = 0;
    bool m_locked = false;
};

// One bindable command.
class CCmdAccelOb {
public:
    void Assign(const CCmdAccelOb& other) { *this = other; }
    void RemoveUserAccels();
    bool HasUserAccels() const;

    std::uint16_t m_cmdId = 0;
    std::string m_name;
    std::vector<CAccelsOb> m_accels;
};

// One entry of the frame's accelerator table.
struct AccelEntry {
    std::uint8_t fVirt;
    std::uint16_t key;
    std::uint16_t cmdId;
};

class CAcceleratorManager {
public:
    // Where bindings take effect: the owner's table is replaced by applyTable (false keeps the
    // old one); frameTable gives the owner's current (resource) table.
    using TableSink = std::function<bool(const std::vector<AccelEntry>& table)>;
    using TableSource = std::function<std::vector<AccelEntry>()>;

    CAcceleratorManager() = default;
    CAcceleratorManager(const CAcceleratorManager&) = delete;
    CAcceleratorManager& operator=(const CAcceleratorManager&) = delete;
    virtual ~CAcceleratorManager();

    void SetOwner(TableSink applyTable, TableSource frameTable, bool autoSave);
    bool AddAccel(std::uint8_t fVirt, std::uint16_t cmdId, std::uint16_t key,
                  const std::string& name, bool locked);
    bool AddCommand(std::uint16_t cmdId, const std::string& name);
    bool AddFromFrameTable(std::uint16_t cmdId, const std::string& name, bool locked);
    bool RemoveCommand(std::uint16_t cmdId);
    bool RebuildTable();
    bool SaveDefaults();
    bool RestoreDefaults();
    // Deep copy of commands, defaults and names; owner and auto-save stay.
    void Assign(const CAcceleratorManager& other);
    void Clear();
    bool LoadUserBindings();
    // Writes the file; a file that could not be read at start-up is first moved aside beside it
    // (SetAsideName), so that the user's own bytes are never lost to the write.
    bool WriteUserBindings();
    // The user changed the bindings: they are written now, and again at exit should that fail.
    bool SaveChangedBindings();

    // The table the bindings make (what RebuildTable hands the owner).
    std::vector<AccelEntry> BuildTable() const;
    // The command owning a binding equal to this one, 0 when none.
    std::uint16_t FindOwner(std::uint8_t fVirt, std::uint16_t key) const;
    CCmdAccelOb* Find(std::uint16_t cmdId);

    std::map<std::string, std::uint16_t> m_names;
    std::map<std::uint16_t, CCmdAccelOb> m_commands;
    std::map<std::uint16_t, CCmdAccelOb> m_defaults;
    bool m_defaultsSaved = false;
    bool m_autoSave = false;
    std::string m_path;  // the key-binding file, empty: none
    // Bindings the file does not hold yet: only these are written at exit, so that a file the
    // program could not read stays as the user left it.
    bool m_unsaved = false;
    // The file at m_path is damaged or no binding file of ours: the user's, not ours to
    // overwrite, so the next write first moves it aside.
    bool m_setAsideOnWrite = false;

private:
    bool ReadUserBindings();

    TableSink m_applyTable;
    TableSource m_frameTable;
};

// The binding file's words (after the count prefix) of the bindings that are not locked.
std::vector<std::uint32_t> UserBindingWords(const CAcceleratorManager& manager);
// Count prefix and words as the file holds them.
std::string EncodeBindingFile(const std::vector<std::uint32_t>& words);
// Reads the words back; false for a count the file cannot hold or a short file.
bool DecodeBindingFile(std::string_view bytes, std::vector<std::uint32_t>& words);
// Where an unreadable binding file is moved before a new one is written: "<path>.damaged",
// or "<path>.damaged-2" and so on when that name is taken.
std::string SetAsideName(const std::string& path);
