#include "session/core/HotKey.h"

#include "session/core/TextHelpers.h"

#include <array>
#include <cctype>
#include <vector>

CHotKey g_bossHotKey(kHotKeyCtrl | kHotKeyAlt, 'B');
CHotKey g_summonHotKey(kHotKeyCtrl | kHotKeyShift, 'W');

namespace {

struct KeyRow {
    std::uint16_t vk;
    std::string name;
};

void AddRange(std::vector<KeyRow>& rows, const char* prefix, int first, int firstVk, int count) {
    for (int i = 0; i < count; ++i) rows.push_back({static_cast<std::uint16_t>(firstVk + i), prefix + std::to_string(first + i)});
}

std::vector<KeyRow> BuildKeyRows() {
    std::vector<KeyRow> rows = {
        {1, "VK_LBUTTON"}, {2, "VK_RBUTTON"}, {3, "VK_CANCEL"}, {4, "VK_MBUTTON"}, {8, "BACK"},
        {9, "TAB"}, {12, "VK_CLEAR"}, {13, "RETURN"}, {16, "SHIFT"}, {17, "CONTROL"}, {18, "MENU"},
        {19, "PAUSE"}, {20, "CAPITAL"}, {27, "ESCAPE"}, {32, "SPACE"}, {33, "PRIOR"}, {34, "NEXT"},
        {35, "END"}, {36, "HOME"}, {37, "LEFT"}, {38, "UP"}, {39, "RIGHT"}, {40, "DOWN"},
        {41, "VK_SELECT"}, {42, "PRINT"}, {43, "EXECUTE"}, {44, "SNAPSHOT"}, {45, "INSERT"},
        {46, "DELETE"}, {47, "VK_HELP"}};
    for (char c = '0'; c <= '9'; ++c) rows.push_back({static_cast<std::uint16_t>(c), std::string(1, c)});
    for (char c = 'A'; c <= 'Z'; ++c) rows.push_back({static_cast<std::uint16_t>(c), std::string(1, c)});
    rows.insert(rows.end(), {{91, "VK_LWIN"}, {92, "VK_RWIN"}, {93, "VK_APPS"}});
    AddRange(rows, "NUMPAD", 0, 96, 10);
    rows.insert(rows.end(), {{106, "MULTIPLY"}, {107, "ADD"}, {108, "SEPARATOR"}, {109, "SUBTRACT"},
                             {110, "DECIMAL"}, {111, "DIVIDE"}});
    AddRange(rows, "F", 1, 112, 24);
    rows.insert(rows.end(), {{144, "NUMLOCK"}, {145, "VK_SCROLL"}, {246, "VK_ATTN"}, {247, "VK_CRSEL"},
                             {248, "VK_EXSEL"}, {249, "VK_EREOF"}, {250, "VK_PLAY"}, {251, "VK_ZOOM"},
                             {252, "VK_NONAME"}, {253, "VK_PA1"}, {254, "VK_OEM_CLEAR"}});
    return rows;
}

const std::vector<KeyRow>& KeyRows() {
    static const std::vector<KeyRow> rows = BuildKeyRows();
    return rows;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

struct ModifierName {
    const char* name;
    std::uint8_t flag;
};
constexpr std::array<ModifierName, 3> kModifierNames = {{{"Ctrl", kHotKeyCtrl}, {"Alt", kHotKeyAlt}, {"Shift", kHotKeyShift}}};

}  // namespace

std::optional<std::string_view> VkToKeyName(int vk) {
    for (const KeyRow& row : KeyRows())
        if (row.vk == vk) return std::string_view(row.name);
    return std::nullopt;
}

std::string VkToKeyString(int vk) {
    const auto name = VkToKeyName(vk);
    return name ? std::string(*name) : std::string();
}

int KeyNameToVk(std::string_view name) {
    for (const KeyRow& row : KeyRows())
        if (SameIgnoringCase(row.name, name)) return row.vk;
    return 0;
}

void InstallKeyNameLookup() { SetKeyNameLookup([](std::string_view name) { return KeyNameToVk(name); }); }

std::string CHotKey::GetString() const {
    if (m_vk == 0) return {};
    std::string text;
    for (const ModifierName& m : kModifierNames)
        if (m_modifiers & m.flag) text += std::string(m.name) + "+";
    return text + VkToKeyString(m_vk);
}

void CHotKey::SetString(std::string_view text) {
    m_modifiers = 0;
    m_vk = 0;
    int key = 0;
    bool ctrl = false, alt = false, shift = false;
    if (!ParseKeySpec(text, key, ctrl, alt, shift, '+') || key <= 0 || key > 0xFFFF) return;
    m_vk = static_cast<std::uint16_t>(key);
    m_modifiers = static_cast<std::uint8_t>((alt ? kHotKeyAlt : 0) | (ctrl ? kHotKeyCtrl : 0) | (shift ? kHotKeyShift : 0));
}
