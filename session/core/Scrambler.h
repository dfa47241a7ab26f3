// The scrambler for stored passwords and logs.
#pragma once

#include <cstddef>
#include <string>

// A fixed reversible byte substitution of the program's own, in place up to the first NUL;
// NUL maps only to itself, so length and terminator stay. Hides text from a casual look, no
// protection.
void ScrambleText(std::string& text);
void UnscrambleText(std::string& text);
void ScrambleText(char* buffer);
void UnscrambleText(char* buffer);
// Over a fixed field (stops at the field's end when it is not terminated).
void ScrambleField(char* field, std::size_t size);
void UnscrambleField(char* field, std::size_t size);
