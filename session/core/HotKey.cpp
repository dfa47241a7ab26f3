#include "session/core/HotKey.h"

#include "session/core/KeyNames.h"
#include "session/core/TextHelpers.h"

#include <array>
#include <cctype>

CHotKey g_bossHotKey(kHotKeyCtrl | kHotKeyAlt, 'B');
CHotKey g_summonHotKey(kHotKeyCtrl | kHotKeyShift, 'W');

namespace {

struct ModifierName {
    const char* name;
    std::uint8_t flag;
};
constexpr std::array<ModifierName, 3> kModifierNames = {
    {{"Ctrl", kHotKeyCtrl}, {"Alt", kHotKeyAlt}, {"Shift", kHotKeyShift}}};

}  // namespace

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
    m_modifiers = static_cast<std::uint8_t>((alt ? kHotKeyAlt : 0) | (ctrl ? kHotKeyCtrl : 0) |
                                            (shift ? kHotKeyShift : 0));
}
