#include "session/core/KeyNames.h"

#include "session/core/TextHelpers.h"

constexpr KeyNameRow KeyNameTable[kKeyNameRows] = {
    {0x01, "VK_LBUTTON"},
    {0x02, "VK_RBUTTON"},
    {0x03, "VK_CANCEL"},
    {0x04, "VK_MBUTTON"},
    {0x08, "BACK"},
    {0x09, "TAB"},
    {0x0C, "VK_CLEAR"},
    {0x0D, "RETURN"},
    {0x10, "SHIFT"},
    {0x11, "CONTROL"},
    {0x12, "MENU"},
    {0x13, "PAUSE"},
    {0x14, "CAPITAL"},
    {0x1B, "ESCAPE"},
    {0x20, "SPACE"},
    {0x21, "PRIOR"},
    {0x22, "NEXT"},
    {0x23, "END"},
    {0x24, "HOME"},
    {0x25, "LEFT"},
    {0x26, "UP"},
    {0x27, "RIGHT"},
    {0x28, "DOWN"},
    {0x29, "VK_SELECT"},
    {0x2A, "PRINT"},
    {0x2B, "EXECUTE"},
    {0x2C, "SNAPSHOT"},
    {0x2D, "INSERT"},
    {0x2E, "DELETE"},
    {0x2F, "VK_HELP"},
    {'0', "0"},
    {'1', "1"},
    {'2', "2"},
    {'3', "3"},
    {'4', "4"},
    {'5', "5"},
    {'6', "6"},
    {'7', "7"},
    {'8', "8"},
    {'9', "9"},
    {'A', "A"},
    {'B', "B"},
    {'C', "C"},
    {'D', "D"},
    {'E', "E"},
    {'F', "F"},
    {'G', "G"},
    {'H', "H"},
    {'I', "I"},
    {'J', "J"},
    {'K', "K"},
    {'L', "L"},
    {'M', "M"},
    {'N', "N"},
    {'O', "O"},
    {'P', "P"},
    {'Q', "Q"},
    {'R', "R"},
    {'S', "S"},
    {'T', "T"},
    {'U', "U"},
    {'V', "V"},
    {'W', "W"},
    {'X', "X"},
    {'Y', "Y"},
    {'Z', "Z"},
    {0x5B, "VK_LWIN"},
    {0x5C, "VK_RWIN"},
    {0x5D, "VK_APPS"},
    {0x60, "NUMPAD0"},
    {0x61, "NUMPAD1"},
    {0x62, "NUMPAD2"},
    {0x63, "NUMPAD3"},
    {0x64, "NUMPAD4"},
    {0x65, "NUMPAD5"},
    {0x66, "NUMPAD6"},
    {0x67, "NUMPAD7"},
    {0x68, "NUMPAD8"},
    {0x69, "NUMPAD9"},
    {0x6A, "MULTIPLY"},
    {0x6B, "ADD"},
    {0x6C, "SEPARATOR"},
    {0x6D, "SUBTRACT"},
    {0x6E, "DECIMAL"},
    {0x6F, "DIVIDE"},
    {0x70, "F1"},
    {0x71, "F2"},
    {0x72, "F3"},
    {0x73, "F4"},
    {0x74, "F5"},
    {0x75, "F6"},
    {0x76, "F7"},
    {0x77, "F8"},
    {0x78, "F9"},
    {0x79, "F10"},
    {0x7A, "F11"},
    {0x7B, "F12"},
    {0x7C, "F13"},
    {0x7D, "F14"},
    {0x7E, "F15"},
    {0x7F, "F16"},
    {0x80, "F17"},
    {0x81, "F18"},
    {0x82, "F19"},
    {0x83, "F20"},
    {0x84, "F21"},
    {0x85, "F22"},
    {0x86, "F23"},
    {0x87, "F24"},
    {0x90, "NUMLOCK"},
    {0x91, "VK_SCROLL"},
    {0xF6, "VK_ATTN"},
    {0xF7, "VK_CRSEL"},
    {0xF8, "VK_EXSEL"},
    {0xF9, "VK_EREOF"},
    {0xFA, "VK_PLAY"},
    {0xFB, "VK_ZOOM"},
    {0xFC, "VK_NONAME"},
    {0xFD, "VK_PA1"},
    {0xFE, "VK_OEM_CLEAR"},
    {kAccelControl, "Ctrl"},
    {kAccelAlt, "Alt"},
    {kAccelShift, "Shift"},
};
static_assert(std::string_view(KeyNameTable[kKeyRows].name) == "Ctrl");
static_assert(std::string_view(KeyNameTable[kKeyNameRows - 1].name) == "Shift");

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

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

int KeyNameToVk(std::string_view name) {
    for (int i = 0; i < kKeyRows; ++i)
        if (SameNoCase(name, KeyNameTable[i].name)) return KeyNameTable[i].value;
    return 0;
}

void InstallKeyNameLookup() {
    SetKeyNameLookup([](std::string_view name) { return KeyNameToVk(name); });
}
