// Key names: the table that binding files, hot-key texts, custom commands and key combinations in
// user texts all spell keys with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Accelerator flags, as the binding file stores them.
constexpr std::uint8_t kAccelVirtKey = 1;
constexpr std::uint8_t kAccelNoInvert = 2;
constexpr std::uint8_t kAccelShift = 4;
constexpr std::uint8_t kAccelControl = 8;
constexpr std::uint8_t kAccelAlt = 16;

// The key-name table: 120 keys (virtual-key codes) then the three modifiers (their flags).
struct KeyNameRow {
    std::uint16_t value;
    const char* name;
};
constexpr int kKeyNameRows = 123;
constexpr int kKeyRows = 120;
extern const KeyNameRow KeyNameTable[kKeyNameRows];

// Name of a virtual key (first key row with that value), null when unknown.
const char* VkToKeyName(int vk);
// The same as a string, empty when unknown.
std::string VkToKeyString(int vk);
// Virtual key of a key name (ASCII case ignored, key rows only), 0 when unknown.
int KeyNameToVk(std::string_view name);
// Lets the text helpers' key parser know every name of the table.
void InstallKeyNameLookup();
