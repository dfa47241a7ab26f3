// A key combination as a value (modifier flags and a virtual-key code) and as the text kept in
// the settings, in dialogs and in the block shared between instances ("Ctrl+Alt+B"), with the
// key-name table both forms go through.
#pragma once

#include "session/core/KeyNames.h"

#include <cstdint>
#include <string>
#include <string_view>

// Modifier flags of a hot key (the values of the global hot-key registration).
constexpr std::uint8_t kHotKeyAlt = 1;
constexpr std::uint8_t kHotKeyCtrl = 2;
constexpr std::uint8_t kHotKeyShift = 4;

class CHotKey {
public:
    CHotKey() = default;
    CHotKey(std::uint8_t modifiers, std::uint16_t vk) : m_modifiers(modifiers), m_vk(vk) {}
    virtual ~CHotKey() = default;
    CHotKey(const CHotKey&) = default;
    CHotKey& operator=(const CHotKey&) = default;

    void Assign(const CHotKey& other) { *this = other; }
    bool IsEqual(const CHotKey& other) const {
        return m_vk == other.m_vk && m_modifiers == other.m_modifiers;
    }
    bool IsEmpty() const { return m_vk == 0; }
    // "Ctrl+Alt+Shift+KEY" (modifiers in that order); empty without a key.
    std::string GetString() const;
    // Parses a text in any case and order of its parts; an invalid text leaves the key empty.
    void SetString(std::string_view text);

    std::uint8_t m_modifiers = 0;
    std::uint16_t m_vk = 0;
};

extern CHotKey g_bossHotKey;    // Ctrl+Alt+B until the options say otherwise
extern CHotKey g_summonHotKey;  // Ctrl+Shift+W
