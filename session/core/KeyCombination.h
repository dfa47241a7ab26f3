// Key combinations written as text ("ctrl+shift+alt+X").
#pragma once

#include <functional>
#include <string_view>

// Reads "ctrl+shift+alt+X": at most four fields; "alt", "ctrl", "shift" set flags; a single
// letter (upper-cased) or digit is the key; a longer name must be known to the key-name table.
// Anything else makes the whole text invalid: key 0 and false.
bool ParseKeySpec(std::string_view text, int& key, bool& ctrl, bool& alt, bool& shift,
                  char delimiter = '+');
// The key-name table lives with the accelerator manager; it plugs its lookup in here
// (name -> virtual key, 0 when unknown). Without it only letters and digits are keys.
void SetKeyNameLookup(std::function<int(std::string_view name)> lookup);
